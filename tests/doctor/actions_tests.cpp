// The doctor's checks of the action databases: which keys are actions, which
// file a press loads, and the faults of the actions' libraries and aliases.
#include <map>
#include <string>

#include "doctor/actions.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// Tests first PressLibraryFor, which turns an ID, a record's library name and the install folder
// into the file a press loads, and then CheckActions, which judges whole databases. The
// CheckActions tests hand over DatabaseFacts made in memory and a FileAt callback that answers for
// each path in place of the disk. StateRule supplies what a state would load, so that one record
// can be judged for a press and for a state separately. The findings are compared by verdict,
// words, mend and number of problems.
TEST(DoctorRules, APressLoadsTheFixedOrTheRecordsLibraryFromTheInstallFolder) {
  struct Case {
    std::uint32_t id;
    const wchar_t* record;
    const wchar_t* folder;
    const wchar_t* name;
    // True when the dispatcher's own library takes the place of the one in the record.
    bool fixed;
    // True for a name that could lead out of the folder; name still holds the record's text, and
    // path stays empty.
    bool refused;
    const wchar_t* path;
  };
  // 8420 loads RimOps.dll although its record says Other.dll, while 8423 keeps its record's
  // library. A slash is kept in the name but becomes a backslash in the path. An empty path does
  // not by itself mean a refusal: an install folder without a drive ("Vel") and an empty record
  // both give no path with refused false.
  const Case cases[] = {
      {8600, L"RIMOPS.DLL", L"C:\\Vel", L"RIMOPS.DLL", false, false, L"C:\\Vel\\RIMOPS.DLL"},
      {8420, L"Other.dll", L"C:\\Vel", L"RimOps.dll", true, false, L"C:\\Vel\\RimOps.dll"},
      {8423, L"Other.dll", L"C:\\Vel", L"Other.dll", false, false, L"C:\\Vel\\Other.dll"},
      {1001, L"", L"C:\\Vel", L"HotOps.dll", true, false, L"C:\\Vel\\HotOps.dll"},
      {8596, L"x.dll", L"C:\\Vel", L"RimOps.dll", true, false, L"C:\\Vel\\RimOps.dll"},
      {7, L"sub/My.dll", L"C:\\Vel", L"sub/My.dll", false, false, L"C:\\Vel\\sub\\My.dll"},
      {7, L"..\\My.dll", L"C:\\Vel", L"..\\My.dll", false, true, L""},
      {7, L"C:\\My.dll", L"C:\\Vel", L"C:\\My.dll", false, true, L""},
      {7, L"\\My.dll", L"C:\\Vel", L"\\My.dll", false, true, L""},
      {7, L"My.dll", L"Vel", L"My.dll", false, false, L""},
      {7, L"", L"C:\\Vel", L"", false, false, L""},
  };
  for (const Case& c : cases) {
    const PressLibrary press = PressLibraryFor(c.id, c.record, c.folder);
    const std::string name = std::to_string(c.id) + " " + Narrow(c.record);
    EXPECT_EQ(Narrow(press.name), Narrow(c.name)) << name;
    EXPECT_EQ(press.fixed, c.fixed) << name;
    EXPECT_EQ(press.refused, c.refused) << name;
    EXPECT_EQ(Narrow(press.path), Narrow(c.path)) << name;
  }
  EXPECT_TRUE(PressLibraryFor(7, std::wstring(250, L'a') + L".dll", L"C:\\Vel").too_long);
}

// An alias of 0 means that the action has none; the tests that leave it out expect no finding
// about an alias.
ActionFacts Action(std::uint32_t id, const std::wstring& library, std::uint32_t alias = 0) {
  ActionFacts action;
  action.key = std::to_wstring(id);
  action.is_id = true;
  action.id = id;
  action.library = library;
  action.alias = alias;
  return action;
}

