// The logging switches as dispatch uses them, in the library's own code
// (crvExecAction here is this program's copy, with this program's switches).
#include <windows.h>

#include "action_test.h"
#include "frame/error_log.h"

namespace vel::test {
namespace {

// The switches are globals of this process, so TearDown puts them back to FALSE before the next
// test.
class DispatchSwitches : public ActionTest {
 protected:
  void TearDown() override {
    g_bLogOnFail = FALSE;
    AlwaysLog = FALSE;
    ActionTest::TearDown();
  }
  static void Settings(DWORD value) {
    ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings", value), ERROR_SUCCESS);
  }
};

TEST_F(DispatchSwitches, OnlyAnUnusableMediaButtonLibraryReadsThemAgain) {
  StoreAction(8423, L"Missing.dll");
  struct Case {
    const char* what;
    DWORD id;
    bool rim_ops_present;
    BOOL before;
    DWORD settings;
    BOOL after;
  };
  // In each case the starting switch and the stored setting disagree, FALSE against 1 or TRUE
  // against 0. A fresh read therefore always flips g_bLogOnFail, and an unchanged value proves
  // that none took place.
  const Case cases[] = {
      {"media path without RimOps.dll: switched on", 8421, false, FALSE, 1, TRUE},
      {"media path without RimOps.dll: switched off", 8421, false, TRUE, 0, FALSE},
      {"media path with RimOps.dll: not read", 8421, true, FALSE, 1, FALSE},
      {"an action from the database: not read", 8423, false, FALSE, 1, FALSE},
      {"an action without a record: not read", 999, false, TRUE, 0, TRUE},
  };
  for (const Case& c : cases) {
    ::DeleteFileW((WorkDir() + L"\\RimOps.dll").c_str());
    // The file is deleted first, so an earlier case cannot leave it behind.
    if (c.rim_ops_present) {
      ASSERT_TRUE(PlaceFake(WorkDir(), L"RimOps.dll"));
    }
    RegisterInstallFolder(WorkDir());
    Settings(c.settings);
    g_bLogOnFail = c.before;
    crvExecAction(PadButtonData{c.id, 0});
    EXPECT_EQ(g_bLogOnFail.load(), c.after) << c.what;
    // Neither 0 nor 1 in Settings turns this second switch on.
    EXPECT_EQ(AlwaysLog.load(), FALSE) << c.what;
  }
}

} // namespace
} // namespace vel::test
