// The rules of action execution as decision functions: media buttons, fixed
// libraries, press codes, library names and install folders, the loader's
// plan, and the initialisation table.
#include <string>
#include <vector>

#include "action_test.h"
#include "actions/action_rules.h"
#include "actions/init_table.h"

namespace vel::test {
namespace {

using actions::FixedLibrary;
using actions::InstalledPath;
using actions::LibraryName;
using actions::LoadStep;

// The sweep collects each id below 100000 that the rule accepts, so an extra id fails the test
// just as a missing one does.
TEST(ActionRules, MediaButtonActionsAreExactlyTheSix) {
  std::vector<DWORD> media;
  for (DWORD id = 0; id < 100000; ++id) {
    if (actions::IsMediaButtonAction(id)) media.push_back(id);
  }
  // Ids are pushed in ascending order, so the expected list has to be ascending too.
  EXPECT_EQ(media, (std::vector<DWORD>{8420, 8421, 8422, 8424, 8513, 8514}));
  // 8423 lies in the gap between 8422 and 8424, so a plain range check from 8420 to 8424 would
  // fail here. 0xFFFFFFFF lies beyond the sweep and needs its own check.
  EXPECT_FALSE(actions::IsMediaButtonAction(8423));
  EXPECT_FALSE(actions::IsMediaButtonAction(0xFFFFFFFF));
}

// Each id is paired with its library's name, so the comparison catches a wrong library as well as
// a wrong set of ids. Ids that answer kNone are left out of the list.
TEST(ActionRules, FixedLibrariesBelongToSixActions) {
  std::vector<std::pair<DWORD, std::string>> fixed;
  for (DWORD id = 0; id < 100000; ++id) {
    const FixedLibrary library = actions::LibraryOverrideFor(id);
    if (library != FixedLibrary::kNone) fixed.emplace_back(id, actions::FixedLibraryName(library));
  }
  const std::vector<std::pair<DWORD, std::string>> expected = {
      {1000, "HotOps.dll"}, {1001, "HotOps.dll"}, {1002, "HotOps.dll"},
      {8550, "RimOps.dll"}, {8596, "RimOps.dll"}, {8617, "RimOps.dll"},
  };
  EXPECT_EQ(fixed, expected);
  // EXPECT_STREQ tells a null pointer from an empty string, so kNone must give a real, empty
  // string.
  EXPECT_STREQ(actions::FixedLibraryName(FixedLibrary::kNone), "");
}

// Only the low 16 bits decide, and they are compared as a whole. 0x10001 has the low word 1 and
// does not follow the alias, while 0x0101 has the low word 257 and does, although its low byte is
// 1.
TEST(ActionRules, PressCodesOneAndThreeKeepTheOwnRecord) {
  struct Case {
    DWORD flags;
    bool follows;
  };
  const Case cases[] = {
      {0, true},           {1, false},          {2, true},           {3, false},         {4, true},
      {22, true},          {0x10001, false},    {0xFFFF0003, false}, {0x10002, true},    {0x00010000, true},
      {0xFFFFFFFF, true},  {0x0101, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(actions::PressFollowsAlias(c.flags), c.follows) << std::hex << "flags 0x" << c.flags;
  }
  // The same value 22 stands in the table above as a code that follows the alias; if the constant
  // changes, that row has to be looked at again.
  EXPECT_EQ(actions::kAliasShiftFlags, 22u);
}

// A bare name has no separator and no colon, and is more than dots and spaces. A full path starts
// with a drive letter, a colon and a separator, or with two separators; either slash will do.
// Names in between, such as "sub\x.dll" or "C:x.dll", are refused because what they open would
// depend on a current folder. Dots inside a full path do not change its kind.
TEST(ActionRules, LibraryNamesAreBareFullOrRefused) {
  struct Case {
    const wchar_t* name;
    LibraryName kind;
  };
  const Case cases[] = {
      {L"HotOps.dll", LibraryName::kBare},
      {L"KeyPush.dll", LibraryName::kBare},
      {L"hidops", LibraryName::kBare},
      {L"a..b.dll", LibraryName::kBare},
      {L".hidden.dll", LibraryName::kBare},
      {L"C:\\Program Files\\Vel\\RimOps.dll", LibraryName::kFullPath},
      {L"c:/Vel/RimOps.dll", LibraryName::kFullPath},
      {L"C:\\Vel\\..\\RimOps.dll", LibraryName::kFullPath},
      {L"\\\\server\\share\\RimOps.dll", LibraryName::kFullPath},
      {L"\\\\?\\C:\\Vel\\RimOps.dll", LibraryName::kFullPath},
      {L"//server/share/RimOps.dll", LibraryName::kFullPath},
      {L"", LibraryName::kRefused},
      {L"sub\\x.dll", LibraryName::kRefused},
      {L"sub/x.dll", LibraryName::kRefused},
      {L"..\\x.dll", LibraryName::kRefused},
      {L".\\x.dll", LibraryName::kRefused},
      {L"\\x.dll", LibraryName::kRefused},
      {L"/x.dll", LibraryName::kRefused},
      {L"C:x.dll", LibraryName::kRefused},
      {L"C:", LibraryName::kRefused},
      {L"x.dll:stream", LibraryName::kRefused},
      {L".", LibraryName::kRefused},
      {L"..", LibraryName::kRefused},
      {L"...", LibraryName::kRefused},
      {L".. ", LibraryName::kRefused},
      {L"1:\\x.dll", LibraryName::kRefused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(actions::ClassifyLibraryName(c.name), c.kind) << Narrow(c.name);
    // The same rule over the other UTF-16 character type.
    const std::u16string native(c.name, c.name + wcslen(c.name));
    EXPECT_EQ(actions::ClassifyLibraryName(native.c_str()), c.kind) << Narrow(c.name);
  }
  // The cast gives the null pointer a character type, which a plain nullptr does not have. Null is
  // answered like the empty name.
  EXPECT_EQ(actions::ClassifyLibraryName(static_cast<const wchar_t*>(nullptr)), LibraryName::kRefused);
}

// Usable means a drive letter, colon and separator, or a share with both server and share name
// present: "\\server\" lacks the share and "\\\share" the server. "\Vel" and "C:Vel" are refused
// since they depend on the current drive or the current folder of a drive.
TEST(ActionRules, InstallFolderMustBeAbsolute) {
  struct Case {
    const wchar_t* folder;
    bool usable;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Corvane\\Vel", true},
      {L"d:\\Vel", true},
      {L"C:\\", true},
      {L"C:/Vel", true},
      {L"C:\\Vel\\", true},
      {L"\\\\server\\share", true},
      {L"\\\\server\\share\\Vel", true},
      {L"//server/share/Vel", true},
      {L"\\\\?\\C:\\Vel", true},
      {L"", false},
      {L"Vel", false},
      {L"Program Files\\Vel", false},
      {L".\\Vel", false},
      {L"..\\Vel", false},
      {L"\\Vel", false},
      {L"/Vel", false},
      {L"C:", false},
      {L"C:Vel", false},
      {L"\\\\", false},
      {L"\\\\server", false},
      {L"\\\\server\\", false},
      {L"\\\\\\share", false},
      {L"1:\\Vel", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(actions::IsUsableInstallFolder(c.folder), c.usable) << Narrow(c.folder);
  }
  EXPECT_FALSE(actions::IsUsableInstallFolder(static_cast<const wchar_t*>(nullptr)));
}

// Unlike ClassifyLibraryName, this rule accepts subfolders, so "sub\x.dll" passes here and is
// refused there. A climbing part is refused wherever it stands and is not resolved first:
// "sub/../x.dll" would end up inside the folder and still fails. Parts such as "..." and ".. "
// count as climbing, "..x" does not, and a single "." is allowed.
TEST(ActionRules, RecordNamesStayInsideTheInstallFolder) {
  struct Case {
    const wchar_t* name;
    bool inside;
  };
  const Case cases[] = {
      {L"RimOps.dll", true},
      {L"sub\\x.dll", true},
      {L"sub/x.dll", true},
      {L"a\\b\\c\\x.dll", true},
      {L".\\x.dll", true},
      {L"a..b.dll", true},
      {L"sub\\..x\\y.dll", true},
      {L"..\\x.dll", false},
      {L"../x.dll", false},
      {L"sub\\..\\..\\x.dll", false},
      {L"sub\\..", false},
      {L"..", false},
      {L"sub\\...\\x.dll", false},
      {L"sub\\.. \\x.dll", false},
      {L"sub/../x.dll", false},
      {L"\\x.dll", false},
      {L"/x.dll", false},
      {L"\\\\server\\share\\x.dll", false},
      {L"\\\\?\\C:\\x.dll", false},
      {L"//server/x.dll", false},
      {L"C:\\x.dll", false},
      {L"C:x.dll", false},
      {L"c:", false},
      {L"1:x.dll", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(actions::IsNameInsideInstallFolder(c.name), c.inside) << Narrow(c.name);
  }
}

TEST(ActionRules, InstalledPathIsFolderBackslashNameOrNothing) {
  struct Case {
    const char* what;
    std::wstring folder;
    std::wstring name;
    InstalledPath verdict;
    std::wstring path;
  };
  // Together with the joining backslash the two long parts make 129 + 1 + 129 = 259 characters,
  // which with the terminator fill MAX_PATH (260) exactly. One more character in the name tips the
  // result to kTooLong.
  const std::wstring long_folder = L"C:\\" + std::wstring(126, L'f');  // 129 characters
  const std::wstring long_name = std::wstring(125, L'n') + L".dll";   // 129 characters
  const Case cases[] = {
      {"plain", L"C:\\Vel", L"RimOps.dll", InstalledPath::kOk, L"C:\\Vel\\RimOps.dll"},
      {"folder kept as stored", L"C:\\Vel\\", L"RimOps.dll", InstalledPath::kOk, L"C:\\Vel\\\\RimOps.dll"},
      {"subfolder, slashes of the name made backslashes", L"C:/Vel", L"sub/x.dll", InstalledPath::kOk,
       L"C:/Vel\\sub\\x.dll"},
      {"UNC share", L"\\\\srv\\share", L"x.dll", InstalledPath::kOk, L"\\\\srv\\share\\x.dll"},
      {"259 characters fit", long_folder, long_name, InstalledPath::kOk, long_folder + L"\\" + long_name},
      {"260 do not", long_folder, long_name + L"x", InstalledPath::kTooLong, L""},
      {"no folder", L"", L"RimOps.dll", InstalledPath::kNoInstallFolder, L""},
      {"rooted on the current drive", L"\\Vel", L"RimOps.dll", InstalledPath::kNoInstallFolder, L""},
      {"relative folder", L"Vel", L"RimOps.dll", InstalledPath::kNoInstallFolder, L""},
      {"climbing name", L"C:\\Vel", L"..\\RimOps.dll", InstalledPath::kNameRefused, L""},
      {"absolute name", L"C:\\Vel", L"D:\\RimOps.dll", InstalledPath::kNameRefused, L""},
  };
  for (const Case& c : cases) {
    wchar_t out[MAX_PATH + 8];
    // The fill leaves no terminator in the buffer, so the function has to write one itself, for
    // refusals as well, before the result can be read as a string.
    std::fill(std::begin(out), std::end(out), static_cast<wchar_t>(0xBDBD));
    // The capacity passed is MAX_PATH although the array is 8 characters longer; the loop below
    // checks that this tail keeps its fill.
    EXPECT_EQ(actions::ComposeInstalledLibraryPath(c.folder.c_str(), c.name.c_str(), out, MAX_PATH), c.verdict)
        << c.what;
    EXPECT_EQ(std::wstring(out), c.path) << c.what;
    for (size_t i = MAX_PATH; i < MAX_PATH + 8; ++i) EXPECT_EQ(out[i], static_cast<wchar_t>(0xBDBD)) << c.what;
  }
}

// With flags_known the plan is a single search step whose kind depends on the name. Without it, a
// bare name is tried in the program folder first and the system folder second, and a full path
// takes one step of its own. A refused name gives an empty plan either way.
TEST(ActionRules, LoaderPlanIsTheSafeSearchOrItsOrderByHand) {
  struct Case {
    const char* what;
    LibraryName kind;
    bool flags_known;
    std::vector<LoadStep> steps;
  };
  const Case cases[] = {
      {"bare, safe search", LibraryName::kBare, true, {LoadStep::kSearchDefaultDirs}},
      {"bare, by hand", LibraryName::kBare, false, {LoadStep::kProgramFolder, LoadStep::kSystemFolder}},
      {"full path, safe search", LibraryName::kFullPath, true, {LoadStep::kSearchOwnFolderAndDefaults}},
      {"full path, by hand", LibraryName::kFullPath, false, {LoadStep::kAlteredSearchPath}},
      {"refused", LibraryName::kRefused, true, {}},
      {"refused, by hand", LibraryName::kRefused, false, {}},
  };
  for (const Case& c : cases) {
    const actions::LoadPlan plan = actions::SafeLoadPlan(c.kind, c.flags_known);
    // Only the first count entries of the plan are compared, in order, so swapping the two folders
    // would fail.
    EXPECT_EQ(std::vector<LoadStep>(plan.steps, plan.steps + plan.count), c.steps) << c.what;
  }
}

// Only a dot in the last part of the path counts as an extension: "C:\Vel.1\Ops" still gets
// ".dll". A trailing dot prevents the appending and is dropped itself, however many there are.
TEST(ActionRules, TheLoaderAppendsDllToANameWithoutExtension) {
  struct Case {
    const wchar_t* name;
    const wchar_t* opens;
  };
  const Case cases[] = {
      {L"MinimalOps", L"MinimalOps.dll"},
      {L"MinimalOps.dll", L"MinimalOps.dll"},
      {L"RIMOPS.DLL", L"RIMOPS.DLL"},
      {L"Ops.bin", L"Ops.bin"},
      {L"C:\\Vel\\Ops", L"C:\\Vel\\Ops.dll"},
      {L"C:\\Vel.1\\Ops", L"C:\\Vel.1\\Ops.dll"},
      {L"C:/Vel.1/Ops", L"C:/Vel.1/Ops.dll"},
      {L"sub\\Ops.x", L"sub\\Ops.x"},
      {L"Ops.", L"Ops"},
      {L"Ops..", L"Ops"},
      {L"Ops.dll.", L"Ops.dll"},
      {L"C:\\Vel\\Ops.", L"C:\\Vel\\Ops"},
      {L"", L".dll"},
  };
  for (const Case& c : cases) {
    const std::wstring name = c.name;
    const actions::LoadedFile file = actions::LoadedFileOf(c.name);
    // The opened name is rebuilt from the two fields of the answer. "Ops." keeps 3 characters and
    // appends nothing, giving "Ops"; the empty name keeps 0 and appends, giving ".dll".
    const std::wstring opens = name.substr(0, file.kept) + (file.dll_appended ? L".dll" : L"");
    EXPECT_EQ(Narrow(opens), Narrow(c.opens)) << Narrow(name);
  }
  EXPECT_EQ(actions::LoadedFileOf(static_cast<const wchar_t*>(nullptr)).kept, 0u);
}

// The path is cut before its last separator, so a program in the root of a drive gives "C:"
// without a backslash.
TEST(ActionRules, FolderOfAProgramPath) {
  wchar_t out[MAX_PATH];
  EXPECT_TRUE(actions::FolderOf(L"C:\\Vel\\VelTray.exe", out, MAX_PATH));
  EXPECT_STREQ(out, L"C:\\Vel");
  EXPECT_TRUE(actions::FolderOf(L"C:\\VelTray.exe", out, MAX_PATH));
  EXPECT_STREQ(out, L"C:");
  EXPECT_FALSE(actions::FolderOf(L"VelTray.exe", out, MAX_PATH));
  // The buffer still held "C:" from the call before, so a failed call has to empty it.
  EXPECT_STREQ(out, L"");
  // "C:\Vel" has 6 characters and needs 7 with its terminator, so a capacity of 6 is one short.
  EXPECT_FALSE(actions::FolderOf(L"C:\\Vel\\x.exe", out, 6));
}

TEST(InitTable, RowsAreTheDocumentedOnesInOrder) {
  const auto rows = DocumentedInitRows();
  // Both counts are asserted before the loop, which uses one index for both tables; with unequal
  // lengths it would read past the shorter one.
  ASSERT_EQ(rows.size(), 87u);
  ASSERT_EQ(actions::kInitRowCount, 87u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(actions::kInitTable[i].action_id, rows[i].id) << "row " << i + 1;
    // The comparison is case-sensitive, so the table must keep the spelling of the documented
    // rows, including the lower-case "hidops.dll".
    EXPECT_EQ(std::string(actions::kInitTable[i].library), rows[i].library) << "row " << i + 1;
    EXPECT_EQ(actions::ClassifyLibraryName(actions::kInitTable[i].library), LibraryName::kBare) << "row " << i + 1;
  }
  // Points the order must keep.
  EXPECT_EQ(actions::kInitTable[79].action_id, 8600u);
  // Action 8600 stands in two neighbouring rows, so removing duplicates from the table would break
  // the order and the count.
  EXPECT_EQ(actions::kInitTable[80].action_id, 8600u);
  // The runs before this row have 1 + 20 + 23 + 37 + 3 = 84 rows, which puts the single CRVOPS.DLL
  // row at index 84.
  EXPECT_STREQ(actions::kInitTable[84].library, "CRVOPS.DLL");
  // RIMOPS.DLL comes back after CRVOPS.DLL for the last two rows; merging them into its earlier
  // run would change the order.
  EXPECT_STREQ(actions::kInitTable[86].library, "RIMOPS.DLL");
  EXPECT_EQ(actions::kInitTable[86].action_id, 8603u);
}

} // namespace
} // namespace vel::test
