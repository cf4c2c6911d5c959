// The DLL entry of VELSERVICE.dll.
#include <windows.h>

#include "actions/press_depth.h"
#include "frame/app.h"

namespace {
// Built by the runtime's static initialisation before DllMain runs, destroyed at unload.
CVELSERVICEApp theApp;
} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      g_hInstance = instance;
      return theApp.InitInstance();
    case DLL_PROCESS_DETACH:
      theApp.ExitInstance();
      // The thread slot of the press count goes back to the process.
      vel::actions::ReleasePressDepthSlot();
      break;
    default:
      break;
  }
  return TRUE;
}
