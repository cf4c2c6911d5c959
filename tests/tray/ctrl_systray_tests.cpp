// CtrlSystray: the commands and states, with the tray program's window on a
// thread of its own and a waiter on the show event in this process; the
// fixed order of each switch; a choice that cannot be stored; the stand-ins
// end to end; velctl tray.
#include <windows.h>

#include <optional>
#include <string>

#include "../store/store_test.h"
#include "import_patch.h"
#include "stand_ins.h"
#include "tray/tray_command.h"
#include "tray_fixtures.h"
#include "vel_test.h"
#include "velservice.h"

namespace vel::test {
namespace {

constexpr HRESULT kInvalidArg = E_INVALIDARG;

using CtrlSystrayFn = decltype(&CtrlSystray);

CtrlSystrayFn Export() { return VelExport<CtrlSystrayFn>("CtrlSystray"); }

// Reads the per-user value straight from the registry and not through the export, so that what the
// export stored is checked independently of what it reports.
std::optional<DWORD> Stored() { return ReadDword(HKEY_CURRENT_USER, kProduct, VEL_SYSTRAY_PARAMETER); }

// Makes an absent value comparable and printable: nothing stored becomes "(none)", which differs
// from a stored 0, "0".
std::string Text(std::optional<DWORD> value) { return value ? std::to_string(*value) : "(none)"; }

// ---------------------------------------------------------------------------
// The decisions

TEST(TrayCommand, ActionsForCommandsAndStates) {
  using tray::TrayAction;
  struct Case {
    std::uint32_t command, state;
    TrayAction action;
  };
  // The state matters for command 1 alone: 0 hides, 1 shows, anything else is invalid. Command 2
  // ignores the state it is given, so even 0xdeadbeef leads to kReport.
  const Case cases[] = {
      {1, 0, TrayAction::kHide},    {1, 1, TrayAction::kShow},       {1, 2, TrayAction::kInvalid},
      {1, 0xFFFFFFFF, TrayAction::kInvalid}, {2, 0, TrayAction::kReport}, {2, 0xdeadbeef, TrayAction::kReport},
      {0, 1, TrayAction::kInvalid}, {3, 0, TrayAction::kInvalid},    {0xFFFFFFFF, 1, TrayAction::kInvalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray::ActionFor(c.command, c.state), c.action) << "command " << c.command << " state " << c.state;
  }
}

// The pulse is judged first: without it the answer is kFail whatever the store said. Only after a
// pulse does the store's own code come through, 0 or 1021.
TEST(TrayCommand, ShowAnswersTheStoreOnceTheEventWasPulsed) {
  EXPECT_EQ(tray::ShowResult(0, true), 0);
  EXPECT_EQ(tray::ShowResult(1021, true), 1021) << "a choice that could not be kept is no success";
  EXPECT_EQ(tray::ShowResult(0, false), kFail);
  EXPECT_EQ(tray::ShowResult(1021, false), kFail);
}

// ---------------------------------------------------------------------------
// The export

class CtrlSystrayTest : public ProductKeysTest {
 protected:
  void SetUp() override {
    ProductKeysTest::SetUp();
    QuitAllTrayWindows();  // no stand-in left over: the window found is this case's
    ctrl_ = Export();
    ASSERT_NE(ctrl_, nullptr);
  }
  CtrlSystrayFn ctrl_ = nullptr;
};

TEST_F(CtrlSystrayTest, ExportedByNameAndOrdinal) {
  EXPECT_EQ(ctrl_, VelExportByOrdinal<CtrlSystrayFn>(28));
}

TEST_F(CtrlSystrayTest, TableOfCommandsAndStates) {
  // One row is one call. quit and pulsed tell which of the two signals the call may send, and
  // state_after is the caller's variable afterwards. In the row "get, nothing stored" it is still
  // 0xdeadbeef, so a failed get leaves it untouched.
  struct Case {
    const char* name;
    DWORD command, state;
    std::optional<DWORD> stored_before;
    HRESULT result;
    bool quit, pulsed;
    std::optional<DWORD> stored_after;
    DWORD state_after;
  };
  const Case cases[] = {
      {"hide", 1, 0, 1, S_OK, true, false, 0, 0},
      {"hide, nothing stored yet", 1, 0, std::nullopt, S_OK, true, false, 0, 0},
      {"show", 1, 1, 0, S_OK, false, true, 1, 1},
      {"show, nothing stored yet", 1, 1, std::nullopt, S_OK, false, true, 1, 1},
      {"set with state 2", 1, 2, 1, kInvalidArg, false, false, 1, 2},
      {"set with state 0xFFFFFFFF", 1, 0xFFFFFFFF, 0, kInvalidArg, false, false, 0, 0xFFFFFFFF},
      {"get 1", 2, 0xdeadbeef, 1, S_OK, false, false, 1, 1},
      {"get 0", 2, 0xdeadbeef, 0, S_OK, false, false, 0, 0},
      {"get, nothing stored", 2, 0xdeadbeef, std::nullopt, ERROR_FILE_NOT_FOUND, false, false, std::nullopt,
       0xdeadbeef},
      {"command 0", 0, 1, 0, kInvalidArg, false, false, 0, 1},
      {"command 3", 3, 0, 1, kInvalidArg, false, false, 1, 0},
      {"command 0xFFFFFFFF", 0xFFFFFFFF, 1, 0, kInvalidArg, false, false, 0, 1},
  };
  for (const auto& c : cases) {
    // Each row starts from reset keys, since the row before may have stored a value; without this
    // "nothing stored yet" would not hold.
    ResetProductKeys();
    if (c.stored_before) {
      ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, VEL_SYSTRAY_PARAMETER, *c.stored_before), 0) << c.name;
    }
    // Window and waiter are both set up for every row, even where neither should be touched, so
    // that a command that signals the wrong one is noticed.
    TrayWindowThread window;
    ASSERT_TRUE(window.ok()) << c.name;
    EventWaiter waiter(VEL_SYSTRAY_SHOW_EVENT);
    ASSERT_TRUE(waiter.ok()) << c.name;

