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
      {L"\\??\\C:\\Vel\\RimOps.dll", LibraryName::kFullPath},
      {L"\\?x.dll", LibraryName::kRefused},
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
  EXPECT_EQ(actions::ClassifyLibraryName(static_cast<const wchar_t*>(nullptr)), LibraryName::kRefused);
}

TEST(ActionRules, AStateLoadsABareNameOrAFullPathInsideTheInstallFolder) {
  using actions::StateLibrary;
  struct Case {
    const wchar_t* folder;
    const wchar_t* name;
    StateLibrary verdict;
    const wchar_t* loaded;
  };
  const wchar_t* const kVel = L"C:\\Vel";
  const Case cases[] = {
      {kVel, L"State.dll", StateLibrary::kBare, L"State.dll"},
      {L"", L"State.dll", StateLibrary::kBare, L"State.dll"},
      {kVel, L"C:\\Vel\\State.dll", StateLibrary::kInside, L"C:\\Vel\\State.dll"},
      {kVel, L"c:/vel/sub/State.dll", StateLibrary::kInside, L"c:\\vel\\sub\\State.dll"},
      {kVel, L"\\\\?\\C:\\Vel\\State.dll", StateLibrary::kInside, L"C:\\Vel\\State.dll"},
      {kVel, L"C:\\Vel\\x\\..\\State.dll", StateLibrary::kInside, L"C:\\Vel\\State.dll"},
      {kVel, L"C:\\State.dll", StateLibrary::kOutside, L""},
      {kVel, L"C:\\Vel2\\State.dll", StateLibrary::kOutside, L""},
      {kVel, L"C:/Vel/../State.dll", StateLibrary::kOutside, L""},
      {kVel, L"\\\\.\\C:\\Windows\\State.dll", StateLibrary::kOutside, L""},
      {kVel, L"\\??\\C:\\Vel\\State.dll", StateLibrary::kInside, L"C:\\Vel\\State.dll"},
      {kVel, L"\\??\\D:\\Vel\\State.dll", StateLibrary::kOutside, L""},
      {kVel, L"\\\\server\\share\\State.dll", StateLibrary::kOutside, L""},
      {L"", L"C:\\Vel\\State.dll", StateLibrary::kNoInstallFolder, L""},
      {L"Vel", L"C:\\Vel\\State.dll", StateLibrary::kNoInstallFolder, L""},
      {kVel, L"sub\\State.dll", StateLibrary::kRefused, L""},
      {kVel, L"..\\State.dll", StateLibrary::kRefused, L""},
      {kVel, L"\\State.dll", StateLibrary::kRefused, L""},
      {kVel, L"C:State.dll", StateLibrary::kRefused, L""},
      {kVel, L"", StateLibrary::kRefused, L""},
      {kVel, L"C:\\Vel\\...\\State.dll", StateLibrary::kRefused, L""},
      {kVel, L"C:\\Vel\\State.dll:stream", StateLibrary::kRefused, L""},
  };
  for (const Case& c : cases) {
    wchar_t out[MAX_PATH];
    EXPECT_EQ(actions::StateLibraryPath(c.folder, c.name, out, MAX_PATH), c.verdict) << Narrow(c.name);
    EXPECT_EQ(std::wstring(out), c.loaded) << Narrow(c.name);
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
