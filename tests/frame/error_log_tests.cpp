// The error log's pieces: the entry format for fixed times, the switches, and
// entries written to a real file.
#include <windows.h>
#include <shlobj.h>

#include <regex>
#include <string>

#include "frame/error_log.h"
#include "frame/log_format.h"
#include "vel_test.h"

namespace vel::test {
namespace {

struct StampCase {
  log::LocalTime time;
  const wchar_t* stamp;
};

TEST(LogFormat, TimeStampIsHourMinuteSecondThenMonthDayYear) {
  const StampCase cases[] = {
      {{9, 5, 7, 2, 3, 2010}, L"09:05:07 02/03/2010"},
      {{23, 59, 59, 12, 31, 1999}, L"23:59:59 12/31/1999"},
      {{0, 0, 0, 1, 1, 2000}, L"00:00:00 01/01/2000"},
      {{12, 30, 0, 7, 14, 987}, L"12:30:00 07/14/0987"},
  };
  for (const auto& c : cases) {
    wchar_t stamp[MAX_PATH];
    log::FormatTimeStamp(c.time, stamp, MAX_PATH);
    EXPECT_STREQ(stamp, c.stamp);
  }
}

TEST(LogFormat, EntryIsStampTwoSpacesAndMessageCutAt259) {
  wchar_t entry[MAX_PATH];
  log::ComposeEntry(L"09:05:07 02/03/2010", L"crvExecAction: Action 8600 does not have an Action DLL", entry, MAX_PATH);
  EXPECT_STREQ(entry, L"09:05:07 02/03/2010  crvExecAction: Action 8600 does not have an Action DLL");

  const std::wstring long_message(300, L'x');
  log::ComposeEntry(L"09:05:07 02/03/2010", long_message.c_str(), entry, MAX_PATH);
  EXPECT_EQ(wcslen(entry), 259u);
  EXPECT_EQ(std::wstring(entry).substr(0, 21), L"09:05:07 02/03/2010  ");
}

TEST(LogFormat, FileLineIsOneBytePerCharacterEndingInALineFeed) {
  auto line = [](const wchar_t* entry) {
    char out[log::kMaxLine];
    const size_t n = log::ToFileLine(entry, out);
    EXPECT_EQ(n, strlen(out));
    return std::string(out);
  };
  EXPECT_EQ(line(L"abc 123"), "abc 123\n");
  EXPECT_EQ(line(L"caf\u00e9 \u20ac"), "caf\xe9 ?\n");
  EXPECT_EQ(line(L""), "\n");
  EXPECT_EQ(line(std::wstring(300, L'x').c_str()), std::string(259, 'x') + "\n");
}

class LogSwitches : public ProductKeysTest {};

TEST_F(LogSwitches, SettingsBitsSetBothSwitchesAndAFailedReadKeepsThem) {
  struct Case {
    const char* what;
    std::optional<DWORD> settings;
    BOOL log_on_fail;
    BOOL always_log;
  };
  g_bLogOnFail = FALSE;
  AlwaysLog = FALSE;
  const Case cases[] = {
      {"1", 1, TRUE, FALSE},
      {"absent keeps 1", std::nullopt, TRUE, FALSE},
      {"2", 2, FALSE, TRUE},
      {"3", 3, TRUE, TRUE},
      {"other bits ignored", 0xFFFFFFFC, FALSE, FALSE},
      {"all bits", 0xFFFFFFFF, TRUE, TRUE},
      {"0", 0, FALSE, FALSE},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    if (c.settings) {
      ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings", *c.settings), 0);
    }
    crvUpdateGlobals();
    EXPECT_EQ(g_bLogOnFail.load(), c.log_on_fail) << c.what;
    EXPECT_EQ(AlwaysLog.load(), c.always_log) << c.what;
  }
}

class LogFile : public ::testing::Test {
 protected:
  static constexpr wchar_t kName[] = L"VELSERVICE-internal-test.log";
  void SetUp() override {
    CreateLogFile(kName);
    path_ = crvLogFilePath();
  }
  void TearDown() override { ::DeleteFileW(path_.c_str()); }
  std::string Content() const { return ReadFileBytes(path_).value_or("<missing>"); }
  std::wstring path_;
};

TEST_F(LogFile, PathIsTheCrvLogFolderOfTheCommonApplicationData) {
  wchar_t common[MAX_PATH];
  ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common), S_OK);
  EXPECT_EQ(path_, std::wstring(common) + L"\\crvLog\\" + kName);
  EXPECT_EQ(Content(), "");
}

TEST_F(LogFile, TwoEntriesGiveTwoLines) {
  crvLogError(L"crvExecAction: Action %ld does not have an Action DLL", 8600L);
  crvLogError(L"velInitActions: Initializing '%s' Failed. dwActionID: %ld.", L"MENUOPS.DLL", 8530L);
  const std::regex expected(
      "\\d\\d:\\d\\d:\\d\\d \\d\\d/\\d\\d/\\d\\d\\d\\d  crvExecAction: Action 8600 does not have an Action DLL\r\n"
      "\\d\\d:\\d\\d:\\d\\d \\d\\d/\\d\\d/\\d\\d\\d\\d  velInitActions: Initializing 'MENUOPS.DLL' Failed\\. "
      "dwActionID: 8530\\.\r\n");
  EXPECT_TRUE(std::regex_match(Content(), expected)) << Content();
}

TEST_F(LogFile, ALongMessageIsCutSoThatTheEntryHolds259Characters) {
  const std::wstring message(300, L'm');
  crvLogError(L"%s", message.c_str());
  const std::string content = Content();
  ASSERT_GE(content.size(), 2u);
  EXPECT_EQ(content.size(), 259u + 2u);
  EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
  EXPECT_EQ(content.substr(19, 3), "  m");
}

TEST_F(LogFile, TheFileIsRecreatedWhenMissingAndEntriesAreAppended) {
  ::DeleteFileW(path_.c_str());
  crvLogError(L"first");
  crvLogError(L"second");
  const std::string content = Content();
  EXPECT_NE(content.find("  first\r\n"), std::string::npos);
  EXPECT_GT(content.find("  second\r\n"), content.find("  first\r\n"));
}

TEST_F(LogFile, AnEntryForAFileLockedByAnotherProgramIsDroppedSilently) {
  HANDLE locked = ::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  crvLogError(L"dropped");
  ::CloseHandle(locked);
  crvLogError(L"kept");
  const std::string content = Content();
  EXPECT_EQ(content.find("dropped"), std::string::npos);
  EXPECT_NE(content.find("  kept\r\n"), std::string::npos);
}

} // namespace
} // namespace vel::test
