// veltrayshow.exe: the stand-in for the product program that owns the show
// event. It creates the event "Corvane VELCTRL SysTray", starts the tray
// program (veltray.exe), and waits on the event; each time the event is
// pulsed it starts the tray program again unless its window is already
// there, so that showing the icon after hiding it brings the icon back.
//
//   veltrayshow [--tray PATH] [--no-start]   run (until stopped)
//   veltrayshow --stop                       stop the running owner
//
// --tray names the tray program (default: veltray.exe beside this program);
// --no-start leaves the tray program alone until the first pulse.
//
// Two more events of its own make it usable from tests and scripts:
//   "VelTrayShowOwner Waiting"  (auto-reset) set each time the owner starts
//       waiting on the show event, in the same step as the wait begins
//       (SignalObjectAndWait). Whoever takes the signal knows that the owner
//       is waiting and stays so until the next pulse: a pulse reaches only a
//       thread that is waiting at that moment, and the owner does not wait
//       while it starts the tray program.
//   "VelTrayShowOwner Stop"     set by --stop, which then sets the show event
//       itself so that the owner wakes, finds the stop request and ends.
//
// Each step is reported on standard output, one line at a time.
// Exit codes: 0 stopped (or --stop delivered), 1 failure (--stop: no owner
// runs), 2 wrong command line, 3 another owner already runs.
#include <windows.h>

#include <cstdio>
#include <string>

#include "velservice.h"

namespace {

constexpr wchar_t kWaitingEvent[] = L"VelTrayShowOwner Waiting";
constexpr wchar_t kStopEvent[] = L"VelTrayShowOwner Stop";

void Say(const std::wstring& line) {
  std::fwprintf(stdout, L"veltrayshow: %ls\n", line.c_str());
  std::fflush(stdout);
}

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

bool TrayRunning() { return ::FindWindowW(VEL_SYSTRAY_WINDOW_CLASS, VEL_SYSTRAY_WINDOW_TITLE) != nullptr; }

// Starts the tray program and waits until its message loop runs, so that
// its window exists once this returns.
void StartTray(const std::wstring& tray) {
  if (TrayRunning()) {
    Say(L"the tray program is already running");
    return;
  }
  std::wstring command_line = L"\"" + tray + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(tray.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    Say(L"cannot start " + tray + L" (error " + std::to_wstring(::GetLastError()) + L")");
    return;
  }
  ::WaitForInputIdle(process.hProcess, 10000);
  for (int i = 0; i < 100 && !TrayRunning(); ++i) {
    if (::WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
  }
  Say(L"started the tray program, process " + std::to_wstring(process.dwProcessId));
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

int Stop() {
  HANDLE stop = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, kStopEvent);
  HANDLE show = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, VEL_SYSTRAY_SHOW_EVENT);
  int rc = 1;
  if (stop != nullptr && show != nullptr) {
    ::SetEvent(stop);
    // Set, not pulsed: the owner takes it even when it is not waiting yet.
    ::SetEvent(show);
    rc = 0;
  } else {
    std::fwprintf(stderr, L"veltrayshow: no owner of the show event is running\n");
  }
  if (stop) ::CloseHandle(stop);
  if (show) ::CloseHandle(show);
  return rc;
}

int Run(const std::wstring& tray, bool start) {
  HANDLE show = ::CreateEventW(nullptr, FALSE, FALSE, VEL_SYSTRAY_SHOW_EVENT);
  if (show == nullptr) {
    std::fwprintf(stderr, L"veltrayshow: cannot create the show event (error %lu)\n", ::GetLastError());
    return 1;
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    std::fwprintf(stderr, L"veltrayshow: another program already owns the show event\n");
    ::CloseHandle(show);
    return 3;
  }
  HANDLE waiting = ::CreateEventW(nullptr, FALSE, FALSE, kWaitingEvent);
  HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, kStopEvent);
  if (waiting == nullptr || stop == nullptr) {
    std::fwprintf(stderr, L"veltrayshow: cannot create its events (error %lu)\n", ::GetLastError());
    return 1;
  }
  ::ResetEvent(stop);

  Say(L"owns the show event \"" VEL_SYSTRAY_SHOW_EVENT L"\"");
  if (start) StartTray(tray);
  for (;;) {
    if (::SignalObjectAndWait(waiting, show, INFINITE, FALSE) != WAIT_OBJECT_0) {
      Say(L"the wait failed (error " + std::to_wstring(::GetLastError()) + L")");
      break;
    }
    if (::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
      Say(L"stopped");
      break;
    }
    Say(L"the show event was pulsed");
    StartTray(tray);
  }
  ::CloseHandle(stop);
  ::CloseHandle(waiting);
  ::CloseHandle(show);
  return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring tray = OwnFolder() + L"\\veltray.exe";
  bool start = true;
  for (int i = 1; i < argc; ++i) {
    const std::wstring word = argv[i];
    if (word == L"--stop" && argc == 2) return Stop();
    if (word == L"--tray" && i + 1 < argc) {
      tray = argv[++i];
    } else if (word == L"--no-start") {
      start = false;
    } else {
      std::fwprintf(stderr, L"usage: veltrayshow [--tray PATH] [--no-start] | veltrayshow --stop\n");
      return 2;
    }
  }
  return Run(tray, start);
}
