// Test support: the product's registry keys reset between cases, direct
// registry access that bypasses the library, handle counts, child processes
// under another reported Windows version, the test program's folder.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vel::test {

// The folder of the test program: VELSERVICE.dll, velctl.exe, the stand-ins
// and the helper programs are built into it. Ends without a backslash.
std::wstring ExeDir();

// The registry keys the product reads and writes, deleted in both registry
// views (the library's 32-bit view and, on 64-bit Windows, the 64-bit one):
// HKCU and HKLM "Software\Corvane", HKLM "Software\Wow6432Node\Corvane",
// HKLM "Software\crvLog" and the product's uninstall keys.
void ResetProductKeys();

// A fixture that starts and ends every case with the product's keys deleted.
class ProductKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProductKeys(); }
  void TearDown() override { ResetProductKeys(); }
};

struct RegValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Direct registry access in the library's own (default) view, for arranging
// and inspecting state without going through the code under test.
// WriteValue creates an HKLM key path that names "Software\Wow6432Node"
// itself in the 64-bit view, where that path is literal and is the key the
// library's view reads (on 32-bit Windows the view flag is ignored): Wine's
// RegCreateKeyExW from a 32-bit process puts such a path, when it goes more
// than one key below Wow6432Node, one Wow6432Node deeper, where no reader
// finds it ("Software\Wow6432Node\Wow6432Node\...").
LONG WriteValue(HKEY root, const std::wstring& key, const wchar_t* name, DWORD type, const void* data, DWORD size);
LONG WriteDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value);
// Stores the text with its terminator, as regedit and the installer do.
LONG WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text);
// Stores exactly the size bytes given, as another program may have stored
// them: the registry adds a terminator the caller did not count when the
// character right after the data is a NUL, so the data is stored from a copy
// followed by non-NUL bytes.
LONG WriteExactValue(HKEY root, const std::wstring& key, const wchar_t* name, DWORD type, const void* data,
                     DWORD size);
// A REG_SZ text stored without a terminator.
LONG WriteUnterminatedString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text);
// The same in the 64-bit view: on 64-bit Windows a key the 32-bit library
// does not see (on 32-bit Windows the one view there is).
LONG WriteString64(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text);
std::optional<RegValue> ReadValue(HKEY root, const std::wstring& key, const wchar_t* name);
bool KeyExists(HKEY root, const std::wstring& key);
// A text value's characters, without a terminator (stored or not).
std::optional<std::wstring> ReadString(HKEY root, const std::wstring& key, const wchar_t* name);
std::optional<DWORD> ReadDword(HKEY root, const std::wstring& key, const wchar_t* name);

// The number of subkeys of a key; nullopt when the key cannot be opened.
std::optional<DWORD> SubKeyCount(HKEY root, const std::wstring& key);

// The registry under a key in one view (KEY_WOW64_32KEY or KEY_WOW64_64KEY),
// as text: every key, value, type and byte, so that what a step leaves can be
// compared with what was there before. Empty when the key is absent. A key
// whose path skip answers true for is left out with everything under it.
std::string RegistryText(HKEY root, const std::wstring& path, REGSAM view,
                         const std::function<bool(const std::wstring& path)>& skip = nullptr);

