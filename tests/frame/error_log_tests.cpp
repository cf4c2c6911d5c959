// The error log's pieces: the entry format for fixed times, the switches, and
// entries written to a real file.
#include <windows.h>
#include <shlobj.h>

#include <regex>
#include <string>

#include "frame/error_log.h"
#include "frame/log_format.h"
#include "host_links.h"
#include "import_patch.h"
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

TEST(LogFormat, OnlyAPlainFolderAndAFileWithOneNameAreUsed) {
  using log::IsPlainFile;
  using log::IsPlainFolder;
  EXPECT_TRUE(IsPlainFolder(0x10));
  EXPECT_TRUE(IsPlainFolder(0x10 | 0x20 | 0x2000));  // archive, not indexed: still a folder
  EXPECT_FALSE(IsPlainFolder(0x10 | 0x400)) << "a junction, symbolic link or mount point";
  EXPECT_FALSE(IsPlainFolder(0x20)) << "a file where the folder belongs";
  EXPECT_FALSE(IsPlainFolder(0xFFFFFFFF)) << "not there";
  EXPECT_TRUE(IsPlainFile(0x80, 1));
  EXPECT_TRUE(IsPlainFile(0x20, 1));
  EXPECT_FALSE(IsPlainFile(0x20, 2)) << "a second name (hard link)";
  EXPECT_FALSE(IsPlainFile(0x20, 0));
  EXPECT_FALSE(IsPlainFile(0x20 | 0x400, 1)) << "a symbolic link";
  EXPECT_FALSE(IsPlainFile(0x10, 1)) << "a folder where the file belongs";
  EXPECT_FALSE(IsPlainFile(0xFFFFFFFF, 1));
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

// The time stamp is the local time, as the system's clock gives it to the
// library, month before day.
void WINAPI ThirdOfFebruary2010(LPSYSTEMTIME time) {
  *time = SYSTEMTIME{2010, 2, 3, 3, 9, 5, 7, 0};  // year, month, day of week, day, hour, minute, second, ms
}

TEST_F(LogFile, TheStampIsTheLocalTimeMonthFirst) {
  const ImportPatch clock(::GetModuleHandleW(nullptr), "GetLocalTime", reinterpret_cast<void*>(&ThirdOfFebruary2010));
  ASSERT_TRUE(clock.ok());
  crvLogError(L"crvExecAction: Action %ld does not have an Action DLL", 9100L);
  EXPECT_EQ(Content(), "09:05:07 02/03/2010  crvExecAction: Action 9100 does not have an Action DLL\r\n");
}

// ---- The log follows no link ------------------------------------------------
//
// Every program that loads the library, elevated ones too, prepares and
// empties the log file, in a folder that any user may have made first. The
// cases plant links there and check that nothing they point to is emptied
// or written. Wine can show: a hard link (both names report two links), and
// a host symbolic link to a folder (its name shows a reparse point; a handle
// on it does not). It cannot show: a symbolic link to a file (a host link
// looks like a plain file, a handle on it gives the target's link count;
// CreateSymbolicLinkW answers success and makes nothing), junctions and
// mount points (FSCTL_SET_REPARSE_POINT fails with error 50). Those carry a
// reparse point on Windows, which the same checks refuse.

// The common application-data folder moved to a fresh folder for the
// object's lifetime: the shell takes it from "Common AppData" of the machine's
// "User Shell Folders", so the cases plant their links there and never touch
// the machine's own crvLog folder.
class CommonAppDataMoved {
 public:
  CommonAppDataMoved() {
    saved_ = ReadValue(HKEY_LOCAL_MACHINE, kShellFolders, kCommonAppData);
    ok_ = saved_.has_value() && WriteString(HKEY_LOCAL_MACHINE, kShellFolders, kCommonAppData, root_.path()) == 0;
  }
  ~CommonAppDataMoved() {
    if (saved_) WriteValue(HKEY_LOCAL_MACHINE, kShellFolders, kCommonAppData, saved_->type, saved_->data.data(),
                           static_cast<DWORD>(saved_->data.size()));
  }
  CommonAppDataMoved(const CommonAppDataMoved&) = delete;
  CommonAppDataMoved& operator=(const CommonAppDataMoved&) = delete;
  bool ok() const { return ok_; }
  const std::wstring& path() const { return root_.path(); }

 private:
  static constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  static constexpr wchar_t kCommonAppData[] = L"Common AppData";
  TempDir root_;
  std::optional<RegValue> saved_;
  bool ok_ = false;
};

class LogLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(common_.ok());
    folder_ = common_.path() + L"\\crvLog";
    file_ = folder_ + L"\\" + kLogFileName;
    victim_ = common_.path() + L"\\precious.txt";
    ASSERT_TRUE(WriteFileBytes(victim_, "precious"));
  }
  std::string Victim() const { return ReadFileBytes(victim_).value_or("<missing>"); }
  // A folder elsewhere with a log file of its own, for a link to point at.
  std::wstring Elsewhere() const {
    const std::wstring elsewhere = common_.path() + L"\\elsewhere";
    ::CreateDirectoryW(elsewhere.c_str(), nullptr);
    WriteFileBytes(elsewhere + L"\\" + kLogFileName, "precious");
    return elsewhere;
  }
  CommonAppDataMoved common_;
  std::wstring folder_, file_, victim_;
};

