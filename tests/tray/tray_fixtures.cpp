/*
 * Provides two receivers, each on a thread of its own: a window with the tray program's class and
 * title, and a waiter on a named event. Both constructors return once their thread reports ready
 * or ten seconds have passed. Results are written by the thread and read by the test after the
 * thread has been joined, so QuitReceived() and Released() both end their thread and can be called
 * again for the same answer.
 */
#include "tray_fixtures.h"

#include "vel_test.h"
#include "velservice.h"

namespace vel::test {

namespace {
constexpr UINT kStopLoop = WM_APP + 7;
constexpr wchar_t kProductKey[] = L"Software\\Corvane\\Corvane Vel";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(window, message, wparam, lparam);
}

void RegisterTrayClass() {
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = VEL_SYSTRAY_WINDOW_CLASS;
  ::RegisterClassW(&window_class);  // already registered by an earlier case: fine
}
} // namespace

TrayWindowThread::TrayWindowThread(bool watch_value) : watch_value_(watch_value) {
  RegisterTrayClass();
  ready_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = ::CreateThread(nullptr, 0, Main, this, 0, &thread_id_);
  if (thread_ != nullptr) ::WaitForSingleObject(ready_, 10000);
}

TrayWindowThread::~TrayWindowThread() {
  Finish(0);
  ::CloseHandle(ready_);
}

DWORD WINAPI TrayWindowThread::Main(void* param) {
  auto* self = static_cast<TrayWindowThread*>(param);
  HWND window = ::CreateWindowExW(0, VEL_SYSTRAY_WINDOW_CLASS, VEL_SYSTRAY_WINDOW_TITLE, WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  MSG message;
  ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on
  HKEY key = nullptr;
  HANDLE changed = nullptr;
  // The watch is set up before ready_ is signalled, so a change made as soon as the constructor
  // returns is already covered. If it cannot be set up, the window is given up and window_ stays
  // null.
  if (window != nullptr && self->watch_value_) {
    ::RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_NOTIFY, nullptr, &key, nullptr);
    changed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (key == nullptr || changed == nullptr ||
        ::RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE) != ERROR_SUCCESS) {
      ::DestroyWindow(window);
      window = nullptr;
    }
  }
  self->window_ = window;
  ::SetEvent(self->ready_);
  if (window == nullptr) return 1;

  if (changed != nullptr) {
    if (::WaitForSingleObject(changed, 10000) == WAIT_OBJECT_0) {
      // Only looks and leaves the message in the queue, so that the loop below still receives it
      // and sets quit_.
      const BOOL queued = ::PeekMessageW(&message, window, WM_QUIT, WM_QUIT, PM_NOREMOVE);
      self->quit_at_change_ = queued ? 1 : 0;
    }
    ::CloseHandle(changed);
    ::RegCloseKey(key);
  }
  for (;;) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT alone, which tells a real quit from the kStopLoop message
    // that Finish() sends.
    if (got == 0) {
      self->quit_ = true;
      break;
    }
    if (got < 0 || message.message == kStopLoop) break;
    ::DispatchMessageW(&message);
  }
  ::DestroyWindow(window);
  return 0;
}

void TrayWindowThread::Finish(DWORD wait_ms) {
  if (thread_ == nullptr) return;
  // A thread that has not ended in time is sent kStopLoop. It is queued behind a WM_QUIT posted
  // earlier, so even a wait of 0 does not lose that quit.
  if (::WaitForSingleObject(thread_, wait_ms) != WAIT_OBJECT_0) {
    ::PostThreadMessageW(thread_id_, kStopLoop, 0, 0);
    ::WaitForSingleObject(thread_, 20000);
  }
  ::CloseHandle(thread_);
  thread_ = nullptr;
}

bool TrayWindowThread::QuitReceived(DWORD wait_ms) {
  Finish(wait_ms);
  return quit_;
}

std::optional<bool> TrayWindowThread::QuitQueuedAtChange() const {
  // A negative value means that no change was seen, which is different from a change seen without
  // a WM_QUIT in the queue.
  if (quit_at_change_ < 0) return std::nullopt;
  return quit_at_change_ == 1;
}

EventWaiter::EventWaiter(const std::wstring& name) {
  // Auto-reset matters here: a signal is used up by the one wait it releases, and Released() draws
  // its conclusion from that.
  event_ = ::CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  ready_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event_ == nullptr || ready_ == nullptr) return;
  thread_ = ::CreateThread(nullptr, 0, Main, this, 0, nullptr);
  ready_ok_ = thread_ != nullptr && ::WaitForSingleObject(ready_, 10000) == WAIT_OBJECT_0;
}

EventWaiter::~EventWaiter() {
  Released();
  if (ready_) ::CloseHandle(ready_);
  if (event_) ::CloseHandle(event_);
}

DWORD WINAPI EventWaiter::Main(void* param) {
  auto* self = static_cast<EventWaiter*>(param);
  // One call signals ready_ and starts the wait. With two separate calls the test could pulse in
  // between, and a pulse that finds nobody waiting is lost.
  if (::SignalObjectAndWait(self->ready_, self->event_, 30000, FALSE) == WAIT_OBJECT_0) {
    self->value_at_release_ = ReadDword(HKEY_CURRENT_USER, kProductKey, VEL_SYSTRAY_PARAMETER);
  }
  return 0;
}

bool EventWaiter::Released() {
  if (finished_ || thread_ == nullptr) return released_;
  // The test now signals the event itself. If a pulse had already released the thread, this signal
  // is left over and the 0 ms wait below finds it: true. If the thread was still waiting, it used
  // the signal up and the wait times out: false.
  finished_ = true;
  ::SetEvent(event_);
  ::WaitForSingleObject(thread_, 30000);
  ::CloseHandle(thread_);
  thread_ = nullptr;
  // A waiter that a pulse released did not take the test's signal.
  released_ = ::WaitForSingleObject(event_, 0) == WAIT_OBJECT_0;
  // In this case the thread read the value after the test's own signal, so it says nothing about a
  // pulse and is dropped.
  if (!released_) value_at_release_.reset();
  return released_;
}

} // namespace vel::test