    DWORD state = c.state;
    EXPECT_EQ(ctrl_(c.command, &state), c.result) << c.name;
    EXPECT_EQ(state, c.state_after) << c.name;
    // Where no quit is expected the wait is 0 ms. That misses nothing: a WM_QUIT posted during the
    // call is in the queue before the message that stops the loop, and is read first.
    EXPECT_EQ(window.QuitReceived(c.quit ? 10000 : 0), c.quit) << c.name;
    EXPECT_EQ(waiter.Released(), c.pulsed) << c.name;
    EXPECT_EQ(Text(Stored()), Text(c.stored_after)) << c.name;
  }
}

TEST_F(CtrlSystrayTest, NullStateIsInvalidForEveryCommandAndDoesNothing) {
  // Command 3 is invalid by itself; 1 and 2 are the commands for which the null pointer alone has
  // to cause the refusal.
  for (DWORD command : {1u, 2u, 3u}) {
    TrayWindowThread window;
    ASSERT_TRUE(window.ok());
    EventWaiter waiter(VEL_SYSTRAY_SHOW_EVENT);
    ASSERT_TRUE(waiter.ok());
    EXPECT_EQ(ctrl_(command, nullptr), kInvalidArg) << "command " << command;
    EXPECT_FALSE(window.QuitReceived()) << "command " << command;
    EXPECT_FALSE(waiter.Released()) << "command " << command;
    EXPECT_FALSE(Stored().has_value()) << "command " << command;
  }
}

// No window exists here, so there is nobody to post to. Hiding treats that as success, unlike
// showing, which fails without an event to pulse.
TEST_F(CtrlSystrayTest, HidingWithoutTheTrayProgramStillStoresZero) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, VEL_SYSTRAY_PARAMETER, 1), 0);
  DWORD state = 0;
  EXPECT_EQ(ctrl_(1, &state), S_OK);
  EXPECT_EQ(Text(Stored()), "0");
}

// The 1 stays stored although the call fails: the store comes before the pulse and is not taken
// back.
TEST_F(CtrlSystrayTest, ShowingWithoutAnOwnerOfTheEventStoresOneAndFails) {
  DWORD state = 1;
  EXPECT_EQ(ctrl_(1, &state), E_FAIL);
  EXPECT_EQ(Text(Stored()), "1");
}

// The value exists only under HKEY_LOCAL_MACHINE at first. Stored() reads HKEY_CURRENT_USER, so
// the last check shows that the get copied it there.
TEST_F(CtrlSystrayTest, GetFallsBackToTheMachineValueAndKeepsItPerUser) {
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, VEL_SYSTRAY_PARAMETER, 1), 0);
  DWORD state = 0xdeadbeef;
  EXPECT_EQ(ctrl_(2, &state), S_OK);
  EXPECT_EQ(state, 1u);
  EXPECT_EQ(Text(Stored()), "1");
}

// What was stored when the library pulsed the show event: the library's
// import of PulseEvent is pointed here for the case, so the order is seen at
// the pulse itself, on every run, and not by a released waiter that may read
// before or after a store that came late.
int g_pulses = 0;
std::optional<DWORD> g_stored_at_pulse;
// Takes the place of PulseEvent, so signature and calling convention must match it. The value is
// read before the real pulse is passed on, and the waiter is still released.
BOOL WINAPI ObservedPulse(HANDLE event) {
  ++g_pulses;
  g_stored_at_pulse = Stored();
  return ::PulseEvent(event);
}

