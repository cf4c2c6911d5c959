// The package's custom actions' decisions (installer/setup/setup_rules.h),
// each over a table of cases, and the crvLog folder's preparation run for
// real on folders of a scratch folder. What Wine cannot make, a junction or
// mount point in the folder's place, is a row of the decision's table; what
// it cannot keep, a folder's security descriptor (Debian's Wine reports one
// made from the Unix owner and mode bits), is compared in memory.
#include <windows.h>
#include <sddl.h>

#include <string>

#include "log_folder.h"
#include "setup_rules.h"
#include "vel_test.h"

namespace vel::test {
namespace {

using vel::setup::FolderSource;
using vel::setup::FolderVerdict;
using vel::setup::InstallVerdict;
using vel::setup::LogFolderStep;

// JudgeInstallFolder only counts: length is how many leading characters of the target remain once
// trailing slashes and backslashes are dropped, and the caller's text stays as it was. The first
// row has 35 characters and gives 34. Forward slashes count as separators too, so "D:/Apps/Vel/"
// gives 11 like its backslash twin.
TEST(SetupRules, TheInstallFolderIsRecordedWithoutItsTrailingSeparatorsWhenTheLibraryCanUseIt) {
  struct Case {
    std::wstring target;
    FolderVerdict verdict;
    // Checked for refused targets as well, so a verdict other than kOk still has to come with the
    // stripped length: "C:\" is refused with 2, an empty target with 0.
    size_t length;
  };
  // The limit applies to the stripped length, not the raw one. This folder is 3 + 126 = 129
  // characters and passes even with a separator behind it, 130 in all; the row with 127 letters
  // strips to 130 and is too long.
  const std::wstring longest = L"C:\\" + std::wstring(126, L'v');  // 129 characters
  const Case cases[] = {
      {L"C:\\Program Files (x86)\\Corvane\\Vel\\", FolderVerdict::kOk, 34},
      {L"D:\\Apps\\Vel", FolderVerdict::kOk, 11},
      {L"D:\\Apps\\Vel\\\\", FolderVerdict::kOk, 11},
      {L"D:/Apps/Vel/", FolderVerdict::kOk, 11},
      {L"\\\\server\\share\\Vel\\", FolderVerdict::kOk, 18},
      {longest + L"\\", FolderVerdict::kOk, 129},
      {L"C:\\" + std::wstring(127, L'v') + L"\\", FolderVerdict::kTooLong, 130},
      {L"C:\\", FolderVerdict::kNotAbsolute, 2},      // "C:" is the drive's current folder
      {L"Apps\\Vel\\", FolderVerdict::kNotAbsolute, 8},
      {L"\\Vel\\", FolderVerdict::kNotAbsolute, 4},   // the current drive's root
      {L"\\\\server\\", FolderVerdict::kNotAbsolute, 8},
      {L"", FolderVerdict::kNotAbsolute, 0},
  };
  for (const Case& c : cases) {
    const auto folder = vel::setup::JudgeInstallFolder(c.target.c_str());
    EXPECT_EQ(folder.verdict, c.verdict) << Narrow(c.target);
    EXPECT_EQ(folder.length, c.length) << Narrow(c.target);
  }
  // A null target is judged like an empty one. Only the verdict is compared here, so nothing is
  // promised about the length.
  EXPECT_EQ(vel::setup::JudgeInstallFolder(static_cast<const wchar_t*>(nullptr)).verdict, FolderVerdict::kNotAbsolute);
}

// The rows fix an order of precedence. With the product installed and its library found, that
// place wins over anything given, so a repair or uninstall can't be pointed at another folder.
// Otherwise INSTALLFOLDER beats TARGETDIR, either beats the place found during an upgrade, and the
// default folder comes last.
TEST(SetupRules, TheFilesGoWhereTheCommandLineSaysOrStayWhereTheyAre) {
  struct Case {
    const char* name;
    // Filled by position with five bools, so swapping fields in FolderFacts would still compile
    // while giving the rows another meaning. Keep this order and the struct's in step.
    vel::setup::FolderFacts facts;  // given, TARGETDIR given, installed, earlier release, library found
    FolderSource source;
  };
  const Case cases[] = {
      {"first install", {false, false, false, false, false}, FolderSource::kDefault},
      {"first install, INSTALLFOLDER", {true, false, false, false, false}, FolderSource::kGiven},
      {"first install, TARGETDIR", {false, true, false, false, false}, FolderSource::kTargetDir},
      {"first install, both", {true, true, false, false, false}, FolderSource::kGiven},
      {"upgrade", {false, false, false, true, true}, FolderSource::kInstalledPlace},
      {"upgrade, INSTALLFOLDER", {true, false, false, true, true}, FolderSource::kGiven},
      {"upgrade, TARGETDIR", {false, true, false, true, true}, FolderSource::kTargetDir},
      {"upgrade of a release without its library", {false, false, false, true, false}, FolderSource::kDefault},
      {"repair or uninstall", {false, false, true, false, true}, FolderSource::kInstalledPlace},
      {"uninstall, INSTALLFOLDER elsewhere", {true, true, true, false, true}, FolderSource::kInstalledPlace},
      {"uninstall, nothing registered", {false, false, true, false, false}, FolderSource::kDefault},
      {"uninstall, nothing registered, INSTALLFOLDER", {true, false, true, false, false}, FolderSource::kGiven},
  };
  for (const Case& c : cases) EXPECT_EQ(vel::setup::ChooseInstallFolder(c.facts), c.source) << c.name;
}

// A later installed release is judged first: with ALLUSERS empty, which alone gives kPerUser, the
// answer is still kLaterInstalled. After that, ALLUSERS must be exactly "1" or "2" ("11" is
// refused, so a match on the first character won't do), and MSIINSTALLPERUSER=1 refuses the
// request even then.
TEST(SetupRules, ADowngradeAndARequestForOneUserAreRefused) {
  struct Case {
    bool later;
    const wchar_t* all_users;
    const wchar_t* per_user;
    InstallVerdict verdict;
  };
  const Case cases[] = {
      {false, L"1", L"", InstallVerdict::kProceed},
      {false, L"2", L"", InstallVerdict::kProceed},
      {false, L"", L"", InstallVerdict::kPerUser},
      {false, L"2", L"1", InstallVerdict::kPerUser},
      {false, L"1", L"1", InstallVerdict::kPerUser},
      {false, L"0", L"", InstallVerdict::kPerUser},
      {false, L"11", L"", InstallVerdict::kPerUser},
      {true, L"1", L"", InstallVerdict::kLaterInstalled},
      {true, L"", L"", InstallVerdict::kLaterInstalled},
  };
  for (const Case& c : cases) {
    vel::setup::InstallRequest request;
    request.later_installed = c.later;
    request.all_users = c.all_users;
    request.per_user = c.per_user;
    EXPECT_EQ(vel::setup::JudgeInstallRequest(request), c.verdict)
        << c.later << " ALLUSERS=" << Narrow(c.all_users) << " MSIINSTALLPERUSER=" << Narrow(c.per_user);
  }
}

// Sizes round up: 1025 bytes take 2 kilobytes, and 2500000 / 1024 = 2441.4 becomes 2442. The last
// row would round up to 0x100000000, one more than 32 bits hold, and must stop at 0xFFFFFFFF
// instead of wrapping to 0. Its ull suffix keeps the multiplication itself in 64 bits.
TEST(SetupRules, TheInstalledSizeCountsAPartKilobyteWhole) {
  const std::pair<std::uint64_t, std::uint32_t> cases[] = {
      {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {2500000, 2442}, {0xFFFFFFFFull * 1024 + 1, 0xFFFFFFFFu}};
  for (const auto& [bytes, kilobytes] : cases) EXPECT_EQ(vel::setup::SizeInKilobytes(bytes), kilobytes) << bytes;
}

TEST(SetupRules, TheLogFolderIsMadeKeptCorrectedOrRefused) {
  constexpr std::uint32_t kFolder = vel::log::kAttributeDirectory;
  // Carries the directory bit as well, so a decision that looked at that bit alone would take a
  // link for a plain folder.
  constexpr std::uint32_t kLink = vel::log::kAttributeDirectory | vel::log::kAttributeReparsePoint;
  struct Case {
    const char* name;
    vel::setup::LogFolderFacts facts;  // exists, attributes, owner, access list, protected
    LogFolderStep step;
  };
  // What stands in the folder's place is judged before its security. A file or a link is refused
  // even with owner, access list and protection all right, because correcting it would change
  // something other than the log folder. Only a real folder gets as far as kKeep, which needs all
  // three facts, or kCorrect, when one or more is missing. Further attribute bits, as in kFolder |
  // 0x20, make no difference.
  const Case cases[] = {
      {"absent", {false, vel::log::kInvalidAttributes, false, false, false}, LogFolderStep::kCreate},
      {"right", {true, kFolder, true, true, true}, LogFolderStep::kKeep},
      {"another owner", {true, kFolder, false, true, true}, LogFolderStep::kCorrect},
      {"another access list", {true, kFolder, true, false, true}, LogFolderStep::kCorrect},
      {"inheriting", {true, kFolder, true, true, false}, LogFolderStep::kCorrect},
      {"made plain by anyone", {true, kFolder | 0x20, false, false, false}, LogFolderStep::kCorrect},
      {"a file", {true, 0x20, true, true, true}, LogFolderStep::kRefuse},
      {"a junction or mount point", {true, kLink, true, true, true}, LogFolderStep::kRefuse},
      {"a symbolic link to a file", {true, vel::log::kAttributeReparsePoint, false, false, false},
       LogFolderStep::kRefuse},
      {"not examinable", {true, vel::log::kInvalidAttributes, false, false, false}, LogFolderStep::kRefuse},
  };
  for (const Case& c : cases) EXPECT_EQ(vel::setup::DecideLogFolder(c.facts), c.step) << c.name;
}

// A security descriptor from its text form, freed at the end.
class Descriptor {
 public:
  // The call's result isn't checked here. A text that can't be converted shows as a null get(),
  // which the tests assert against before they compare.
  explicit Descriptor(const wchar_t* sddl) {
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_, nullptr);
  }
  // The conversion allocates the descriptor for its caller, who must release it with LocalFree; a
  // null pointer is harmless there.
  ~Descriptor() { ::LocalFree(descriptor_); }
  // A copy would hold the same pointer and free it a second time.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // Still owned by this object, so the pointer mustn't outlive it.
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

TEST(SetupRules, OnlyTheLogFoldersOwnerAndAccessListEntryForEntryMatch) {
  const Descriptor wanted(vel::log::kLogFolderSddl);
  ASSERT_NE(wanted.get(), nullptr);
  const std::wstring sddl = vel::log::kLogFolderSddl;
  // Swaps the first match of a part of the log folder's text for another. When kLogFolderSddl no
  // longer contains that part, it records a failure and returns the text unchanged, since replace
  // at npos would throw. The parts below must therefore follow the spelling of that constant.
  auto with = [&](const std::wstring& from, const std::wstring& to) {
    std::wstring text = sddl;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::wstring::npos) << Narrow(from);
    return at == std::wstring::npos ? text : text.replace(at, from.size(), to);
  };
  struct Case {
    const char* name;
    std::wstring sddl;
    bool same;
  };
  // Order counts as well as content: the same entries with two swapped don't match. The row with
  // an entry more appends to the end of the whole text, which works only while the access list is
  // the last part of kLogFolderSddl.
  const Case cases[] = {
      {"itself", sddl, true},
      {"another group", with(L"G:SY", L"G:BU"), true},  // the group is set, not judged
      {"another owner", with(L"O:BA", L"O:BU"), false},
      {"not protected", with(L"D:P", L"D:"), false},
      {"users may delete", with(L"0x1200AB", L"0x1301BF"), false},
      {"an entry more", sddl + L"(A;;FA;;;WD)", false},
      {"an entry less", with(L"(A;OIIO;0x12019F;;;OW)", L""), false},
      {"two entries swapped", with(L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", L"(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"), false},
      {"no access list", with(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200AB;;;BU)(A;OIIO;0x12019F;;;BU)"
                              L"(A;OIIO;0x12019F;;;OW)",
                              L""),
       false},
  };
  for (const Case& c : cases) {
    const Descriptor found(c.sddl.c_str());
    ASSERT_NE(found.get(), nullptr) << c.name;
    EXPECT_EQ(vel::setup::SameOwnerAndAccess(found.get(), wanted.get()), c.same) << c.name;
  }
}

TEST(SetupRules, PreparingTheLogFolderMakesItCorrectsItAndRefusesAFile) {
  TempDir temp;
  const std::wstring folder = temp.path() + L"\\crvLog";
  const auto made = vel::setup::PrepareLogFolder(folder.c_str());
  EXPECT_EQ(made.step, LogFolderStep::kCreate);
  EXPECT_EQ(made.error, static_cast<DWORD>(ERROR_SUCCESS));
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit among them, so it has to be ruled
  // out before that bit means anything.
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  // Once more: kept where the file system keeps the access list, corrected
  // (with success) under Wine, which reports another.
  const auto again = vel::setup::PrepareLogFolder(folder.c_str());
  EXPECT_TRUE(again.step == LogFolderStep::kKeep || again.step == LogFolderStep::kCorrect);
  EXPECT_EQ(again.error, static_cast<DWORD>(ERROR_SUCCESS));
  // A folder made plain, with a log in it: corrected, the log kept.
  const std::wstring plain = temp.path() + L"\\plain";
  ASSERT_TRUE(::CreateDirectoryW(plain.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(plain + L"\\VELSERVICE.log", "a log"));
  // The correction has to work on the folder in place. Deleting and remaking it would give the
  // same step and error but lose the log, which the read below would show.
  const auto corrected = vel::setup::PrepareLogFolder(plain.c_str());
  EXPECT_EQ(corrected.step, LogFolderStep::kCorrect);
  EXPECT_EQ(corrected.error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(ReadFileBytes(plain + L"\\VELSERVICE.log").value_or(""), "a log");
  // A file in its place: refused, left as it is.
  const std::wstring file = temp.path() + L"\\file";
  ASSERT_TRUE(WriteFileBytes(file, "not a folder"));
  EXPECT_EQ(vel::setup::PrepareLogFolder(file.c_str()).step, LogFolderStep::kRefuse);
  EXPECT_EQ(ReadFileBytes(file).value_or(""), "not a folder");
  // Nowhere to make it: the system's error.
  const auto nowhere = vel::setup::PrepareLogFolder((temp.path() + L"\\missing\\crvLog").c_str());
  // The step names what was attempted, not what succeeded, so a failed creation still reports
  // kCreate and callers must look at error too. The missing parent isn't made on the way.
  EXPECT_EQ(nowhere.step, LogFolderStep::kCreate);
  EXPECT_EQ(nowhere.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace vel::test
