// The error log's pieces: the entry format for fixed times, the switches, and
// entries written to a real file.
#include <windows.h>
#include <sddl.h>
#include <shlobj.h>
#include <winternl.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "frame/error_log.h"
#include "frame/log_folder_read.h"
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

// ---- The log's folder is one that no other account controls -----------------------
//
// The folder must be owned by SYSTEM, Administrators, TrustedInstaller or the
// writing program's own account, and no entry of its access list may give
// any other principal control of it. Wine keeps no owner and no access list
// of a file of its own: it reports every file as owned by the account the
// program runs as, with entries that stand for the file's Unix permissions
// (so "others may write" shows as an entry for Everyone, but Everyone:DELETE
// alone, or any owner but the program's own, cannot be made). The cases
// show what Wine can make for real, and hand the glue the descriptors Wine
// cannot make through the very call it reads them with. Wine cannot show
// either the attacks this guards against (a mount point that the folder's
// owner puts in its place, an object-manager link as the file) or the
// refusal of a program without administrator rights to create the folder
// with owner Administrators; the decision tables (log_folder_tests.cpp)
// cover the judgement of every owner and entry.

constexpr wchar_t kOthersMayWrite[] = L"D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;GW;;;WD)";
constexpr wchar_t kOwnAccountOnly[] = L"D:(A;;FA;;;SY)(A;;FA;;;BA)";