TEST_F(LogLinks, APlainFileIsEmptiedAndWritten) {
  ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(file_, "an earlier run"));
  CreateLogFile(kLogFileName);
  EXPECT_EQ(std::wstring(crvLogFilePath()), file_);
  EXPECT_EQ(ReadFileBytes(file_), "");
  crvLogError(L"entry");
  EXPECT_NE(ReadFileBytes(file_).value_or("").find("  entry\r\n"), std::string::npos);
}

TEST_F(LogLinks, AFileWithASecondNameIsNeitherEmptiedNorWritten) {
  ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr));
  ASSERT_TRUE(::CreateHardLinkW(file_.c_str(), victim_.c_str(), nullptr));
  CreateLogFile(kLogFileName);
  EXPECT_EQ(Victim(), "precious");
  EXPECT_STREQ(crvLogFilePath(), L"") << "logging stays off in this process";
  crvLogError(L"entry");
  EXPECT_EQ(Victim(), "precious");
}

TEST_F(LogLinks, AFolderThatIsALinkIsNeverUsed) {
  const std::wstring elsewhere = Elsewhere();
  ASSERT_TRUE(MakeSymbolicLink(elsewhere, folder_, true));
  CreateLogFile(kLogFileName);
  EXPECT_EQ(ReadFileBytes(elsewhere + L"\\" + kLogFileName), "precious");
  EXPECT_STREQ(crvLogFilePath(), L"");
  RemoveLink(folder_, true);
}

TEST_F(LogLinks, AnEntryAfterTheFileOrFolderBecameALinkIsDropped) {
  CreateLogFile(kLogFileName);
  ASSERT_EQ(std::wstring(crvLogFilePath()), file_);
  // The file replaced by a second name of another file.
  ASSERT_TRUE(::DeleteFileW(file_.c_str()));
  ASSERT_TRUE(::CreateHardLinkW(file_.c_str(), victim_.c_str(), nullptr));
  crvLogError(L"entry");
  EXPECT_EQ(Victim(), "precious");
  // The folder replaced by a link to another folder.
  ASSERT_TRUE(::DeleteFileW(file_.c_str()));
  ASSERT_TRUE(::RemoveDirectoryW(folder_.c_str()));
  const std::wstring elsewhere = Elsewhere();
  ASSERT_TRUE(MakeSymbolicLink(elsewhere, folder_, true));
  crvLogError(L"entry");
  EXPECT_EQ(ReadFileBytes(elsewhere + L"\\" + kLogFileName), "precious");
  RemoveLink(folder_, true);
}

TEST_F(LogLinks, AFileThatIsASymbolicLinkIsNeverUsed) {
  ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr));
  ASSERT_TRUE(MakeSymbolicLink(victim_, file_, false));
  if ((::GetFileAttributesW(file_.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    RemoveLink(file_, false);
    GTEST_SKIP() << "a symbolic link to a file looks like the file itself here (Wine shows a host link as a plain "
                    "file with the target's link count); Windows shows it as a reparse point";
  }
  CreateLogFile(kLogFileName);
  EXPECT_EQ(Victim(), "precious");
  EXPECT_STREQ(crvLogFilePath(), L"");
  RemoveLink(file_, false);
}

} // namespace
} // namespace vel::test
