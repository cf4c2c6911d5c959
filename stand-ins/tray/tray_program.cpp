// veltray.exe: the stand-in for the product's tray program. It owns the
// window that the library asks to quit when the icon is hidden (class
// "Ardent Vel SysTray Class", title "Ardent Vel SysTray Window"), shows the
// product's icon in the notification area while it runs, and ends when its
// message loop receives WM_QUIT. One instance at a time: a second one finds
// the window and ends at once.
//
// Exit codes: 0 after WM_QUIT, 1 when the window could not be created, 3 when
// another instance already runs.
#include <windows.h>
#include <shellapi.h>

#include "velservice.h"

namespace {

constexpr UINT kIconId = 1;
constexpr UINT kIconMessage = WM_APP + 1;

LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

NOTIFYICONDATAW IconData(HWND window) {
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kIconId;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = ::LoadIconW(nullptr, IDI_INFORMATION);
  lstrcpynW(data.szTip, L"Corvane Vel", ARRAYSIZE(data.szTip));
  return data;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  if (::FindWindowW(VEL_SYSTRAY_WINDOW_CLASS, VEL_SYSTRAY_WINDOW_TITLE) != nullptr) return 3;

  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = TrayWindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = VEL_SYSTRAY_WINDOW_CLASS;
  if (!::RegisterClassW(&window_class)) return 1;
  // A top-level window that is never shown: the icon is the program's face.
  HWND window = ::CreateWindowExW(0, VEL_SYSTRAY_WINDOW_CLASS, VEL_SYSTRAY_WINDOW_TITLE, WS_OVERLAPPED, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;

  // Without a notification area (a session without a desktop) there is no
  // icon; the window still stands for the running tray program.
  NOTIFYICONDATAW icon = IconData(window);
  const bool shown = ::Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  if (shown) ::Shell_NotifyIconW(NIM_DELETE, &icon);
  ::DestroyWindow(window);
  return 0;
}
