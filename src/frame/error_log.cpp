#include "frame/error_log.h"

#include <shlobj.h>
#include <winternl.h>

#include <fcntl.h>
#include <io.h>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "common/format.h"
#include "common/owners.h"
#include "common/text.h"
#include "frame/log_folder_read.h"
#include "frame/log_format.h"
#include "store/crv_reg.h"

std::atomic<BOOL> g_bLogOnFail{FALSE};
std::atomic<BOOL> AlwaysLog{FALSE};

namespace {

// Set once, at start-up, before any export can run; read-only afterwards.
// The folder is kept beside the file so that each use checks it again.
wchar_t g_szLogFolder[MAX_PATH] = L"";
wchar_t g_szLogFileName[MAX_PATH] = L"";
wchar_t g_szLogFilePath[MAX_PATH] = L"";
// Set when the folder or the file was refused: logging is off for the rest
// of the process (until the log is prepared afresh).
std::atomic<bool> g_log_refused{false};

enum class LogOpen {
  kOpened,      // a plain file with one name, in a plain, trusted folder
  kRefused,     // the folder or the file is a link, the file has another name, or the folder is not trusted
  kCannotOpen,  // the system refused the open (in use without sharing, access denied)
};

// Creates the crvLog folder with its own access list (log/log_format.h),
// owner Administrators. A program that may not give a folder that owner
// (one without administrator rights) cannot create it: logging is then off
// in that program until an administrator's program or the package has made
// the folder. An existing folder is judged when it is opened.
bool CreateLogFolder(const wchar_t* folder) noexcept {
  vel::unique_hlocal descriptor;
  const DWORD made = vel::log::MakeLogFolder(folder, descriptor);
  return made == ERROR_SUCCESS || made == ERROR_ALREADY_EXISTS;
}

// The crvLog folder opened for its attributes and its security, without
// following a reparse point, and checked by its name as well (some links
// show only there). The handle shares no deletion: while it is open the
// folder cannot be renamed or replaced, so the file opened through it is
// inside this folder. The folder must be one that no other account
// controls (log/log_folder.h).
LogOpen OpenCheckedFolder(vel::unique_hfile& folder) noexcept {
  if (!vel::log::IsPlainFolder(::GetFileAttributesW(g_szLogFolder))) return LogOpen::kRefused;
  folder.reset(::CreateFileW(g_szLogFolder, FILE_READ_ATTRIBUTES | READ_CONTROL | FILE_TRAVERSE | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) return LogOpen::kCannotOpen;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(folder.get(), &info)) return LogOpen::kCannotOpen;
  if (!vel::log::IsPlainFolder(info.dwFileAttributes)) return LogOpen::kRefused;
  vel::log::Sid writer;
  const bool writer_known = vel::log::EffectiveUser(writer);
  return vel::log::JudgeFolderHandle(folder.get(), writer_known ? &writer : nullptr).trusted() ? LogOpen::kOpened
                                                                                                : LogOpen::kRefused;
}

// The log file opened for writing (created when missing, never emptied by
// the open), by its name relative to the checked folder's handle (never by
// its full path again) and without following a reparse point; file holds
// it only when it is a plain file with one name.
LogOpen OpenLogFile(ULONG share, vel::unique_hfile& file) noexcept {
  vel::unique_hfile folder;
  const LogOpen opened = OpenCheckedFolder(folder);
  if (opened != LogOpen::kOpened) return opened;
  UNICODE_STRING name;
  name.Buffer = g_szLogFileName;
  name.Length = static_cast<USHORT>(vel::text::Length(g_szLogFileName) * sizeof(wchar_t));
  name.MaximumLength = static_cast<USHORT>(name.Length + sizeof(wchar_t));
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &name, OBJ_CASE_INSENSITIVE, folder.get(), nullptr);
  IO_STATUS_BLOCK io = {};
  HANDLE opened_file = nullptr;
  const NTSTATUS status = ::NtCreateFile(
      &opened_file, GENERIC_WRITE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &object, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
      share, FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (status < 0) return LogOpen::kCannotOpen;
  vel::unique_hfile candidate(opened_file);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(candidate.get(), &info)) return LogOpen::kCannotOpen;
  if (!vel::log::IsPlainFile(info.dwFileAttributes, info.nNumberOfLinks)) return LogOpen::kRefused;
  file = std::move(candidate);
  return LogOpen::kOpened;
}

