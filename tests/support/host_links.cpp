#include "host_links.h"

#include <string>

#include "vel_test.h"

namespace vel::test {
namespace {

// Runs a host program under Wine, which starts a host executable named by
// its Windows path (Z: is the host's root) with the arguments as given.
// Wine neither waits for a host program nor gives its exit code: the caller
// waits for what it makes instead.
void RunHost(const std::wstring& program, const std::wstring& arguments) {
  RunChild(program, arguments, nullptr, 10000);
}

// Whether path is there (or, with present false, gone) within a few seconds.
bool Becomes(const std::wstring& path, bool present) {
  for (int i = 0; i < 200; ++i) {
    if ((::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present) return true;
    ::Sleep(10);
  }
  return false;
}

std::wstring Quoted(const std::string& host_path) { return L"\"" + std::wstring(host_path.begin(), host_path.end()) + L"\""; }

} // namespace

bool UnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::optional<std::string> HostPath(const std::wstring& path) {
  using ToHost = char*(CDECL*)(LPCWSTR);
  const auto to_host =
      reinterpret_cast<ToHost>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_host == nullptr) return std::nullopt;
  char* host = to_host(path.c_str());
  if (host == nullptr) return std::nullopt;
  std::string result(host);
  ::HeapFree(::GetProcessHeap(), 0, host);
  return result;
}

bool MakeSymbolicLink(const std::wstring& target, const std::wstring& link, bool folder) {
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2;  // ..._ALLOW_UNPRIVILEGED_CREATE
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) &&
      ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  const auto host_target = HostPath(target);
  const auto host_link = HostPath(link);
  if (!host_target || !host_link) return false;
  RunHost(L"Z:\\bin\\ln", L"-s " + Quoted(*host_target) + L" " + Quoted(*host_link));
  return Becomes(link, true);
}

void RemoveLink(const std::wstring& link, bool folder) {
  if (const auto host_link = HostPath(link)) {
    // The host's rm removes a link, never what it points to.
    RunHost(L"Z:\\bin\\rm", L"-f " + Quoted(*host_link));
    Becomes(link, false);
    return;
  }
  if (folder) {
    ::RemoveDirectoryW(link.c_str());
  } else {
    ::DeleteFileW(link.c_str());
  }
}

} // namespace vel::test
