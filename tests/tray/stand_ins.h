// The tray stand-ins run as separate programs: the tray program (veltray.exe)
// and the owner of the show event (veltrayshow.exe).
#pragma once
#include <windows.h>

#include <string>

#include "vel_test.h"

namespace vel::test {

// The tray program's window, waited for up to wait_ms; null when it does not appear.
HWND WaitForTrayWindow(DWORD wait_ms);
// Waits up to wait_ms until no tray window is left.
bool WaitForNoTrayWindow(DWORD wait_ms);
// The process that owns the window, opened to wait on it; null when none.
HANDLE OpenWindowProcess(HWND window);

// veltrayshow.exe, started with arguments, its output going to a file.
class ShowEventOwner {
 public:
  explicit ShowEventOwner(const std::wstring& arguments = L"");
  ~ShowEventOwner();  // stops it (--stop) and any tray program left running, then deletes its folder
  ShowEventOwner(const ShowEventOwner&) = delete;
  ShowEventOwner& operator=(const ShowEventOwner&) = delete;

  bool started() const { return process_ != nullptr; }
  // Waits until the owner waits on the show event, so that a pulse now
  // reaches it. veltrayshow.exe sets its "Waiting" event (auto-reset) as each
  // wait begins; this takes that signal, and the owner then stays in the
  // wait until the next pulse, which the test reports with Pulsed(). Call it
  // before every pulse.
  bool WaitUntilWaiting(DWORD wait_ms = 20000);
  // The test pulsed the show event: the owner left its wait.
  void Pulsed() { known_waiting_ = false; }
  // Stops it through veltrayshow --stop; its exit code, or 0xFFFFFFFF.
  DWORD Stop();
  std::string Output() const;

 private:
  TempDir dir_;  // before output_path_, which names a file in it
  HANDLE process_ = nullptr;
  bool known_waiting_ = false;
  std::wstring output_path_;
};

// Posts WM_QUIT to every tray window left and waits for them to go.
void QuitAllTrayWindows();

} // namespace vel::test
