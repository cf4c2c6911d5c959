#include "system/files.h"

#include <windows.h>
#include <shlobj.h>

#include "common/owners.h"
#include "frame/log_format.h"

namespace velctl {

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
  const vel::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  bytes.clear();
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  return true;
}

PathKind KindAt(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNone;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kFile;
}

std::wstring OwnPath() {
  wchar_t self[MAX_PATH * 2];
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
  return std::wstring(self, n < MAX_PATH * 2 ? n : 0);
}

std::wstring OwnFolder() {
  const std::wstring path = OwnPath();
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring SystemFolder() {
  wchar_t system[MAX_PATH] = L"";
  const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(system, n) : std::wstring();
}

std::wstring LogFolderPath() {
  wchar_t common[MAX_PATH] = L"";
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))) return L"";
  return std::wstring(common) + L"\\" + vel::log::kLogFolderName;
}

std::wstring LogFilePath() {
  const std::wstring folder = LogFolderPath();
  return folder.empty() ? folder : folder + L"\\" + vel::log::kLogFileName;
}

} // namespace velctl