TEST(DoctorRules, ActionsAreToldByTheirLibrarysFaultOncePerDatabase) {
  // A path that is not a key here counts as missing, which is how Gone.dll comes to be missing.
  // NoInit.dll exists but exports just one of the two entry points an action library needs.
  std::map<std::wstring, LibraryFile> files = {
      {L"C:\\Vel\\Good.dll", Usable(L"C:\\Vel\\Good.dll")},
      {L"C:\\Vel\\NoInit.dll", Usable(L"C:\\Vel\\NoInit.dll", {"crvDoAction"})},
      {L"C:\\Vel\\RimOps.dll", Usable(L"C:\\Vel\\RimOps.dll")},
  };
  // Keeps each path the check asks about, so that the last part of the test can show that it asked
  // for none.
  std::vector<std::wstring> asked;
  // A LibraryFile with nothing but its path set stands for a file that is not there.
  const FileAt file_at = [&](const std::wstring& path) {
    asked.push_back(path);
    auto it = files.find(path);
    if (it != files.end()) return it->second;
    LibraryFile missing;
    missing.path = path;
    return missing;
  };
  DatabaseFacts global;
  global.present = true;
  // Actions 1 to 3 share one missing file and must become a single finding that lists them. The
  // others have one trait each: a missing export, an unknown alias, a refused name, an empty name,
  // and an ID whose library the dispatcher supplies.
  global.actions = {Action(1, L"Gone.dll"),   Action(2, L"Gone.dll"),    Action(3, L"Gone.dll"),
                    Action(4, L"NoInit.dll"), Action(5, L"Good.dll", 9), Action(6, L"..\\Good.dll"),
                    Action(7, L""),           Action(8420, L"")};
  // This key is not marked as an ID, so it gets a note of its own and is left out of the count:
  // the vector holds nine entries, but the summary speaks of 8 actions.
  ActionFacts odd;
  odd.key = L"0042";
  global.actions.push_back(odd);
  DatabaseFacts local;
  local.local = true;
  local.present = true;
  // Action 1 repeats a fault of the Global database, which has to be told again for the Local one,
  // since each record is mended in its own database.
  local.actions = {Action(1, L"Gone.dll"), Action(5, L"Good.dll", 4)};

  const Findings found = CheckActions(global, local, GoodInstall(), file_at, StateRule(L"C:\\Vel"));
  const std::string shown = Show(found);
  EXPECT_TRUE(
      HasFinding(found, "actions", Verdict::kProblem,
                 L"3 actions (1, 2, 3) of the Global action database load C:\\Vel\\Gone.dll, which is missing."))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem,
                         L"Action 1 of the Local action database loads C:\\Vel\\Gone.dll, which is missing."))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem,
                         L"Action 4 of the Global action database loads "
                         L"C:\\Vel\\NoInit.dll, which does not export "
                         L"crvInitAction"))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem,
                         L"Action 5 of the Global action database has the "
                         L"alias 9, which is in neither database"))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem,
                         L"names the library \"..\\Good.dll\", which would leave the install folder (a drive, a "
                         L"leading \\ or a ..): a press and a state of it are refused and load nothing."))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem,
                         L"Action 7 of the Global action database names no action library"))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kNote, L"The key \"0042\"")) << shown;
  // The six are 1, 2, 3, 4, 6 and 7. Action 5 has a wrong alias but a usable library, so it is not
  // among them.
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kNote,
                         L"The Global action database holds 8 actions; 6 of them have no usable library (above)"))
      << shown;
  // 8420 is a media button: it names no library of its own and needs none.
  EXPECT_FALSE(shown.find("Action 8420") != std::string::npos) << shown;
  // Four problems concern Global libraries (Gone.dll, NoInit.dll, the refused name, the empty
  // name), one is the alias 9, and one is Gone.dll in the Local database. The odd key and the
  // summary are notes and do not count.
  EXPECT_EQ(CountProblems(found), 6u) << shown;
  // The alias of Local action 5 (4) exists in the Global database: no problem there.
  EXPECT_FALSE(shown.find("alias 4") != std::string::npos) << shown;

  // Without a usable install folder nothing is looked at; the databases are still counted.
  asked.clear();
  // The install facts are good but for the folder's status, so that alone must stop the check of
  // the libraries.
  InstallFacts none = GoodInstall();
  none.folder_status = 2;
  const Findings unchecked = CheckActions(global, local, none, file_at, StateRule(L"C:\\Vel"));
  // The list was emptied after the first run, and file_at adds to it on every call, so an empty
  // list proves that no file was asked about.
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(HasFinding(unchecked, "actions", Verdict::kNote,
                         L"The Global action database holds 8 actions; their "
                         L"libraries are not checked"))
      << Show(unchecked);
}