TEST_F(CtrlSystrayTest, ShowingStoresOneBeforeItPulses) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, VEL_SYSTRAY_PARAMETER, 0), 0);
  const ImportPatch pulse(VelService(), "PulseEvent", reinterpret_cast<void*>(&ObservedPulse));
  ASSERT_TRUE(pulse.ok());
  // The globals outlive a single case, so they are cleared before the call that is measured.
  g_pulses = 0;
  g_stored_at_pulse.reset();
  EventWaiter waiter(VEL_SYSTRAY_SHOW_EVENT);
  ASSERT_TRUE(waiter.ok());
  DWORD state = 1;
  EXPECT_EQ(ctrl_(1, &state), S_OK);
  EXPECT_EQ(g_pulses, 1);
  EXPECT_EQ(Text(g_stored_at_pulse), "1") << "1 was stored when the event was pulsed";
  ASSERT_TRUE(waiter.Released()) << "the pulse reached the waiter";
  // This value was read on the waiter's thread. Released() has joined that thread by now, so the
  // order of these two checks matters.
  EXPECT_EQ(Text(waiter.ValueAtRelease()), "1");
}

TEST_F(CtrlSystrayTest, HidingPostsTheQuitMessageBeforeItStoresZero) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, VEL_SYSTRAY_PARAMETER, 1), 0);
  // While it watches the value, the window's thread reads no messages until the value changes. A
  // WM_QUIT posted earlier therefore still lies in the queue and can be seen at that moment.
  TrayWindowThread window(/*watch_value=*/true);
  ASSERT_TRUE(window.ok());
  DWORD state = 0;
  EXPECT_EQ(ctrl_(1, &state), S_OK);
  // QuitReceived() comes first because it waits for the thread to end; only then is the result of
  // QuitQueuedAtChange() final.
  EXPECT_TRUE(window.QuitReceived(10000));
  ASSERT_TRUE(window.QuitQueuedAtChange().has_value()) << "the value's change was seen";
  EXPECT_TRUE(*window.QuitQueuedAtChange()) << "WM_QUIT was queued when 0 was stored";
}

// HKCU pointed at a volatile key: the product key, not volatile, cannot be
// created under it, so that every write of the choice fails with 1021.
class UnwritableChoice : public CtrlSystrayTest {
 protected:
  void SetUp() override {
    CtrlSystrayTest::SetUp();
    unwritable_.emplace(HKEY_CURRENT_USER);
    ASSERT_TRUE(unwritable_->ok());
  }
  void TearDown() override {
    // The redirection of HKCU ends before the base class cleans up, so its clean-up does not run
    // against the volatile key.
    unwritable_.reset();
    CtrlSystrayTest::TearDown();
  }
  std::optional<FailingRoot> unwritable_;
};

TEST_F(UnwritableChoice, ShowingAnswersTheFailedStoreOnceThePulseWasDelivered) {
  EventWaiter waiter(VEL_SYSTRAY_SHOW_EVENT);
  ASSERT_TRUE(waiter.ok());
  DWORD state = 1;
  // The Win32 code 1021 comes back as it is, without being turned into an HRESULT. It is positive,
  // so the FAILED macro would not catch it; callers have to compare with S_OK.
  EXPECT_EQ(ctrl_(1, &state), static_cast<HRESULT>(ERROR_CHILD_MUST_BE_VOLATILE));
  EXPECT_TRUE(waiter.Released()) << "the event is pulsed all the same";
}

// Store and pulse both fail here, and the pulse decides: E_FAIL, not 1021.
TEST_F(UnwritableChoice, ShowingWithoutAnOwnerIsStillEFail) {
  DWORD state = 1;
  EXPECT_EQ(ctrl_(1, &state), E_FAIL);
}

// WM_QUIT is posted before the store is tried, so the tray program is told to end even though the
// choice is not kept.
TEST_F(UnwritableChoice, HidingPostsAndAnswersTheFailedStore) {
  TrayWindowThread window;
  ASSERT_TRUE(window.ok());
  DWORD state = 0;
  EXPECT_EQ(ctrl_(1, &state), static_cast<HRESULT>(ERROR_CHILD_MUST_BE_VOLATILE));
  EXPECT_TRUE(window.QuitReceived(10000));
}

TEST_F(CtrlSystrayTest, LeavesNoHandle) {
  EventWaiter waiter(VEL_SYSTRAY_SHOW_EVENT);
  ASSERT_TRUE(waiter.ok());
  DWORD state = 0;
  // One call is made ahead of the count, so that whatever the library opens once on first use is
  // not taken for a leak.
  ctrl_(2, &state);
  const size_t before = CountOwnHandles();
  // The first pulse releases the waiter's thread, but the waiter holds its event handle until it
  // is destroyed. The later rounds thus still find an event to pulse, and the waiter's own handles
  // stay in both counts.
  for (int i = 0; i < 10; ++i) {
    state = 1;
    ctrl_(1, &state);
    state = 0;
    ctrl_(1, &state);
    ctrl_(2, &state);
  }
  EXPECT_EQ(CountOwnHandles(), before);
}

