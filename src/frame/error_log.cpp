#include "frame/error_log.h"

#include <shlobj.h>

#include <cstdarg>
#include <cstdio>

#include "common/format.h"
#include "common/owners.h"
#include "common/text.h"
#include "frame/log_format.h"
#include "store/crv_reg.h"

std::atomic<BOOL> g_bLogOnFail{FALSE};
std::atomic<BOOL> AlwaysLog{FALSE};
const wchar_t kLogFileName[] = L"VELSERVICE.log";

namespace {

// Set once, at start-up, before any export can run; read-only afterwards.
wchar_t g_szLogFilePath[MAX_PATH] = L"";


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
  wchar_t path[MAX_PATH] = L"";
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return;
  vel::text::Append(path, MAX_PATH, L"\\crvLog");
  if (!::CreateDirectoryW(path, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return;
  vel::text::Append(path, MAX_PATH, L"\\");
  vel::text::Append(path, MAX_PATH, name);
  vel::text::Copy(g_szLogFilePath, MAX_PATH, path);

  // Empty the file now; when that fails, the first entry creates it.
  vel::unique_hfile file(::CreateFileW(g_szLogFilePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
}

void crvLogError(const wchar_t* format, ...) noexcept {
  if (g_szLogFilePath[0] == L'\0') return;
  vel::unique_file file(::_wfopen(g_szLogFilePath, L"a+"));
  if (!file) return;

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