// A name a press refuses is told with what a state makes of it; a library
// in a subfolder, which a press loads and a state refuses, is told when it
// reports a state (a problem) or, as a note, when it reports none.
TEST(DoctorRules, WhatAStateMakesOfARecordsLibraryIsTold) {
  // Whether a library reports a state is told by its export of crvGetActionState: both copies of
  // State.dll have it, Plain.dll does not.
  const std::map<std::wstring, LibraryFile> files = {
      {L"C:\\Vel\\sub\\State.dll",
       Usable(L"C:\\Vel\\sub\\State.dll", {"crvDoAction", "crvInitAction", "crvGetActionState"})},
      {L"C:\\Vel\\sub\\Plain.dll", Usable(L"C:\\Vel\\sub\\Plain.dll")},
      {L"C:\\Vel\\State.dll", Usable(L"C:\\Vel\\State.dll", {"crvDoAction", "crvInitAction", "crvGetActionState"})},
  };
  const FileAt file_at = [&](const std::wstring& path) {
    const auto it = files.find(path);
    if (it != files.end()) return it->second;
    LibraryFile missing;
    missing.path = path;
    return missing;
  };
  struct Case {
    const wchar_t* library;
    Verdict verdict;           // of the finding that tells it (kOk: none but the database's own)
    const wchar_t* words;
    const wchar_t* mend;       // words of its mend
    // Problems among all findings, so that a row also fails when a second problem is told beside
    // the expected one.
    std::size_t problems;
  };
  // A press and a state take different names. C:\Vel\State.dll is refused by a press but loaded by
  // a state; sub\State.dll is loaded by a press but refused by a state. The path
  // c:/vel/sub/../State.dll is resolved before it is judged, so it counts as lying in the install
  // folder, and its mend names State.dll alone. For Plain.dll the refused state costs nothing,
  // hence a note and no problem.
  const Case cases[] = {
      {L"C:\\Other\\X.dll", Verdict::kProblem,
       L"names the library \"C:\\Other\\X.dll\", which would leave the install folder (a drive, a leading \\ or a "
       L"..): a press and a state of it are refused and load nothing.",
       L"velctl action set 9 szActionDll=NAME --global", 1},
      {L"\\\\server\\share\\X.dll", Verdict::kProblem, L"a press and a state of it are refused and load nothing",
       L"szActionDll=NAME", 1},
      {L"..\\X.dll", Verdict::kProblem, L"a press and a state of it are refused and load nothing", L"szActionDll=NAME",
       1},
      {L"C:\\Vel\\State.dll", Verdict::kProblem,
       L"names the library \"C:\\Vel\\State.dll\" by its full path: a press of it is refused and loads nothing (a "
       L"press takes a name inside the install folder, never one with a drive, a leading \\ or a ..); a state loads "
       L"it, as it lies inside the install folder.",
       L"name the library by its name inside the install folder: velctl action set 9 szActionDll=State.dll --global",
       1},
      {L"c:/vel/sub/../State.dll", Verdict::kProblem, L"by its full path: a press of it is refused",
       L"szActionDll=State.dll", 1},
      {L"sub\\State.dll", Verdict::kProblem,
       L"Action 9 of the Global action database loads C:\\Vel\\sub\\State.dll from a subfolder of the install folder: "
       L"a press of it loads it, but a state (velGetActionState) is refused and loads nothing",
       L"put State.dll into the install folder itself and name it alone: velctl action set 9 szActionDll=State.dll "
       L"--global",
       1},
      {L"sub/Plain.dll", Verdict::kNote,
       L"loads C:\\Vel\\sub\\Plain.dll from a subfolder of the install folder: a press loads it; a state would be "
       L"refused",
       L"", 0},
      {L"State.dll", Verdict::kOk, L"The Global action database holds 1 action; a press of each loads", L"", 0},
  };
  for (const Case& c : cases) {
    DatabaseFacts global;
    global.present = true;
    global.actions = {Action(9, c.library)};
    DatabaseFacts local;
    // The Local database stays empty, which is no problem in itself, so the problems counted come
    // from the one Global record.
    local.local = true;
    const Findings found = CheckActions(global, local, GoodInstall(), file_at, StateRule(L"C:\\Vel"));
    const Finding* f = FindingWith(found, "actions", c.verdict, c.words);
    // The assertion ends the test when nothing was found, before the next line reads through the
    // pointer.
    ASSERT_NE(f, nullptr) << Narrow(c.library) << "\n" << Show(found);
    // An empty mend is found in any text, so the rows with L"" ask nothing of it.
    EXPECT_NE(f->mend.find(c.mend), std::wstring::npos) << Narrow(c.library) << ": " << Narrow(f->mend);
    EXPECT_EQ(CountProblems(found), c.problems) << Narrow(c.library) << "\n" << Show(found);
  }
}

