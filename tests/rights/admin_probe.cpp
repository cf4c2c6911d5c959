// admin_probe.exe: loads VELSERVICE.dll from its own folder and exits with
// crvIsAdministrator's answer (0 or 1); 100 when the export cannot be reached.
#include <windows.h>

#include <string>

#include "velservice.h"

int main() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dll(path, n);
  dll = dll.substr(0, dll.find_last_of(L"\\/")) + L"\\VELSERVICE.dll";
  HMODULE module = ::LoadLibraryW(dll.c_str());
  if (module == nullptr) return 100;
  auto is_admin = reinterpret_cast<decltype(&crvIsAdministrator)>(
      reinterpret_cast<void*>(::GetProcAddress(module, "crvIsAdministrator")));
  const int answer = is_admin != nullptr ? is_admin() : 100;
  ::FreeLibrary(module);
  return answer;
}
