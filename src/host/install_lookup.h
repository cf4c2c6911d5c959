// Where the installer recorded the install folder and the version, and the
// order in which the library looks for them.
//
// The sources are values under HKEY_LOCAL_MACHINE, tried in order until one
// answers. Each read may place at most 260 bytes (129 UTF-16 characters and
// the terminator): a longer value fails at its source with ERROR_MORE_DATA,
// and so does one whose characters fill all 130 places without a terminator
// (259 bytes as well as 260), and the next source is tried: a successful
// lookup always leaves a terminated text. The first source answers only with
// at least one byte; every later one answers with any successful read, even
// of no bytes.
// The lookup's status is that of the last source tried.
//
// Plain data and decisions, no Windows header: the library's exports
// (host/install.h) and velctl run the same walk over their own reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "store/action_keys.h"

namespace vel::host {

constexpr std::uint32_t kSourceReadLimitBytes = 260;
constexpr std::size_t kSourceReadLimitChars = kSourceReadLimitBytes / 2;
using vel::kErrorFileNotFound;
using vel::kErrorMoreData;

// One registry value: key path under HKEY_LOCAL_MACHINE and value name.
struct InstallSource {
  const wchar_t* key;
  const wchar_t* value;
  const char* label;  // for display
};

// The installer's uninstall entry for the product, in both places.
inline constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}";
inline constexpr wchar_t kUninstallKeyWow6432[] =
    L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}";

// The UpgradeCode of every release of the product's Windows Installer
// package. Each release has a ProductCode of its own; the installed one is
// found through this code (velctl). installer/make_msi.py reads it, and the
// uninstall entry's GUID above, from this file.
inline constexpr wchar_t kUpgradeCode[] = L"{5E4DA83F-E452-4389-B967-72F8A8ABA0AE}";

inline constexpr InstallSource kInstallFolderSources[] = {
    {store::kProductKeyW, L"InstalledLocation", "product key"},
    {store::kProductKeyWow6432W, L"InstalledLocation", "product key (Wow6432Node)"},
    {kUninstallKey, L"InstallLocation", "uninstall key"},
    {kUninstallKeyWow6432, L"InstallLocation", "uninstall key (Wow6432Node)"},
};

inline constexpr InstallSource kVersionSources[] = {
    {kUninstallKey, L"DisplayVersion", "uninstall key"},
    {kUninstallKeyWow6432, L"DisplayVersion", "uninstall key (Wow6432Node)"},
};

// The on-screen program, in the install folder.
inline constexpr wchar_t kOnScreenProgramName[] = L"VelOv.exe";

// What one source's read gave: the registry status and the bytes it placed.
struct SourceRead {
  std::int32_t status = kErrorFileNotFound;
  std::uint32_t bytes = 0;
};

// A successful text read judged against the caller's buffer of capacity
// characters: one whose characters reach the buffer's last character with
// no terminator among them leaves no room for one, and counts as
// ERROR_MORE_DATA, whatever its byte count (2 * capacity bytes, or one
// fewer: the last character then is half read, and the cleared buffer
// completes it). data holds the bytes read, as characters, with the cleared
// buffer's zeros after them. Any reader that hands a text on judges it so.
template <typename Ch>
SourceRead JudgeTextRead(std::int32_t status, std::uint32_t bytes, const Ch* data, std::size_t capacity) {
  SourceRead read{status, bytes};
  if (status == 0 && (static_cast<std::uint64_t>(bytes) + 1) / 2 >= capacity) {
    bool terminated = false;
    for (std::size_t i = 0; i < capacity && !terminated; ++i) terminated = data[i] == Ch(0);
    if (!terminated) read = SourceRead{kErrorMoreData, bytes};
  }
  return read;
}

// A source's read judged against the 260-byte limit (130 characters): 259
// bytes as well as 260 with no terminator count as ERROR_MORE_DATA.
template <typename Ch>
SourceRead JudgeRead(std::int32_t status, std::uint32_t bytes, const Ch* data) {
  return JudgeTextRead(status, bytes, data, kSourceReadLimitChars);
}

// Whether the read of the source at index (0 = the first) answers the lookup.
constexpr bool SourceAnswers(std::size_t index, const SourceRead& read) {
  return read.status == 0 && (index > 0 || read.bytes > 0);
}

struct LookupResult {
  std::int32_t status = kErrorFileNotFound;  // 0 when a source answered
  int source = -1;                           // index of the source that answered, -1 when none did
};

// Reads the sources 0 to count - 1 in order through read(index), which
// returns a SourceRead, and stops at the first that answers.
template <typename Read>
LookupResult LookUp(std::size_t count, Read&& read) {
  LookupResult result;
  for (std::size_t i = 0; i < count; ++i) {
    const SourceRead got = read(i);
    result.status = got.status;
    if (SourceAnswers(i, got)) {
      result.status = 0;
      result.source = static_cast<int>(i);
      break;
    }
  }
  return result;
}

} // namespace vel::host
