// CSysTrayUtils: the two switches of the product's tray icon. Hiding asks
// the tray program's window to quit and stores the choice; showing pulses
// the event on which another product program waits in order to bring the
// icon back. One instance lives on the stack for one CtrlSystray call.
#pragma once
#include <windows.h>

class CSysTrayUtils {
 public:
  CSysTrayUtils() noexcept = default;
  CSysTrayUtils(const CSysTrayUtils&) = delete;
  CSysTrayUtils& operator=(const CSysTrayUtils&) = delete;
  virtual ~CSysTrayUtils();
  // Always TRUE, and does nothing else; the library does not call it.
  virtual BOOL IsReady() noexcept;

  // Pulses "Corvane VELCTRL SysTray": S_OK when the event was pulsed, E_FAIL
  // when it could not be (no program owns it). The event's handle is closed
  // before the call returns.
  HRESULT CtlrShowSysTrIcon() noexcept;

  // Posts WM_QUIT to the tray program's window when there is one (whether
  // the post succeeds is not looked at, no reply is awaited), then stores 0
  // as the per-user "ShowIconOnSystemTray". The write's status.
  LONG CtrlHideSysTrIcon() noexcept;

  // The tray program's top-level window, found by class and title; null when
  // the tray program is not running.
  static HWND FindTrayWindow() noexcept;
};