class LogFolderTrust : public LogLinks {
 protected:
  void TearDown() override {
    ::SetFileAttributesW(folder_.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFolderAccessList(folder_, kOwnAccountOnly);
  }
  log::FolderVerdict Judged() const {
    HANDLE handle = ::CreateFileW(folder_.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    log::Sid writer;
    EXPECT_TRUE(log::EffectiveUser(writer));
    const log::FolderVerdict verdict = log::JudgeFolderHandle(handle, &writer);
    ::CloseHandle(handle);
    return verdict;
  }
};

TEST_F(LogFolderTrust, AFolderTheLibraryCreatesIsTrustedAndUsed) {
  CreateLogFile(kLogFileName);
  ASSERT_EQ(::GetFileAttributesW(folder_.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(Judged().trusted());
  EXPECT_EQ(std::wstring(crvLogFilePath()), file_);
  crvLogError(L"entry");
  EXPECT_NE(ReadFileBytes(file_).value_or("").find("  entry\r\n"), std::string::npos);
}

TEST_F(LogFolderTrust, AFolderOthersMayChangeTurnsLoggingOffAndIsLeftAlone) {
  ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(file_, "an earlier run"));
  ASSERT_TRUE(SetFolderAccessList(folder_, kOthersMayWrite));
  const log::FolderVerdict verdict = Judged();
  ASSERT_EQ(verdict.trust, log::FolderTrust::kEntry) << "the system reports an entry that lets others change it";
  EXPECT_TRUE(log::SameSid(verdict.principal, [] {
    log::Sid everyone;
    const std::uint8_t bytes[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    log::ReadSid(bytes, sizeof bytes, everyone);
    return everyone;
  }()));
  CreateLogFile(kLogFileName);
  EXPECT_STREQ(crvLogFilePath(), L"") << "logging is off in this process";
  crvLogError(L"entry");
  EXPECT_EQ(ReadFileBytes(file_), "an earlier run") << "neither emptied nor written";
}

TEST_F(LogFolderTrust, AFolderThatOthersMayChangeLaterEndsLoggingForTheProcess) {
  CreateLogFile(kLogFileName);
  ASSERT_EQ(std::wstring(crvLogFilePath()), file_);
  crvLogError(L"first");
  ASSERT_TRUE(SetFolderAccessList(folder_, kOthersMayWrite));
  crvLogError(L"second");
  ASSERT_TRUE(SetFolderAccessList(folder_, kOwnAccountOnly));
  crvLogError(L"third");
  const std::string content = ReadFileBytes(file_).value_or("");
  EXPECT_NE(content.find("  first\r\n"), std::string::npos) << content;
  EXPECT_EQ(content.find("second"), std::string::npos) << content;
  EXPECT_EQ(content.find("third"), std::string::npos) << "off for the rest of the process: " << content;
}

// What the system hands out for the folder's handle, for the case at hand.
std::vector<std::uint8_t> g_descriptor;

BOOL WINAPI DescriptorOfTheCase(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR out, DWORD length, LPDWORD needed) {
  *needed = static_cast<DWORD>(g_descriptor.size());
  if (length < g_descriptor.size() || out == nullptr) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(out, g_descriptor.data(), g_descriptor.size());
  return TRUE;
}

TEST_F(LogFolderTrust, TheOwnerAndEntriesTheSystemReportsDecide) {
  const std::wstring made = log::kLogFolderSddl;
  struct Case {
    const char* what;
    std::wstring sddl;
    bool logs;
  };
  const Case cases[] = {
      {"as the library and the package make it", made, true},
      {"owned by SYSTEM", L"O:SY" + made.substr(4), true},
      {"with Everyone: DELETE added", made + L"(A;;SD;;;WD)", false},
      {"with Users: FILE_ADD_SUBDIRECTORY added", made + L"(A;;0x4;;;BU)", false},
      {"owned by a standard user", L"O:S-1-5-21-1004336348-1177238915-682003330-1001" + made.substr(4), false},
      {"owned by Users", L"O:BU" + made.substr(4), false},
      {"without an owner", made.substr(4), false},
      {"unreadable", L"", false},
  };
  const ImportPatch security(::GetModuleHandleW(nullptr), "GetKernelObjectSecurity",
                             reinterpret_cast<void*>(&DescriptorOfTheCase));
  ASSERT_TRUE(security.ok());
  for (const Case& c : cases) {
    g_descriptor = c.sddl.empty() ? std::vector<std::uint8_t>(4, 0) : SecurityDescriptorBytes(c.sddl.c_str());
    ASSERT_FALSE(g_descriptor.empty()) << c.what;
    ::DeleteFileW(file_.c_str());
    CreateLogFile(kLogFileName);
    EXPECT_EQ(std::wstring(crvLogFilePath()), c.logs ? file_ : L"") << c.what;
    crvLogError(L"entry");
    EXPECT_EQ(ReadFileBytes(file_).value_or("").find("  entry\r\n") != std::string::npos, c.logs) << c.what;
  }
}

// ---- The file is opened through the checked folder's handle --------------------------

using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                          ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using CreateFileCall = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);

struct FileOpen {
  std::wstring root;  // the folder the name is relative to ("" for none)
  std::wstring name;
  ACCESS_MASK access;
  ULONG share;
  ULONG disposition;
  ULONG options;
};
std::vector<FileOpen> g_nt_opens;
std::vector<std::wstring> g_win32_opens;
NtCreateFileCall g_nt_create_file = nullptr;
CreateFileCall g_create_file = nullptr;

NTSTATUS NTAPI RecordedNtCreateFile(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES object, PIO_STATUS_BLOCK io,
                                    PLARGE_INTEGER allocation, ULONG attributes, ULONG share, ULONG disposition,
                                    ULONG options, PVOID ea, ULONG ea_length) {
  FileOpen open{L"", L"", access, share, disposition, options};
  if (object->RootDirectory != nullptr) {
    wchar_t root[MAX_PATH] = L"";
    const DWORD n = ::GetFinalPathNameByHandleW(object->RootDirectory, root, MAX_PATH, FILE_NAME_NORMALIZED);
    open.root = n > 0 && n < MAX_PATH ? root : L"<a folder>";
  }
  if (object->ObjectName != nullptr) {
    open.name.assign(object->ObjectName->Buffer, object->ObjectName->Length / sizeof(wchar_t));
  }
  g_nt_opens.push_back(open);
  return g_nt_create_file(handle, access, object, io, allocation, attributes, share, disposition, options, ea,
                          ea_length);
}

HANDLE WINAPI RecordedCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE model) {
  g_win32_opens.push_back(name);
  return g_create_file(name, access, share, security, disposition, flags, model);
}

// The final path of a folder as the system gives it, for comparing.
std::wstring FinalPath(const std::wstring& folder) {
  HANDLE handle = ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  wchar_t path[MAX_PATH] = L"";
  ::GetFinalPathNameByHandleW(handle, path, MAX_PATH, FILE_NAME_NORMALIZED);
  ::CloseHandle(handle);
  return path;
}

TEST_F(LogFolderTrust, TheFileIsOpenedByNameInTheCheckedFolderWithoutFollowingALink) {
  g_nt_create_file = reinterpret_cast<NtCreateFileCall>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtCreateFile")));
  g_create_file = reinterpret_cast<CreateFileCall>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CreateFileW")));
  ASSERT_NE(g_nt_create_file, nullptr);
  ASSERT_NE(g_create_file, nullptr);
  g_nt_opens.clear();
  g_win32_opens.clear();
  {
    const ImportPatch nt(::GetModuleHandleW(nullptr), "NtCreateFile", reinterpret_cast<void*>(&RecordedNtCreateFile));
    const ImportPatch win32(::GetModuleHandleW(nullptr), "CreateFileW", reinterpret_cast<void*>(&RecordedCreateFileW));
    ASSERT_TRUE(nt.ok());
    ASSERT_TRUE(win32.ok());
    CreateLogFile(kLogFileName);
    crvLogError(L"entry");
  }
  ASSERT_EQ(std::wstring(crvLogFilePath()), file_);
  EXPECT_NE(ReadFileBytes(file_).value_or("").find("  entry\r\n"), std::string::npos);

  ASSERT_EQ(g_nt_opens.size(), 2u) << "one open at start-up, one for the entry";
  const std::wstring folder = FinalPath(folder_);
  const ULONG shares[] = {0, FILE_SHARE_READ | FILE_SHARE_WRITE};
  for (size_t i = 0; i < g_nt_opens.size(); ++i) {
    const FileOpen& open = g_nt_opens[i];
    EXPECT_EQ(open.name, kLogFileName) << "open " << i << ": the file's name alone";
    EXPECT_EQ(_wcsicmp(open.root.c_str(), folder.c_str()), 0)
        << "open " << i << ": relative to the folder's handle, not " << Narrow(open.root);
    EXPECT_EQ(open.options & FILE_OPEN_REPARSE_POINT, static_cast<ULONG>(FILE_OPEN_REPARSE_POINT))
        << "open " << i << ": a link is opened as itself, never followed";
    EXPECT_EQ(open.options & FILE_NON_DIRECTORY_FILE, static_cast<ULONG>(FILE_NON_DIRECTORY_FILE)) << "open " << i;
    EXPECT_EQ(open.disposition, static_cast<ULONG>(FILE_OPEN_IF)) << "open " << i << ": created when missing, never emptied by the open";
    EXPECT_EQ(open.share, shares[i]) << "open " << i;
  }
  for (const std::wstring& name : g_win32_opens) {
    EXPECT_NE(_wcsicmp(name.c_str(), file_.c_str()), 0) << "the file was opened again by its full path";
  }
  EXPECT_FALSE(g_win32_opens.empty()) << "the folder itself is opened by its path";
}

} // namespace
} // namespace vel::test
