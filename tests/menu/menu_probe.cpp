// Reads the quick menu as the product's programs do (COM initialised, a
// VMenuData as declared), for runs under another reported Windows version.
// Exits with the number of entries, or 0xFFFF when the read failed.
#include <windows.h>
#include <objbase.h>

#include <memory>
#include <new>

#include "velservice.h"

int main() {
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 0xFFFE;
  int code = 0xFFFF;
  {
    std::unique_ptr<VMenuData> menu(new (std::nothrow) VMenuData());
    if (menu && SUCCEEDED(ReadVMenuData(menu.get()))) code = static_cast<int>(menu->dwNumEntries);
  }
  ::CoUninitialize();
  return code;
}
