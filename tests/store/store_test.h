// Test support for the settings store: action key paths, the statuses of a
// missing action and of a cut, a root pointed at a scratch key (one whose
// writes fail among them), and records filled with values that tell every
// field apart.
#pragma once
#include <windows.h>
#include <sddl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "velservice.h"
#include "vel_test.h"

namespace vel::test {

inline const std::wstring kProduct = L"Software\\Corvane\\Corvane Vel";

// A missing action: the failed open's status with its top bit set.
inline constexpr HRESULT kMissing = static_cast<HRESULT>(0x80000002);
// A key path or text cut to fit its buffer.
inline constexpr HRESULT kCut = static_cast<HRESULT>(0x8007007A);

inline std::wstring ActionKey(unsigned long id, const std::wstring& scheme = L"Default") {
  return kProduct + L"\\Schemes\\" + scheme + L"\\" + std::to_wstring(static_cast<long>(id));
}

// A case of a lookup of an action: which database, scheme and ID, and the answer.
struct LookupCase {
  const char* name;
  DWORD db;
  const wchar_t* scheme;  // null: "Default"
  DWORD id;
  HRESULT result;
};

// Points a predefined root (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE) of this
// process at an empty scratch key for the object's lifetime: nothing under
// the real root is visible, and what is written under the root goes into the
// scratch key, deleted with it at the end. The scratch key is made with the
// options given (0, or REG_OPTION_VOLATILE: see FailingRoot).
class ScratchRoot {
 public:
  ScratchRoot(HKEY root, DWORD options) : root_(root) {
    DeleteScratch();  // what an earlier run that did not end left behind
    ok_ = ::RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &scratch_,
                            nullptr) == ERROR_SUCCESS &&
          ::RegOverridePredefKey(root_, scratch_) == ERROR_SUCCESS;
  }
  ~ScratchRoot() { Restore(); }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  bool ok() const { return ok_; }
  // Gives the root back its own keys now.
  void Restore() {
    if (scratch_ == nullptr) return;
    ::RegOverridePredefKey(root_, nullptr);
    ::RegCloseKey(scratch_);
    scratch_ = nullptr;
    DeleteScratch();
  }

 private:
  static void DeleteScratch() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kScratch);
  }
  static constexpr const wchar_t* kScratch = L"Software\\VelScratchRoot";
  HKEY root_;
  HKEY scratch_ = nullptr;
  bool ok_ = false;
};

// A root pointed at an empty volatile key: every non-volatile key the library
// then creates under that root fails with 1021.
class FailingRoot : public ScratchRoot {
 public:
  explicit FailingRoot(HKEY root) : ScratchRoot(root, REG_OPTION_VOLATILE) {}
};

// A key of HKEY_CURRENT_USER that nobody may read for the object's lifetime:
// its access list grants only READ_CONTROL and WRITE_DAC, so that an open
// for reading fails with ERROR_ACCESS_DENIED (Wine checks key access lists
// as Windows does). The key's own access list is put back at the end.
class DeniedKey {
 public:
  explicit DeniedKey(const std::wstring& path) : path_(path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, READ_CONTROL | WRITE_DAC, &key) != ERROR_SUCCESS) return;
    DWORD size = 0;
    ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    saved_.resize(size);
    PSECURITY_DESCRIPTOR denied = nullptr;
    ok_ = size > 0 &&
          ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, saved_.data(), &size) == ERROR_SUCCESS &&
          ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;RCWD;;;WD)", SDDL_REVISION_1, &denied,
                                                                 nullptr) &&
          ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, denied) == ERROR_SUCCESS;
    if (denied != nullptr) ::LocalFree(denied);
    ::RegCloseKey(key);
  }
  ~DeniedKey() { Restore(); }
  DeniedKey(const DeniedKey&) = delete;
  DeniedKey& operator=(const DeniedKey&) = delete;

  bool ok() const { return ok_; }
  void Restore() {
    if (!ok_) return;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
      ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, saved_.data());
      ::RegCloseKey(key);
    }
    ok_ = false;
  }

 private:
  std::wstring path_;
  std::vector<BYTE> saved_;
  bool ok_ = false;
};

// A record for action id whose every other byte is fill.
template <typename Record = PadRegButtonData>
Record FilledRecord(DWORD id, BYTE fill) {
  Record r;
  std::memset(&r, fill, sizeof r);
  r.padData.padButton.ulButtonOrdinal = id;
  return r;
}
// Filled with 0xBD: every field a read does not fill keeps the fill.
template <typename Record = PadRegButtonData>
Record SentinelRecord(DWORD id) {
  return FilledRecord<Record>(id, 0xBD);
}
template <typename Record = PadRegButtonData>
Record ClearedRecord(DWORD id) {
  return FilledRecord<Record>(id, 0);
}

// A record for action id whose every field holds a value of its own, and
// whose size field, bytes 4 to 15 and flag word hold markers.
template <typename Record>
Record DistinctRecord(DWORD id, const wchar_t* tag = L"") {
  Record r;
  std::memset(&r, 0, sizeof r);
  r.dwSize = 0x5151A5A5;
  for (size_t i = 0; i < sizeof r.reserved; ++i) r.reserved[i] = static_cast<BYTE>(0xE0 + i);
  r.padData.padButton.ulButtonOrdinal = id;
  r.padData.padButton.ulShiftFlags = 0x00C0FFEE;
  r.padData.dwAlias = 4711;
  r.padData.dwIconId = 12;
  r.padData.dwFlags = 0x30005;
  r.padData.dwHelpId = 9001;
  const std::wstring t = tag;
  wcscpy_s(r.padData.szIcon, (L"icon.ico,3" + t).c_str());
  wcscpy_s(r.padData.szName, (L"Mute the speakers" + t).c_str());
  wcscpy_s(r.padData.szAssignment, (L"Fn+F3" + t).c_str());
  wcscpy_s(r.padData.szAssignmentDisplay, (L"Fn + F3" + t).c_str());
  wcscpy_s(r.padData.szActionDll, (L"crvMute.dll" + t).c_str());
  return r;
}

// The names of the values of a key, in the order the registry lists them;
// empty when the key is missing.
inline std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& key) {
  std::vector<std::wstring> names;
  HKEY h = nullptr;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (::RegEnumValueW(h, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  ::RegCloseKey(h);
  return names;
}

// The record's fields by their offsets in the 2640-byte layout.
struct FieldAt {
  const char* name;
  size_t offset;
  size_t size;
  bool text;
};
inline constexpr FieldAt kRecordFields[] = {
    {"Alias", 24, 4, false},     {"Icon", 28, 520, true},          {"IconId", 548, 4, false},
    {"Flags", 552, 4, false},    {"HelpId", 556, 4, false},        {"Name", 560, 520, true},
    {"Assignment", 1080, 520, true}, {"AssignmentDisplay", 1600, 520, true}, {"szActionDll", 2120, 520, true},
};

inline DWORD NumberAt(const void* record, size_t offset) {
  DWORD v;
  std::memcpy(&v, static_cast<const BYTE*>(record) + offset, 4);
  return v;
}
// The text of a field up to its terminator (within the field).
inline std::wstring TextAt(const void* record, size_t offset) {
  const auto* p = reinterpret_cast<const wchar_t*>(static_cast<const BYTE*>(record) + offset);
  return std::wstring(p, wcsnlen(p, VEL_TEXT_CHARS));
}

} // namespace vel::test