// ---------------------------------------------------------------------------
// With the stand-ins: hiding ends the tray program, showing brings it back.

class TrayStandIns : public ProductKeysTest {
 protected:
  void SetUp() override {
    ProductKeysTest::SetUp();
    QuitAllTrayWindows();
  }
  void TearDown() override {
    QuitAllTrayWindows();
    ProductKeysTest::TearDown();
  }
};

TEST_F(TrayStandIns, HideEndsTheTrayProgramAndShowBringsItBack) {
  auto ctrl = Export();
  ASSERT_NE(ctrl, nullptr);
  ShowEventOwner owner;
  ASSERT_TRUE(owner.WaitUntilWaiting());
  // The process is opened while its window still exists; after hiding there would be no window
  // left to find it by.
  HANDLE tray = OpenWindowProcess(WaitForTrayWindow(1000));
  ASSERT_NE(tray, nullptr);

  DWORD state = 0;
  EXPECT_EQ(ctrl(1, &state), S_OK);
  EXPECT_EQ(::WaitForSingleObject(tray, 20000), WAIT_OBJECT_0) << "the tray program ended";
  ::CloseHandle(tray);
  EXPECT_TRUE(WaitForNoTrayWindow(5000));
  EXPECT_EQ(Text(Stored()), "0");

  // Nothing has pulsed the event since the first wait, so this returns at once from the remembered
  // state. Pulsed() below clears that state.
  ASSERT_TRUE(owner.WaitUntilWaiting());
  state = 1;
  EXPECT_EQ(ctrl(1, &state), S_OK);
  owner.Pulsed();
  EXPECT_NE(WaitForTrayWindow(20000), nullptr) << "the icon is back";
  EXPECT_EQ(Text(Stored()), "1");
  state = 0xdeadbeef;
  EXPECT_EQ(ctrl(2, &state), S_OK);
  EXPECT_EQ(state, 1u);
}

// ---------------------------------------------------------------------------
// velctl tray

class VelctlTray : public TrayStandIns {};

TEST_F(VelctlTray, StatusHideAndShow) {
  ShowEventOwner owner;
  ASSERT_TRUE(owner.WaitUntilWaiting());
  ASSERT_NE(WaitForTrayWindow(1000), nullptr);

  auto status = Velctl(L"--json tray status");
  EXPECT_EQ(status.exit_code, 0u);
  // Status 2 is ERROR_FILE_NOT_FOUND: nothing is stored yet, hence the null. The command itself
  // still exits with 0.
  EXPECT_EQ(status.out, "{\"status\":2,\"stored\":null,\"trayRunning\":true,\"showEventOwned\":true}\n");

  auto hide = Velctl(L"tray hide");
  EXPECT_EQ(hide.exit_code, 0u) << hide.err;
  EXPECT_NE(hide.out.find("asked to quit"), std::string::npos) << hide.out;
  EXPECT_TRUE(WaitForNoTrayWindow(20000));
  status = Velctl(L"--json tray status");
  EXPECT_EQ(status.out, "{\"status\":0,\"stored\":0,\"trayRunning\":false,\"showEventOwned\":true}\n");

  ASSERT_TRUE(owner.WaitUntilWaiting());
  auto show = Velctl(L"--json tray show");
  // The pulse came from the velctl process, which the owner object cannot notice, so it has to be
  // told here.
  owner.Pulsed();
  EXPECT_EQ(show.exit_code, 0u) << show.err;
  EXPECT_EQ(show.out, "{\"command\":\"show\",\"status\":0,\"stored\":1}\n");
  EXPECT_NE(WaitForTrayWindow(20000), nullptr);
  status = Velctl(L"tray status");
  EXPECT_NE(status.out.find("shown"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("running"), std::string::npos) << status.out;

  // With the owner gone nobody holds the show event any more, so the following show has nothing to
  // pulse and exits with 1. Exit code 2 further down is for a missing or unknown subcommand.
  EXPECT_EQ(owner.Stop(), 0u);
  show = Velctl(L"tray show");
  EXPECT_EQ(show.exit_code, 1u);
  EXPECT_NE(show.err.find("Corvane VELCTRL SysTray"), std::string::npos) << show.err;
  EXPECT_EQ(Velctl(L"tray").exit_code, 2u);
  EXPECT_EQ(Velctl(L"tray blink").exit_code, 2u);
}

} // namespace
} // namespace vel::test
