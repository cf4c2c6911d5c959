#include "system/registry.h"

#include "common/owners.h"

namespace velctl {
namespace {

// The longest names the registry keeps, and their terminator.
constexpr DWORD kKeyNameChars = 256;
constexpr DWORD kValueNameChars = 16384;

// Calls next(index) until it answers anything but ERROR_SUCCESS: the end of
// the listing (ERROR_NO_MORE_ITEMS) gives ERROR_SUCCESS, any other answer is
// the error that ended it.
template <typename Next>
LONG Enumerate(Next next) {
  for (DWORD index = 0;; ++index) {
    const LONG status = next(index);
    if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
  }
}

} // namespace

KeyListing ListSubKeys(HKEY root, const std::wstring& path, REGSAM view) {
  KeyListing listing;
  vel::unique_hkey key;
  listing.status = ::RegOpenKeyExW(root, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | view, key.put());
  listing.present = listing.status == ERROR_SUCCESS;
  if (!listing.present) return listing;
  wchar_t name[kKeyNameChars];
  listing.status = Enumerate([&](DWORD index) {
    DWORD chars = kKeyNameChars;
    const LONG status = ::RegEnumKeyExW(key.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) listing.names.emplace_back(name, chars);
    return status;
  });
  return listing;
}

ValueListing ListValues(HKEY root, const std::wstring& path) {
  ValueListing listing;
  vel::unique_hkey key;
  listing.status = ::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put());
  listing.present = listing.status == ERROR_SUCCESS;
  if (!listing.present) return listing;
  std::vector<wchar_t> name(kValueNameChars);
  listing.status = Enumerate([&](DWORD index) {
    DWORD chars = kValueNameChars;
    DWORD type = REG_NONE;
    const LONG status = ::RegEnumValueW(key.get(), index, name.data(), &chars, nullptr, &type, nullptr, nullptr);
    if (status == ERROR_SUCCESS) listing.values.push_back({std::wstring(name.data(), chars), type});
    return status;
  });
  return listing;
}

} // namespace velctl