// The registry's own calls for one value, with no check of their own:
// open, query, close; and create (or open), set, close. For setting an
// export that hands its arguments to the registry against the registry
// itself, and for the bare side of the benchmark figures.
inline LONG BareGetValue(HKEY root, const wchar_t* key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) {
  HKEY opened = nullptr;
  LONG rc = ::RegOpenKeyExW(root, key, 0, KEY_READ, &opened);
  if (rc != ERROR_SUCCESS) return rc;
  rc = ::RegQueryValueExW(opened, name, nullptr, type, data, size);
  ::RegCloseKey(opened);
  return rc;
}
inline LONG BareSetValue(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type, const BYTE* data,
                         DWORD size) {
  HKEY created = nullptr;
  LONG rc = ::RegCreateKeyExW(root, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &created,
                              nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = ::RegSetValueExW(created, name, 0, type, data, size);
  ::RegCloseKey(created);
  return rc;
}

// True when the process runs as a 32-bit program on 64-bit Windows.
bool IsWow64();

// Number of handles this process holds, counted from the system's handle table.
size_t CountOwnHandles();
// The same by the system's object type number (under Wine, for example, 6
// thread, 8 event, 17 file, 19 registry key), to tell what grows.
std::map<int, size_t> CountOwnHandlesByType();
// The number of handles such a count by type holds in all.
size_t TotalHandles(const std::map<int, size_t>& by_type);

// Runs program with the command line arguments and waits for it to end.
// When windows_version is given ("win98", "win2k", "winxp", "win7", "win10"
// ...), Wine reports that Windows version to the program, which takes effect
// through HKCU\Software\Wine\AppDefaults\<program's file name>\Version, set
// for the run and removed again. Returns the exit code, or nullopt when the
// program could not be started or did not end within the timeout.
std::optional<DWORD> RunChild(const std::wstring& program, const std::wstring& arguments,
                              const wchar_t* windows_version = nullptr, DWORD timeout_ms = 60000);

struct ChildResult {
  DWORD exit_code = 0;
  std::string out;  // standard output, as written
  std::string err;  // standard error
};

// Runs program as RunChild does, with its standard output and error captured.
std::optional<ChildResult> RunCapture(const std::wstring& program, const std::wstring& arguments,
                                      DWORD timeout_ms = 60000);
// The same under another primary token (CreateProcessAsUserW), for example a
// filtered one made by CreateRestrictedToken; a null token runs it as RunCapture does.
std::optional<ChildResult> RunCaptureAs(HANDLE token, const std::wstring& program, const std::wstring& arguments,
                                        DWORD timeout_ms = 60000);

// Runs program as RunCapture does; a program that did not run fails the case
// and gives exit code 0xFFFFFFFF and no output.
ChildResult RunChecked(const std::wstring& program, const std::wstring& arguments);

// Runs velctl.exe of the test program's folder with the arguments, output
// captured; a velctl that did not run fails the case.
ChildResult Velctl(const std::wstring& arguments);

// True when a program's output (or any text) holds part.
inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A fresh empty folder under the temporary folder, deleted with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// This process's current directory moved to folder for the object's lifetime
// (a child process started meanwhile starts in it); the old one comes back
// after, on every path, so that a failed case leaves no folder in use.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::wstring& folder) {
    wchar_t old[MAX_PATH];
    const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, old);
    if (n > 0 && n < MAX_PATH) old_ = std::wstring(old, n);
    ok_ = ::SetCurrentDirectoryW(folder.c_str()) != FALSE;
  }
  ~ScopedCurrentDirectory() {
    if (!old_.empty()) ::SetCurrentDirectoryW(old_.c_str());
  }
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;
  bool ok() const { return ok_; }

 private:
  std::wstring old_;
  bool ok_ = false;
};

// A caller's text buffer of chars characters holding 0xBDBD, followed by
// guard characters of 0xBDBD that no call may write.
class TextBuffer {
 public:
  static constexpr wchar_t kFill = static_cast<wchar_t>(0xBDBD);
  explicit TextBuffer(size_t chars, size_t guard_chars = 64) : chars_(chars), storage_(chars + guard_chars, kFill) {}
  wchar_t* get() { return storage_.data(); }
  // Nothing written past the buffer.
  bool GuardIntact() const { return UntouchedFrom(chars_); }
  // Nothing written at all.
  bool Untouched() const { return UntouchedFrom(0); }
  // The text read: up to its terminator, at most the buffer's characters.
  std::wstring Text() const { return std::wstring(storage_.data(), wcsnlen(storage_.data(), chars_)); }
  // Nothing written after the character at index.
  bool UntouchedAfter(size_t index) const { return UntouchedFrom(index + 1); }

 private:
  bool UntouchedFrom(size_t index) const {
    for (size_t i = index; i < storage_.size(); ++i) {
      if (storage_[i] != kFill) return false;
    }
    return true;
  }
  size_t chars_;
  std::vector<wchar_t> storage_;
};

// The system folder (System32, or SysWOW64 for a 32-bit program on 64-bit Windows).
inline std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = L"";
  ::GetSystemDirectoryW(folder, MAX_PATH);
  return folder;
}

// Deletes a folder and everything in it; no error when it is absent.
void DeleteTree(const std::wstring& path);
// Replaces a folder's access list with the one of a security descriptor's
// text form ("D:(A;;FA;;;SY)..."); the owner stays. False when it failed.
bool SetFolderAccessList(const std::wstring& folder, const wchar_t* sddl);
// A security descriptor in its self-relative form, converted by the system
// from its text form; empty when the system cannot convert it.
std::vector<std::uint8_t> SecurityDescriptorBytes(const wchar_t* sddl);
bool FileExists(const std::wstring& path);
std::optional<std::string> ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

std::string Narrow(const std::wstring& text);  // for messages: UTF-8

} // namespace vel::test

namespace vel::test {

// VELSERVICE.dll from the test program's folder, loaded on first use and kept
// for the process. For programs that do not link its import library.
HMODULE VelService();

template <typename F>
F VelExport(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(VelService(), name)));
}

// The same, reached by the export's ordinal.
template <typename F>
F VelExportByOrdinal(WORD ordinal) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(VelService(), MAKEINTRESOURCEA(ordinal))));
}

// Whether VELSERVICE.dll's export of that ordinal is its export of that name.
inline ::testing::AssertionResult ExportedAs(WORD ordinal, const char* name) {
  void* const by_ordinal = VelExportByOrdinal<void*>(ordinal);
  void* const by_name = VelExport<void*>(name);
  if (by_ordinal == by_name) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ordinal " << ordinal << " is " << by_ordinal << ", " << name << " is "
                                       << by_name;
}

} // namespace vel::test
