// CtrlSystray: hides, shows or reports the product's tray icon.
#include <windows.h>

#include "store/action_keys.h"
#include "tray/sys_tray_utils.h"
#include "tray/tray_command.h"
#include "velservice.h"

extern "C" HRESULT WINAPI CtrlSystray(DWORD dwCmd, LPDWORD lpdwState) noexcept {
  // ActionFor takes the state by value, so the pointer is read for every command, even get.
  if (lpdwState == nullptr) return E_INVALIDARG;
  CSysTrayUtils tray;
  switch (vel::tray::ActionFor(dwCmd, *lpdwState)) {
    case vel::tray::TrayAction::kHide:
      return tray.CtrlHideSysTrIcon();
    case vel::tray::TrayAction::kShow: {
      // Stored before the pulse, so a program woken by the event can already read 1.
      const LONG stored = velSetParametersDword(vel::store::kLocal, VEL_SYSTRAY_PARAMETER, 1);
      const HRESULT shown = tray.CtlrShowSysTrIcon();
      return vel::tray::ShowResult(stored, shown == S_OK);
    }
    case vel::tray::TrayAction::kReport:
      // May also write: a choice missing from Local is taken from Global and kept in Local.
      return velGetParametersDword(vel::store::kLocal, VEL_SYSTRAY_PARAMETER, lpdwState);
    case vel::tray::TrayAction::kInvalid:
      break;
  }
  return E_INVALIDARG;
}
