// Exits with the Windows version it is told: platform << 16 | major << 8 | minor.
#include <windows.h>

int main() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExW(&info)) return 0;
  return static_cast<int>((info.dwPlatformId << 16) | (info.dwMajorVersion << 8) | info.dwMinorVersion);
}