// The entry points a press and a state call of a record's library are
// judged by the convention their code shows: crvDoAction of every library a
// press loads, crvGetActionState of one a state loads by the same name.
// Entry points the product does not call that way are left alone, and so
// is code the scan claims nothing about.
TEST(DoctorRules, TheEntryPointsAPressAndAStateCallAreJudgedByTheirConvention) {
  // The libraries here export all three names, so a finding about an entry point can come from its
  // code alone and not from a missing export.
  const std::vector<std::string> with_state = {"crvDoAction", "crvInitAction", "crvGetActionState"};
  struct Case {
    const char* what;
    std::vector<std::uint32_t> ids;
    const wchar_t* record;        // the records' szActionDll
    const wchar_t* path;          // the file a press loads
    // Each Returns holds the entry point's name, whether the scan could tell how it returns, and
    // the bytes its return takes off the stack.
    std::vector<EntryCode> code;  // how its entry points return
    // The first entry picks the finding, and then every entry must occur in that same finding's
    // text.
    std::vector<const wchar_t*> words;  // of the one problem told (none: no problem)
    const wchar_t* mend;
  };
  // In 32-bit code a WINAPI function removes its own arguments, so one argument of 4 bytes means
  // ret 4. A value of 0 is a plain ret, as __cdecl has it, and 8 is the return of a function with
  // two arguments. In the subfolder row crvGetActionState returns wrongly too, yet the single
  // problem is the subfolder, because no state gets as far as calling it. In the row of action
  // 1001 the problem is about crvDoAction alone.
  const Case cases[] = {
      {"crvDoAction __cdecl",
       {9},
       L"Cdecl.dll",
       L"C:\\Vel\\Cdecl.dll",
       {Returns("crvDoAction", true, 0), Returns("crvInitAction", true, 4)},
       {L"Action 9 of the Global action database loads C:\\Vel\\Cdecl.dll, and a press of it calls crvDoAction, which "
        L"does not use the WINAPI calling convention: its code returns with ret, leaving its argument on the "
        L"caller's stack as a __cdecl function does;"},
       L"declare crvDoAction WINAPI with its one argument, by its type in velservice.h (CRV_DO_ACTION crvDoAction;), "
       L"and build the library again, or name an installed library in the record: velctl action set 9 "
       L"szActionDll=NAME --global"},
      {"one library of two actions, told once",
       {9, 10},
       L"Cdecl.dll",
       L"C:\\Vel\\Cdecl.dll",
       {Returns("crvDoAction", true, 8)},
       {L"2 actions (9, 10) of the Global action database load C:\\Vel\\Cdecl.dll, and a press of them calls "
        L"crvDoAction, which does not use the WINAPI calling convention: its code returns with ret 8"},
       L"(and so for each action listed)"},
      {"crvGetActionState __cdecl, asked by a state",
       {9},
       L"State.dll",
       L"C:\\Vel\\State.dll",
       {Returns("crvDoAction", true, 4), Returns("crvGetActionState", true, 0)},
       {L"and a state of it calls crvGetActionState, which does not use the WINAPI calling convention"},
       L"CRV_GET_ACTION_STATE crvGetActionState;"},
      {"crvGetActionState __cdecl in a subfolder, where a state never loads it",
       {9},
       L"sub\\State.dll",
       L"C:\\Vel\\sub\\State.dll",
       {Returns("crvDoAction", true, 4), Returns("crvGetActionState", true, 0)},
       {L"from a subfolder of the install folder: a press of it loads it, but a state"},
       L"put State.dll into the install folder itself"},
      {"crvDoAction __cdecl of a library the dispatcher names",
       {1001},
       L"",
       L"C:\\Vel\\HotOps.dll",
       {Returns("crvDoAction", true, 0), Returns("crvGetActionState", true, 0)},
       {L"Action 1001 of the Global action database loads C:\\Vel\\HotOps.dll (the dispatcher names it), and a press of "
        L"it calls crvDoAction, which does not use"},
       L"and build the library again"},
      {"crvInitAction __cdecl, which no press calls", {9}, L"Init.dll", L"C:\\Vel\\Init.dll",
       {Returns("crvDoAction", true, 4), Returns("crvInitAction", true, 0)}, {}, L""},
      {"code the scan claims nothing about", {9}, L"Odd.dll", L"C:\\Vel\\Odd.dll",
       {Returns("crvDoAction", false, 0), Returns("crvGetActionState", false, 0)}, {}, L""},
      {"WINAPI entry points", {9}, L"Good.dll", L"C:\\Vel\\Good.dll",
       {Returns("crvDoAction", true, 4), Returns("crvInitAction", true, 4), Returns("crvGetActionState", true, 4)},
       {}, L""},
  };
  for (const Case& c : cases) {
    // Adds the row's name to each failure below, as the messages themselves show just the
    // findings.
    SCOPED_TRACE(c.what);
    const FileAt file_at = [&](const std::wstring& path) {
      LibraryFile file = Usable(path, with_state);
      // The comparison is exact, so the faulty code reaches the check only if it builds the path
      // just as the row spells it. Any other path gets a library without entry code.
      if (path == c.path) file.entry_code = c.code;
      return file;
    };
    DatabaseFacts global;
    global.present = true;
    for (std::uint32_t id : c.ids) global.actions.push_back(Action(id, c.record));
    DatabaseFacts local;
    local.local = true;
    const Findings found = CheckActions(global, local, GoodInstall(), file_at, StateRule(L"C:\\Vel"));
    if (c.words.empty()) {
      EXPECT_EQ(CountProblems(found), 0u) << Show(found);
      // Having no problem is not enough: the summary must also say that each press loads a
      // library, which shows that the actions were looked at.
      EXPECT_TRUE(HasFinding(found, "actions", Verdict::kOk, L"a press of each loads a library")) << Show(found);
      continue;
    }
    // The count comes first, so that a second problem, such as one told per action instead of per
    // library, fails the row even when the expected words are there.
    ASSERT_EQ(CountProblems(found), 1u) << Show(found);
    const Finding* f = FindingWith(found, "actions", Verdict::kProblem, c.words.front());
    ASSERT_NE(f, nullptr) << Show(found);
    for (const wchar_t* words : c.words) EXPECT_NE(f->text.find(words), std::wstring::npos) << Narrow(f->text);
    EXPECT_NE(f->mend.find(c.mend), std::wstring::npos) << Narrow(f->mend);
  }

  // The database's summary counts such actions apart from those without a usable library.
  const FileAt file_at = [](const std::wstring& path) {
    LibraryFile file = Usable(path);
    if (path == L"C:\\Vel\\Cdecl.dll") file.entry_code = {Returns("crvDoAction", true, 0)};
    return file;
  };
  DatabaseFacts global;
  global.present = true;
  // One action for each group of the summary: 1 loads a library with a __cdecl entry point, 2 is
  // in order, and 3 names no library. A library of the wrong convention still loads, so action 1
  // must not be counted as lacking a usable one.
  global.actions = {Action(1, L"Cdecl.dll"), Action(2, L"Good.dll"), Action(3, L"")};
  DatabaseFacts local;
  local.local = true;
  const Findings found = CheckActions(global, local, GoodInstall(), file_at, StateRule(L"C:\\Vel"));
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kNote,
                         L"The Global action database holds 3 actions; 1 of them has no usable library (above); 1 of "
                         L"them loads a library with an entry point that does not use the WINAPI calling convention "
                         L"(above); a press of each of the others"))
      << Show(found);
}

TEST(DoctorRules, EmptyDatabases) {
  // Answers that every file is missing; with no actions in either database this must not add a
  // problem.
  const FileAt none = [](const std::wstring& path) {
    LibraryFile file;
    file.path = path;
    return file;
  };
  DatabaseFacts global;
  // The Global database has no actions in the view the product reads, but 86 in the 64-bit one;
  // the finding has to mention them, as they explain where the actions went.
  global.actions_in_64bit_view = 86;
  DatabaseFacts local;
  local.local = true;
  const Findings found = CheckActions(global, local, GoodInstall(), none, StateRule(L"C:\\Vel"));
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem,
                         L"The Global action database holds no action (HKLM\\Software\\Corvane\\Corvane Vel\\Schemes\\"
                         L"Default): no press of this machine can be carried out. 86 actions are in the 64-bit "
                         L"registry view"))
      << Show(found);
  // An empty Local database is a normal state and gets kOk, while an empty Global one is a
  // problem. That is why the count below is one.
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kOk, L"The Local action database holds no action yet"))
      << Show(found);
  EXPECT_EQ(CountProblems(found), 1u);
}

}  // namespace
}  // namespace vel::test
