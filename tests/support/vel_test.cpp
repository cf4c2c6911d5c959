#include "vel_test.h"

#include <sddl.h>
#include <winternl.h>

#include <iterator>
#include <map>
#include <memory>

namespace vel::test {

namespace {

constexpr REGSAM kViews[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};

// Opens the parent and deletes the child beneath it, with the same view flag for the open and the
// final delete. A parent that cannot be opened ends the call quietly, and the delete results are
// not checked, since the child is often absent.
void DeleteKeyInView(HKEY root, const wchar_t* parent, const wchar_t* child, REGSAM view) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, parent, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) return;
  ::RegDeleteTreeW(key, child);
  ::RegDeleteKeyExW(key, child, view, 0);
  ::RegCloseKey(key);
}

} // namespace

std::wstring ExeDir() {
  wchar_t path[MAX_PATH * 2];
  // A null module means the running program. The length excludes the terminator, and the cut at
  // the last separator turns C:\t\bin\tests.exe into C:\t\bin.
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L"\\/"));
}

// Works on the real hives, so settings of a product installed on the machine go too. Absent keys
// are passed over, which lets a fixture call this both before and after a case.
void ResetProductKeys() {
  static const wchar_t kUninstall[] = L"{5B7E0C91-2F4A-4D63-9A18-C0D4E6F2A735}";
  for (REGSAM view : kViews) {
    DeleteKeyInView(HKEY_CURRENT_USER, L"Software", L"Corvane", view);
    DeleteKeyInView(HKEY_LOCAL_MACHINE, L"Software", L"Corvane", view);
    DeleteKeyInView(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node", L"Corvane", view);
    DeleteKeyInView(HKEY_LOCAL_MACHINE, L"Software", L"crvLog", view);
    DeleteKeyInView(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", kUninstall, view);
    DeleteKeyInView(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                    kUninstall, view);
  }
}

namespace {
// Creates the key when it is missing, along with any missing parents. The size is in bytes, a view
// of 0 keeps the process's default view, and the first call that fails supplies the returned code.
LONG WriteValueInView(HKEY root, const std::wstring& key, const wchar_t* name, DWORD type, const void* data,
                      DWORD size, REGSAM view) {
  HKEY h = nullptr;
  LONG rc = ::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = ::RegSetValueExW(h, name, 0, type, static_cast<const BYTE*>(data), size);
  ::RegCloseKey(h);
  return rc;
}
} // namespace

LONG WriteValue(HKEY root, const std::wstring& key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  static const wchar_t kWowPrefix[] = L"software\\wow6432node\\";
  const size_t prefix_chars = std::size(kWowPrefix) - 1;
  // The prefix is 21 characters and the key must be longer, which also guarantees the comparison
  // has enough characters to read. Case is ignored. Software\Wow6432Node\Corvane therefore goes to
  // the 64-bit view, while Software\Corvane keeps the default one.
  const bool names_wow_node =
      root == HKEY_LOCAL_MACHINE && key.size() > prefix_chars &&
      ::CompareStringOrdinal(key.c_str(), static_cast<int>(prefix_chars), kWowPrefix, static_cast<int>(prefix_chars),
                             TRUE) == CSTR_EQUAL;
  return WriteValueInView(root, key, name, type, data, size, names_wow_node ? KEY_WOW64_64KEY : 0);
}

// The byte count includes the terminator: three characters are stored as 8 bytes.
LONG WriteString64(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text) {
  return WriteValueInView(root, key, name, REG_SZ, text.c_str(),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), KEY_WOW64_64KEY);
}

LONG WriteDword(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value) {
  return WriteValue(root, key, name, REG_DWORD, &value, sizeof value);
}

LONG WriteString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text) {
  return WriteValue(root, key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LONG WriteExactValue(HKEY root, const std::wstring& key, const wchar_t* name, DWORD type, const void* data,
                     DWORD size) {
  std::vector<BYTE> copy(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
  // Two bytes make one whole non-NUL wide character after the data. The size passed on is still
  // the caller's, so they are never stored.
  copy.push_back('X');
  copy.push_back('X');
  return WriteValue(root, key, name, type, copy.data(), size);
}

LONG WriteUnterminatedString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text) {
  return WriteExactValue(root, key, name, REG_SZ, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

// Asks for the size first, then for the data. A value that grows between the two calls makes the
// second one fail and gives nullopt; a value of zero bytes gives empty data instead.
std::optional<RegValue> ReadValue(HKEY root, const std::wstring& key, const wchar_t* name) {
  HKEY h = nullptr;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
  RegValue value;
  DWORD size = 0;
  LONG rc = ::RegQueryValueExW(h, name, nullptr, &value.type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    value.data.resize(size);
    rc = ::RegQueryValueExW(h, name, nullptr, &value.type, value.data.data(), &size);
    value.data.resize(size);
  }
  ::RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// A key that exists but may not be opened for reading also counts as absent.
bool KeyExists(HKEY root, const std::wstring& key) {
  HKEY h = nullptr;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  ::RegCloseKey(h);
  return true;
}

std::optional<DWORD> SubKeyCount(HKEY root, const std::wstring& key) {
  HKEY h = nullptr;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
  DWORD count = 0;
  const LONG rc = ::RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
  ::RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return count;
}

// Writes one block per key, a bracketed path followed by a line per value, then recurses into the
// subkeys. A DWORD of 1 named Version becomes Version=4:01000000. Entries keep the order the
// registry enumerates them in. The path handed to skip is the full one below root, and it is
// tested before the key is opened.
std::string RegistryText(HKEY root, const std::wstring& path, REGSAM view,
                         const std::function<bool(const std::wstring& path)>& skip) {
  std::string out;
  if (skip && skip(path)) return out;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return out;
  out += "[" + Narrow(path) + "]\n";
  std::vector<wchar_t> name(16384);
  std::vector<BYTE> data(65536);
  for (DWORD i = 0;; ++i) {
    // Both lengths are in-out: the call overwrites them with what it stored, so they must be set
    // back to the full capacity for each value.
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (::RegEnumValueW(key, i, name.data(), &name_length, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
    out += Narrow(std::wstring(name.data(), name_length)) + "=" + std::to_string(type) + ":";
    // The high half of the byte comes first: 0x4f gives 4, then f.
    for (DWORD b = 0; b < size; ++b) out += "0123456789abcdef"[data[b] >> 4], out += "0123456789abcdef"[data[b] & 15];
    out += "\n";
  }
  // The names are collected and the key closed before recursing, so no handle stays open while the
  // levels below are read.
  std::vector<std::wstring> children;
  for (DWORD i = 0;; ++i) {
    // A key name has at most 255 characters, which leaves room for the terminator.
    wchar_t child[256];
    DWORD length = 256;
    if (::RegEnumKeyExW(key, i, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.emplace_back(child, length);
  }
  ::RegCloseKey(key);
  for (const std::wstring& child : children) out += RegistryText(root, path + L"\\" + child, view, skip);
  return out;
}

std::optional<std::wstring> ReadString(HKEY root, const std::wstring& key, const wchar_t* name) {
  auto value = ReadValue(root, key, name);
  if (!value) return std::nullopt;
  // The division drops an odd last byte. The value's type is not checked, and all trailing NULs
  // are removed: the 8 bytes of a terminated abc give 4 characters, then 3.
  std::wstring text(reinterpret_cast<const wchar_t*>(value->data.data()), value->data.size() / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

std::optional<DWORD> ReadDword(HKEY root, const std::wstring& key, const wchar_t* name) {
  auto value = ReadValue(root, key, name);
  // Only the size is tested, so a 4-byte value of another type is read as well.
  if (!value || value->data.size() != sizeof(DWORD)) return std::nullopt;
  DWORD v;
  memcpy(&v, value->data.data(), sizeof v);
  return v;
}

bool IsWow64() {
  // If the call fails, the flag keeps its FALSE and the answer is no.
  BOOL wow64 = FALSE;
  ::IsWow64Process(::GetCurrentProcess(), &wow64);
  return wow64 != FALSE;
}

std::map<int, size_t> CountOwnHandlesByType() {
  // SystemHandleInformation (16): a count, then one entry per handle of the system.
  struct Entry {
    ULONG OwnerPid;
    BYTE ObjectType;
    BYTE HandleFlags;
    USHORT HandleValue;
    PVOID ObjectPointer;
    ULONG AccessMask;
  };
  // Handles is declared with one element, but Count entries follow in the buffer.
  struct Table {
    ULONG Count;
    Entry Handles[1];
  };
  std::map<int, size_t> counts;
  using QueryFn = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
  // Looked up at run time; if the function is not found, the map comes back empty.
  auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return counts;
  ULONG size = 1 << 16;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
    ULONG needed = 0;
    const NTSTATUS status = query(16, buffer.get(), size, &needed);
    if (status == static_cast<NTSTATUS>(0xC0000004L)) {  // STATUS_INFO_LENGTH_MISMATCH
      // The table covers the whole system and can grow between calls, hence the spare 4096 bytes.
      // From 65536, a reported need of 100000 gives 104096 next; without a usable figure the size
      // doubles to 131072. After 16 attempts the empty map is returned.
      size = needed > size ? needed + 4096 : size * 2;
      continue;
    }
    if (status < 0) return counts;
    const auto* table = reinterpret_cast<const Table*>(buffer.get());
    const ULONG self = ::GetCurrentProcessId();
    for (ULONG i = 0; i < table->Count; ++i) {
      if (table->Handles[i].OwnerPid == self) ++counts[table->Handles[i].ObjectType];
    }
    return counts;
  }
  return counts;
}

size_t TotalHandles(const std::map<int, size_t>& by_type) {
  size_t count = 0;
  for (const auto& [type, n] : by_type) count += n;
  return count;
}

// Gives 0 when the handle table could not be read.
size_t CountOwnHandles() { return TotalHandles(CountOwnHandlesByType()); }

namespace {

// Starts program with the arguments (under token when one is given, handing
// it the inheritable handles when inherit is set), waits up to timeout_ms for
// it to end and gives its exit code; nullopt when it could not be started or
// was still running, and then ended.
std::optional<DWORD> StartAndWait(HANDLE token, const std::wstring& program, const std::wstring& arguments,
                                  STARTUPINFOW& si, BOOL inherit, DWORD timeout_ms) {
  // The quotes keep a program path with spaces together as the first argument. The arguments are
  // appended as they stand, so callers quote their own. The string is not const because
  // CreateProcessW may write into the buffer.
  std::wstring command_line = L"\"" + program + L"\"";
  if (!arguments.empty()) command_line += L" " + arguments;
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  const BOOL started =
      token != nullptr
          ? ::CreateProcessAsUserW(token, program.c_str(), command_line.data(), nullptr, nullptr, inherit, 0, nullptr,
                                   nullptr, &si, &pi)
          : ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr, &si,
                             &pi);
  if (!started) return std::nullopt;
  std::optional<DWORD> result;
  // The exit code is read only once the process has ended, so the code for a running process
  // cannot be mistaken for a result. Any other outcome of the wait ends the child and leaves the
  // result empty.
  if (::WaitForSingleObject(pi.hProcess, timeout_ms) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (::GetExitCodeProcess(pi.hProcess, &code)) result = code;
  } else {
    ::TerminateProcess(pi.hProcess, 1);
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return result;
}

} // namespace

std::optional<DWORD> RunChild(const std::wstring& program, const std::wstring& arguments,
                              const wchar_t* windows_version, DWORD timeout_ms) {
  std::wstring app_key;
  if (windows_version != nullptr) {
    // Keeps the bare file name: C:\t\velctl.exe gives velctl.exe. Without a separator, npos + 1 is
    // 0 and the whole string is used.
    const std::wstring file = program.substr(program.find_last_of(L"\\/") + 1);
    app_key = L"Software\\Wine\\AppDefaults\\" + file;
    // Must be stored before the child starts, and it stays until the wait is over.
    WriteString(HKEY_CURRENT_USER, app_key, L"Version", windows_version);
  }
  STARTUPINFOW si = {};
  const std::optional<DWORD> result = StartAndWait(nullptr, program, arguments, si, FALSE, timeout_ms);
  // An empty app_key means that no version was asked for and nothing was written.
  if (!app_key.empty()) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, app_key.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, app_key.c_str());
  }
  return result;
}

std::optional<ChildResult> RunCapture(const std::wstring& program, const std::wstring& arguments,
                                      DWORD timeout_ms) {
  return RunCaptureAs(nullptr, program, arguments, timeout_ms);
}

// Captures into files rather than pipes, so a child that writes a lot never blocks on a reader.
// The folder object outlives the reads in the return statement and is deleted after them. When the
// run gives no exit code, the output written so far is dropped.
std::optional<ChildResult> RunCaptureAs(HANDLE token, const std::wstring& program, const std::wstring& arguments,
                                        DWORD timeout_ms) {
  TempDir dir;
  const std::wstring out_path = dir.path() + L"\\out.txt";
  const std::wstring err_path = dir.path() + L"\\err.txt";
  // TRUE makes the file handles inheritable; without it the child could not use them as its
  // standard output and error.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  auto open = [&](const std::wstring& path) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE out = open(out_path);
  HANDLE err = open(err_path);
  STARTUPINFOW si = {};
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  const std::optional<DWORD> code = StartAndWait(token, program, arguments, si, TRUE, timeout_ms);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!code) return std::nullopt;
  return ChildResult{*code, ReadFileBytes(out_path).value_or(""), ReadFileBytes(err_path).value_or("")};
}

ChildResult RunChecked(const std::wstring& program, const std::wstring& arguments) {
  auto result = RunCapture(program, arguments);
  EXPECT_TRUE(result.has_value()) << Narrow(program.substr(program.find_last_of(L"\\/") + 1))
                                  << " did not run: " << Narrow(arguments);
  return result.value_or(ChildResult{0xFFFFFFFF, "", ""});
}

ChildResult Velctl(const std::wstring& arguments) { return RunChecked(ExeDir() + L"\\velctl.exe", arguments); }

TempDir::TempDir() {
  wchar_t base[MAX_PATH];
  ::GetTempPathW(MAX_PATH, base);
  // CreateDirectoryW fails on a name that exists, so a folder made by someone else is never taken
  // over. The process id and tick count separate runs, and the attempt number separates folders
  // made within the same tick.
  for (unsigned attempt = 0;; ++attempt) {
    path_ = std::wstring(base) + L"veltest-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(attempt);
    if (::CreateDirectoryW(path_.c_str(), nullptr)) break;
  }
}

TempDir::~TempDir() { DeleteTree(path_); }

bool SetFolderAccessList(const std::wstring& folder, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
  HANDLE handle = ::CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool set =
      handle != INVALID_HANDLE_VALUE && ::SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, descriptor);
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  ::LocalFree(descriptor);
  return set;
}

std::vector<std::uint8_t> SecurityDescriptorBytes(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ULONG size = 0;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, &size)) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(descriptor);
  std::vector<std::uint8_t> copy(bytes, bytes + size);
  ::LocalFree(descriptor);
  return copy;
}

// Empties the folder depth first, because RemoveDirectoryW only removes an empty one. Files lose
// their read-only attribute first, since DeleteFileW refuses it, and the search handle is closed
// before the folder itself is removed. Failures are not reported: a file in use stays, and so does
// its folder.
void DeleteTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // Following these two entries would recurse without end. In a do-while, continue still runs
      // the FindNextFileW condition, so the search moves on.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteTree(child);
      } else {
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(path.c_str());
}

// True for folders as well as files.
bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::optional<std::string> ReadFileBytes(const std::wstring& path) {
  // Sharing write access lets this read a file that another handle still has open for writing, if
  // that handle shares reading. An empty file gives an empty string, not nullopt.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  ::CloseHandle(file);
  return bytes;
}

// Replaces any existing content, and succeeds only when every byte was written.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok && written == bytes.size();
}

std::string Narrow(const std::wstring& text) {
  // The conversion reports an error for a length of zero, so empty text is answered here.
  if (text.empty()) return {};
  // The first call only measures. The length is passed explicitly, so no terminator is counted or
  // written; one accented letter such as é needs 2 bytes.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

} // namespace vel::test

namespace vel::test {

HMODULE VelService() {
  // The static is initialised once, so a failed load is remembered as null and not tried again.
  // The full path makes the DLL beside the test program the one that is loaded.
  static HMODULE module = ::LoadLibraryW((ExeDir() + L"\\VELSERVICE.dll").c_str());
  return module;
}

} // namespace vel::test
