// The tray stand-ins on their own: the tray program runs once and quits on
// WM_QUIT; the owner of the show event starts it, starts it again when the
// event is pulsed, and stops on request.
#include <windows.h>

#include "stand_ins.h"
#include "tray/crv_event.h"
#include "vel_test.h"
#include "velservice.h"

namespace vel::test {
namespace {

class StandIns : public ::testing::Test {
 protected:
  // Tray windows are looked up across the desktop, so one left from an earlier case would be
  // mistaken for this case's own; hence the clearing both before and after.
  void SetUp() override { QuitAllTrayWindows(); }
  void TearDown() override { QuitAllTrayWindows(); }
};

TEST_F(StandIns, TrayProgramRunsOnceAndQuitsOnWmQuit) {
  const std::wstring tray = ExeDir() + L"\\veltray.exe";
  // CreateProcessW may write into the command line, so it needs a buffer of its own that is not
  // const. The quotes keep a path with spaces in one piece.
  std::wstring command_line = L"\"" + tray + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(::CreateProcessW(tray.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                               &pi));
  ::CloseHandle(pi.hThread);
  // The first instance has to have its window up before the second one is started, or it would not
  // be certain which of them ends with 3.
  HWND window = WaitForTrayWindow(20000);
  ASSERT_NE(window, nullptr);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  EXPECT_EQ(pid, pi.dwProcessId);
  EXPECT_EQ(RunChild(tray, L""), 3u) << "a second instance ends at once";

  ASSERT_TRUE(::PostMessageW(window, WM_QUIT, 0, 0));
  EXPECT_EQ(::WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  // Preset to a value other than 0, so that a failed query cannot pass for a clean exit.
  DWORD code = 0xFFFFFFFF;
  ::GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(WaitForNoTrayWindow(5000));
  ::CloseHandle(pi.hProcess);
}

TEST_F(StandIns, OwnerStartsTheTrayProgramAgainWhenPulsed) {
  ShowEventOwner owner;
  ASSERT_TRUE(owner.started());
  ASSERT_TRUE(owner.WaitUntilWaiting());
  // The owner starts the tray program before it begins to wait, so one second is enough here,
  // against 20 after a pulse.
  HWND window = WaitForTrayWindow(1000);
  ASSERT_NE(window, nullptr) << "started before the owner waits";
  EXPECT_EQ(RunChild(ExeDir() + L"\\veltrayshow.exe", L""), 3u) << "a second owner ends at once";

  HANDLE tray = OpenWindowProcess(window);
  ASSERT_NE(tray, nullptr);
  ::PostMessageW(window, WM_QUIT, 0, 0);
  EXPECT_EQ(::WaitForSingleObject(tray, 20000), WAIT_OBJECT_0);
  ::CloseHandle(tray);
  ASSERT_TRUE(WaitForNoTrayWindow(5000));

  ASSERT_TRUE(owner.WaitUntilWaiting());
  CcrvEvent show(VEL_SYSTRAY_SHOW_EVENT);
  EXPECT_NE(show.crvPulseEvent(), FALSE);
  owner.Pulsed();
  EXPECT_NE(WaitForTrayWindow(20000), nullptr) << "the pulse brought the tray program back";
  // This second pulse comes while the tray program is running. The wait after it makes sure the
  // owner has dealt with the pulse and returned to waiting before it is stopped, so that its
  // output is complete.
  ASSERT_TRUE(owner.WaitUntilWaiting());
  EXPECT_NE(show.crvPulseEvent(), FALSE);
  owner.Pulsed();
  ASSERT_TRUE(owner.WaitUntilWaiting());

  EXPECT_EQ(owner.Stop(), 0u);
  const std::string out = owner.Output();
  EXPECT_NE(out.find("the show event was pulsed"), std::string::npos) << out;
  EXPECT_NE(out.find("already running"), std::string::npos) << "the second pulse found it running: " << out;
  EXPECT_NE(out.find("stopped"), std::string::npos) << out;
  EXPECT_EQ(RunChild(ExeDir() + L"\\veltrayshow.exe", L"--stop"), 1u) << "no owner left to stop";
}

TEST_F(StandIns, OwnerWithNoStartWaitsForTheFirstPulse) {
  ShowEventOwner owner(L"--no-start");
  ASSERT_TRUE(owner.WaitUntilWaiting());
  // Absence can only be watched for a while: 200 ms without a window count as not started.
  EXPECT_EQ(WaitForTrayWindow(200), nullptr);
  CcrvEvent show(VEL_SYSTRAY_SHOW_EVENT);
  EXPECT_NE(show.crvPulseEvent(), FALSE);
  owner.Pulsed();
  EXPECT_NE(WaitForTrayWindow(20000), nullptr);
  EXPECT_EQ(RunChild(ExeDir() + L"\\veltrayshow.exe", L"--bogus"), 2u);
}

} // namespace
} // namespace vel::test
