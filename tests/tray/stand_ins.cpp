/*
 * Finds, waits for and ends the tray program by its window, and runs the owner of the show event
 * as a child process. Each lookup goes through the window's class and title, so it finds a window
 * of whichever process made it. ShowEventOwner keeps the child's process handle from construction
 * until Stop(), and its output goes to a file that Output() reads back.
 */
#include "stand_ins.h"

#include "vel_test.h"
#include "velservice.h"

namespace vel::test {

namespace {
constexpr wchar_t kWaitingEvent[] = L"VelTrayShowOwner Waiting";

HWND FindTray() { return ::FindWindowW(VEL_SYSTRAY_WINDOW_CLASS, VEL_SYSTRAY_WINDOW_TITLE); }
} // namespace

HWND WaitForTrayWindow(DWORD wait_ms) {
  // The window is looked for before the time is checked, so even a wait of 0 looks once. With 50
  // ms it looks at 0, 20, 40 and 60.
  for (DWORD waited = 0;; waited += 20) {
    if (HWND window = FindTray()) return window;
    if (waited >= wait_ms) return nullptr;
    ::Sleep(20);
  }
}

bool WaitForNoTrayWindow(DWORD wait_ms) {
  for (DWORD waited = 0;; waited += 20) {
    if (FindTray() == nullptr) return true;
    if (waited >= wait_ms) return false;
    ::Sleep(20);
  }
}

HANDLE OpenWindowProcess(HWND window) {
  DWORD pid = 0;
  if (window == nullptr || ::GetWindowThreadProcessId(window, &pid) == 0) return nullptr;
  return ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

void QuitAllTrayWindows() {
  // Each round ends one window, and the limit of ten keeps a window that will not go from holding
  // up the tests forever.
  for (int i = 0; i < 10; ++i) {
    HWND window = FindTray();
    if (window == nullptr) return;
    // Opened before the message is posted, because the window may be gone right after it.
    HANDLE process = OpenWindowProcess(window);
    ::PostMessageW(window, WM_QUIT, 0, 0);
    if (process != nullptr) {
      ::WaitForSingleObject(process, 10000);
      ::CloseHandle(process);
    }
    WaitForNoTrayWindow(2000);
  }
}

ShowEventOwner::ShowEventOwner(const std::wstring& arguments) : output_path_(dir_.path() + L"\\out.txt") {
  // The file handle must be inheritable, and CreateProcessW is called with inheritance on; the
  // child needs both to write to it.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = ::CreateFileW(output_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const std::wstring program = ExeDir() + L"\\veltrayshow.exe";
  std::wstring command_line = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi = {};
  if (::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    process_ = pi.hProcess;
    ::CloseHandle(pi.hThread);
  }
  ::CloseHandle(out);
}

ShowEventOwner::~ShowEventOwner() {
  Stop();
  QuitAllTrayWindows();
}

bool ShowEventOwner::WaitUntilWaiting(DWORD wait_ms) {
  if (known_waiting_) return true;
  for (DWORD waited = 0; waited < wait_ms; waited += 20) {
    HANDLE waiting = ::OpenEventW(SYNCHRONIZE, FALSE, kWaitingEvent);
    if (waiting != nullptr) {
      // The successful wait uses up the auto-reset signal, so the result is remembered; a second
      // wait for the same signal would run into its timeout.
      known_waiting_ = ::WaitForSingleObject(waiting, wait_ms) == WAIT_OBJECT_0;
      ::CloseHandle(waiting);
      return known_waiting_;
    }
    // Serves as the 20 ms pause between attempts and ends the waiting early when the owner has
    // exited.
    if (process_ == nullptr || ::WaitForSingleObject(process_, 20) == WAIT_OBJECT_0) return false;
  }
  return false;
}

DWORD ShowEventOwner::Stop() {
  // After a first Stop() the handle is null, so the destructor's call does nothing more.
  if (process_ == nullptr) return 0xFFFFFFFF;
  RunChild(ExeDir() + L"\\veltrayshow.exe", L"--stop");
  DWORD code = 0xFFFFFFFF;
  if (::WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0) ::TerminateProcess(process_, 99);
  ::GetExitCodeProcess(process_, &code);
  ::CloseHandle(process_);
  process_ = nullptr;
  return code;
}

std::string ShowEventOwner::Output() const { return ReadFileBytes(output_path_).value_or(""); }

} // namespace vel::test
