#include "system/registry.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "store/registry_read.h"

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

OpenedKey OpenKey(HKEY root, const std::wstring& path, REGSAM access) {
  OpenedKey opened;
  opened.status = ::RegOpenKeyExW(root, path.c_str(), 0, access, opened.key.put());
  return opened;
}

KeyListing ListSubKeys(const OpenedKey& key) {
  KeyListing listing;
  listing.present = static_cast<bool>(key);
  listing.status = key.status;
  if (!listing.present) return listing;
  std::wstring name;
  listing.status = Enumerate([&](DWORD index) {
    const LONG status = SubKeyAt(key.key.get(), index, name);
    if (status == ERROR_SUCCESS) listing.names.push_back(name);
    return status;
  });
  return listing;
}

DWORD CountSubKeys(HKEY key) {
  DWORD subkeys = 0;
  if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
    return 0;
  }
  return subkeys;
}

LONG SubKeyAt(HKEY key, DWORD index, std::wstring& name) {
  wchar_t text[kKeyNameChars];
  DWORD chars = kKeyNameChars;
  const LONG status = ::RegEnumKeyExW(key, index, text, &chars, nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_SUCCESS) name.assign(text, chars);
  return status;
}

KeyListing ListSubKeys(HKEY root, const std::wstring& path, REGSAM view) {
  return ListSubKeys(OpenKey(root, path, KEY_ENUMERATE_SUB_KEYS | view));
}

ValueListing ListValues(HKEY root, const std::wstring& path) {
  ValueListing listing;
  const OpenedKey key = OpenKey(root, path, KEY_QUERY_VALUE);
  listing.present = static_cast<bool>(key);
  listing.status = key.status;
  if (!listing.present) return listing;
  std::vector<wchar_t> name(kValueNameChars);
  listing.status = Enumerate([&](DWORD index) {
    DWORD chars = kValueNameChars;
    DWORD type = REG_NONE;
    const LONG status = ::RegEnumValueW(key.key.get(), index, name.data(), &chars, nullptr, &type, nullptr, nullptr);
    if (status == ERROR_SUCCESS) listing.values.push_back({std::wstring(name.data(), chars), type});
    return status;
  });
  return listing;
}

LONG WINAPI ReadOpenKey(HKEY root, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data, LPDWORD size) noexcept {
  if (key != nullptr && key[0] != L'\0') return vel::store::ReadRegistryValue(root, key, value, type, data, size);
  return ::RegQueryValueExW(root, value, nullptr, type, data, size);
}

ValueReader::ValueReader(DWORD limit) : limit_(limit), name_(kValueNameChars), data_(limit > 0 ? limit : 1) {}

LONG ValueReader::ForEach(HKEY key, const std::function<void(const ValueRead&)>& each) {
  return Enumerate([&](DWORD index) {
    ValueRead read;
    DWORD chars = kValueNameChars;
    read.size = limit_;
    read.status = ::RegEnumValueW(key, index, name_.data(), &chars, nullptr, &read.type, data_.data(), &read.size);
    if (read.status == ERROR_MORE_DATA) {
      // The data did not fit (the name always does); the name, type and size
      // again, without the data, which is not taken.
      chars = kValueNameChars;
      const LONG again = ::RegEnumValueW(key, index, name_.data(), &chars, nullptr, &read.type, nullptr, &read.size);
      if (again != ERROR_SUCCESS) return again;
    } else if (read.status != ERROR_SUCCESS) {
      return read.status;
    } else {
      read.data = data_.data();
    }
    read.name = name_.data();
    read.name_chars = chars;
    each(read);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

void ForEachKey(std::size_t count, const std::function<bool(std::size_t worker, std::size_t item)>& work) {
  // Below this many items the threads' start costs more than they gain.
  constexpr std::size_t kItemsPerWorker = 16;
  std::size_t workers = count / kItemsPerWorker;
  if (workers > kKeyWorkers) workers = kKeyWorkers;
  if (workers <= 1) {
    for (std::size_t item = 0; item < count && work(0, item);) ++item;
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr thrown;
  std::mutex thrown_lock;
  const auto run = [&](std::size_t worker) {
    try {
      for (std::size_t item = next++; item < count && !stop; item = next++) {
        if (!work(worker, item)) stop = true;
      }
    } catch (...) {
      const std::lock_guard<std::mutex> hold(thrown_lock);
      if (!thrown) thrown = std::current_exception();
      stop = true;
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t worker = 1; worker < workers; ++worker) {
    try {
      threads.emplace_back(run, worker);
    } catch (const std::system_error&) {
      break;  // no more threads: the ones there (this one too) take every item
    }
  }
  run(0);
  for (std::thread& thread : threads) thread.join();
  if (thrown) std::rethrow_exception(thrown);
}

} // namespace velctl