// A file name alone: no folder, no stream.
bool IsPlainName(const wchar_t* name) noexcept {
  if (name == nullptr || name[0] == L'\0') return false;
  for (const wchar_t* p = name; *p != L'\0'; ++p) {
    if (*p == L'\\' || *p == L'/' || *p == L':') return false;
  }
  return true;
}

// Bounded appends that report a cut: a cut path names some other file.
bool AppendAll(wchar_t (&path)[MAX_PATH], std::initializer_list<const wchar_t*> parts) noexcept {
  for (const wchar_t* part : parts) {
    if (vel::text::Append(path, MAX_PATH, part) != vel::kOk) return false;
  }
  return true;
}

} // namespace

void crvUpdateGlobals() noexcept {
  DWORD settings = 0;
  DWORD type = REG_DWORD;
  DWORD size = sizeof settings;
  CcrvReg reg;
  if (reg.crvGetRegistry(HKEY_LOCAL_MACHINE, vel::log::kSwitchKey, vel::log::kSwitchValue, &type,
                         reinterpret_cast<LPBYTE>(&settings), &size) != ERROR_SUCCESS) {
    return;
  }
  const vel::log::Switches switches = vel::log::DecodeSwitches(settings);
  g_bLogOnFail = switches.log_on_fail ? TRUE : FALSE;
  AlwaysLog = switches.always_log ? TRUE : FALSE;
}

void CreateLogFile(const wchar_t* name) noexcept {
  g_szLogFilePath[0] = L'\0';
  g_log_refused = false;
  if (!IsPlainName(name)) return;
  wchar_t folder[MAX_PATH] = L"";
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return;
  if (!AppendAll(folder, {L"\\", vel::log::kLogFolderName})) return;
  if (!CreateLogFolder(folder)) return;
  wchar_t path[MAX_PATH];
  vel::text::Copy(path, MAX_PATH, folder);
  if (!AppendAll(path, {L"\\", name})) return;
  vel::text::Copy(g_szLogFolder, MAX_PATH, folder);
  vel::text::Copy(g_szLogFileName, MAX_PATH, name);
  vel::text::Copy(g_szLogFilePath, MAX_PATH, path);

  // Open without emptying, check, then empty: a folder that another account
  // controls, a folder or file that is a link, or a file with a second name,
  // leaves logging off in this process. When the open itself fails, the
  // first entry creates the file.
  vel::unique_hfile file;
  switch (OpenLogFile(0, file)) {
    case LogOpen::kOpened:
      ::SetEndOfFile(file.get());  // the pointer is at the start: the file is emptied
      break;
    case LogOpen::kRefused:
      g_szLogFilePath[0] = L'\0';
      g_szLogFolder[0] = L'\0';
      g_log_refused = true;
      break;
    case LogOpen::kCannotOpen:
      break;
  }
}

void crvLogError(const wchar_t* format, ...) noexcept {
  if (g_szLogFilePath[0] == L'\0' || g_log_refused) return;
  // Each entry checks the folder and the file again: either may have been
  // replaced by a link, or the folder given to another account, since the
  // start-up; then logging is off from here on. Other openers are not
  // locked out.
  vel::unique_hfile handle;
  switch (OpenLogFile(FILE_SHARE_READ | FILE_SHARE_WRITE, handle)) {
    case LogOpen::kOpened:
      break;
    case LogOpen::kRefused:
      g_log_refused = true;
      return;
    case LogOpen::kCannotOpen:
      return;
  }
  // The runtime's text-mode stream writes the entry, appended at the end.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_APPEND | _O_TEXT);
  if (fd == -1) return;
  handle.release();  // the descriptor owns it now
  vel::unique_file file(::_wfdopen(fd, L"a"));
  if (!file) {
    ::_close(fd);
    return;
  }

  SYSTEMTIME now;
  ::GetLocalTime(&now);
  wchar_t stamp[MAX_PATH];
  vel::log::FormatTimeStamp(vel::log::LocalTime{now.wHour, now.wMinute, now.wSecond, now.wMonth, now.wDay, now.wYear},
                            stamp, MAX_PATH);

  wchar_t message[MAX_PATH] = L"";
  std::va_list args;
  va_start(args, format);
  vel::FormatTextV(message, MAX_PATH, format, args);
  va_end(args);

  wchar_t entry[MAX_PATH];
  vel::log::ComposeEntry(stamp, message, entry, MAX_PATH);
  char line[vel::log::kMaxLine];
  vel::log::ToFileLine(entry, line);
  std::fputs(line, file.get());
}

const wchar_t* crvLogFilePath() noexcept { return g_szLogFilePath; }
