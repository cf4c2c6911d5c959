// The other ends of the tray control, inside the test process: the tray
// program's window on a thread of its own, and a waiter on a named event.
#pragma once
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

namespace vel::test {

// A top-level window of the tray program's class and title, on a thread of
// its own that runs a message loop until WM_QUIT arrives or the test ends it.
// With watch_value set, the thread first waits (without taking messages)
// until a value of HKCU "Software\Corvane\Corvane Vel" changes, and notes
// whether WM_QUIT was already queued for the window at that moment.
class TrayWindowThread {
 public:
  explicit TrayWindowThread(bool watch_value = false);
  ~TrayWindowThread();
  TrayWindowThread(const TrayWindowThread&) = delete;
  TrayWindowThread& operator=(const TrayWindowThread&) = delete;

  bool ok() const { return window_ != nullptr; }
  HWND window() const { return window_; }
  // Waits up to wait_ms for the loop to end, then ends it; true when the
  // loop ended because WM_QUIT arrived. Messages posted before this call are
  // taken before the test's own stop message.
  bool QuitReceived(DWORD wait_ms = 0);
  // With watch_value: whether WM_QUIT was queued when the value changed;
  // nullopt when no change was seen.
  std::optional<bool> QuitQueuedAtChange() const;

 private:
  static DWORD WINAPI Main(void* self);
  void Finish(DWORD wait_ms);

  bool watch_value_;
  HANDLE thread_ = nullptr;
  DWORD thread_id_ = 0;
  HANDLE ready_ = nullptr;
  HWND window_ = nullptr;
  std::atomic<bool> quit_{false};
  std::atomic<int> quit_at_change_{-1};  // -1 no change seen, 0 no, 1 yes
};

// A thread that creates the named event (auto-reset) and waits on it, the
// wait beginning in the same step as it reports being ready, so that a pulse
// after the constructor returns reaches it.
class EventWaiter {
 public:
  explicit EventWaiter(const std::wstring& name);
  ~EventWaiter();
  EventWaiter(const EventWaiter&) = delete;
  EventWaiter& operator=(const EventWaiter&) = delete;

  bool ok() const { return ready_ok_; }
  // Ends the wait (sets the event) and tells whether a pulse had released
  // the waiter before: then the test's own signal is left untaken.
  bool Released();
  // The per-user "ShowIconOnSystemTray" as the waiter read it when it was
  // released; nullopt when missing.
  std::optional<DWORD> ValueAtRelease() const { return value_at_release_; }

 private:
  static DWORD WINAPI Main(void* self);

  HANDLE event_ = nullptr;
  HANDLE ready_ = nullptr;
  HANDLE thread_ = nullptr;
  bool ready_ok_ = false;
  bool finished_ = false;
  bool released_ = false;
  std::optional<DWORD> value_at_release_;
};

} // namespace vel::test
