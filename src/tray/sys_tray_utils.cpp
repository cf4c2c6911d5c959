/*
 * Shows the icon by pulsing an event and hides it by posting to a window. Only hiding stores the
 * choice here; CtrlSystray stores it before showing.
 */
#include "tray/sys_tray_utils.h"

#include "store/action_keys.h"
#include "tray/crv_event.h"
#include "velservice.h"

CSysTrayUtils::~CSysTrayUtils() = default;

BOOL CSysTrayUtils::IsReady() noexcept { return TRUE; }

HWND CSysTrayUtils::FindTrayWindow() noexcept {
  return ::FindWindowW(VEL_SYSTRAY_WINDOW_CLASS, VEL_SYSTRAY_WINDOW_TITLE);
}

HRESULT CSysTrayUtils::CtlrShowSysTrIcon() noexcept {
  CcrvEvent show(VEL_SYSTRAY_SHOW_EVENT);
  return show.crvPulseEvent() ? S_OK : E_FAIL;
}

LONG CSysTrayUtils::CtrlHideSysTrIcon() noexcept {
  // Asked, not awaited: the tray program ends in its own time.
  if (HWND window = FindTrayWindow()) ::PostMessageW(window, WM_QUIT, 0, 0);
  // Stored even when no window was found.
  return velSetParametersDword(vel::store::kLocal, VEL_SYSTRAY_PARAMETER, 0);
}
