// velctl press, keypush, state and init, run as their users run them: what
// they answer, what they explain, their exit codes.
#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "action_test.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

// Run starts velctl as a process of its own, so the tests see its exit code and output as a user
// would.
class VelctlActions : public ActionTest {
 protected:
  ChildResult Run(const std::wstring& arguments) { return Velctl(arguments); }
};

// velctl and the library copied into a folder of their own, where velctl's
// bare names (the initialisation table's, KeyPush.dll) are looked for first.
std::unique_ptr<TempDir> VelctlFolder() {
  auto folder = std::make_unique<TempDir>();
  for (const wchar_t* file : {L"velctl.exe", L"VELSERVICE.dll"}) {
    EXPECT_TRUE(::CopyFileW((ExeDir() + L"\\" + file).c_str(), (folder->path() + L"\\" + file).c_str(), FALSE));
  }
  return folder;
}

TEST_F(VelctlActions, PressShowsTheRouteAndTheLibrarysAnswer) {
  const std::wstring install = WorkDir() + L"\\Vel";
  ASSERT_TRUE(::CreateDirectoryW(install.c_str(), nullptr));
  ASSERT_TRUE(PlaceFake(install, L"Seven.dll"));
  RegisterInstallFolder(install);
  StoreAction(500, L"Act.dll", 7);
  StoreAction(7, L"Seven.dll");
  StoreAction(605, L"..\\Escape.dll");
  Answer(0x2A);

  const auto followed = Run(L"press 500 --flags 0x10002");
  EXPECT_EQ(followed.exit_code, 0u) << followed.out << followed.err;
  EXPECT_TRUE(Has(followed.out, "press code 2")) << followed.out;
  EXPECT_TRUE(Has(followed.out, "alias followed: the record of action 7")) << followed.out;
  EXPECT_TRUE(Has(followed.out, "library: " + Narrow(install) + "\\Seven.dll")) << followed.out;
  EXPECT_TRUE(Has(followed.out, "crvExecAction answered 0x0000002A")) << followed.out;
  const auto calls = EntryCalls(Journal());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Number(16), 7u);
  EXPECT_EQ(calls[0].Number(20), 22u);

  const auto json = VelctlJson(L"press 500 --flags 1");
  EXPECT_EQ(json.exit_code, 1u) << "Act.dll is missing";
  const nlohmann::json route = {{"id", 500},
                                {"flags", 1},
                                {"pressCode", 1},
                                {"mediaButton", false},
                                {"aliasFollowed", false},
                                {"recordId", 500},
                                {"fixedLibrary", false},
                                {"library", "Act.dll"},
                                {"path", Narrow(install) + "\\Act.dll"},
                                {"result", Status(0x80004005)}};
  for (const auto& [key, value] : route.items()) EXPECT_EQ(json.json[key], value) << key;
  EXPECT_EQ(json.json["error"]["code"], 0x80004005u);
  EXPECT_NE(json.json["notCalled"].get<std::string>().find(Narrow(install) + "\\Act.dll is missing"), std::string::npos) << json.out;

  struct Case {
    const wchar_t* arguments;
    DWORD exit_code;
    const char* out;
  };
  const Case cases[] = {
      {L"press 999", 1, "action 999 is in neither database"},
      {L"press 605", 1, "\"..\\Escape.dll\" would leave the install folder: the library refuses it and loads nothing"},
      {L"press 8421", 1, "media-button action: RimOps.dll"},
      {L"press 1002", 1, "the library is fixed for this action: HotOps.dll"},
  };
  for (const Case& c : cases) {
    const auto result = Run(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << Narrow(c.arguments);
    EXPECT_TRUE(Has(result.out, c.out)) << Narrow(c.arguments) << ": " << result.out;
  }
}

TEST_F(VelctlActions, StateShowsWhatTheLibraryWroteOrWhyNoneWasAsked) {
  // A full path is loaded from inside the install folder only; the same
  // library beside the folder is usable, and refused by that rule alone.
  const std::wstring install = WorkDir() + L"\\Vel";
  ASSERT_TRUE(::CreateDirectoryW(install.c_str(), nullptr));
  ASSERT_TRUE(PlaceFake(install, L"State.dll"));
  ASSERT_TRUE(PlaceFake(WorkDir(), L"State.dll"));
  RegisterInstallFolder(install);
  StoreAction(8600, install + L"\\State.dll");
  StoreAction(8601, L"sub\\State.dll");
  StoreAction(8602, L"");
  StoreAction(8603, L"StateOps.dll");
  StoreAction(8604, WorkDir() + L"\\State.dll");
  StoreAction(8605, install + L"\\a|b\\State.dll");
  const auto asked = Run(L"state 8600");
  EXPECT_EQ(asked.exit_code, 0u) << asked.err;
  EXPECT_TRUE(Has(asked.out, "ulButtonOrdinal 8600, ulShiftFlags 0x00057A7E")) << asked.out;

  const auto json = VelctlJson(L"state 8600");
  EXPECT_EQ(Body(json.json), (nlohmann::json{{"id", 8600},
                                             {"result", Status(0)},
                                             {"ulButtonOrdinal", 8600},
                                             {"ulShiftFlags", 359038},
                                             {"conventionMismatch", nullptr}}));

  struct Case {
    const wchar_t* arguments;
    std::string out;
  };
  const Case cases[] = {
      {L"state 8601", "\"sub\\State.dll\" is neither a bare file name nor a full path: the library refuses it and loads nothing"},
      {L"state 8602", "names no action library"},
      {L"state 8603", "StateOps.dll is found neither beside velctl.exe nor in the system folder"},
      {L"state 8604", "the full path \"" + Narrow(WorkDir()) + "\\State.dll\" lies outside the install folder \"" +
                          Narrow(install) + "\": the library refuses it and loads nothing"},
      {L"state 8605", "the full path \"" + Narrow(install) + "\\a|b\\State.dll\" is malformed or too long: the library refuses it and loads nothing"},
      {L"state 9999", "action 9999 is in neither database"},
  };
  for (const Case& c : cases) {
    const auto result = Run(c.arguments);
    EXPECT_EQ(result.exit_code, 1u) << Narrow(c.arguments);
    EXPECT_TRUE(Has(result.out, c.out)) << Narrow(c.arguments) << ": " << result.out;
  }
  RegisterInstallFolder(L"");
  const auto no_folder = Run(L"state 8600");
  EXPECT_EQ(no_folder.exit_code, 1u);
  EXPECT_TRUE(Has(no_folder.out, "\"" + Narrow(install) + "\\State.dll\" is a full path, and no install folder is "
                                 "recorded: the library refuses it and loads nothing"))
      << no_folder.out;
}

// A library whose dependency lacks a function it imports: Windows refuses
// to load it (error 127); Wine loads it with a stub in the function's place
// that ends the program when called. velctl press and velctl state examine
// the library first and call nothing, with the exact reason; a library
// whose dependency is missing is called as ever (the loader refuses it on
// both), and the reason follows the answer.
TEST_F(VelctlActions, PressAndStateCallNoLibraryThatWindowsRefusesForAFunction) {
  const std::wstring install = WorkDir() + L"\\Vel";
  ASSERT_TRUE(::CreateDirectoryW(install.c_str(), nullptr));
  RegisterInstallFolder(install);
  for (const wchar_t* name : {L"NameOps.dll", L"ThinLib.dll", L"ChainOps.dll", L"MidLib.dll"}) {
    ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\fakes\\loader\\" + name).c_str(), (install + L"\\" + name).c_str(),
                            FALSE));
  }
  StoreAction(8600, L"NameOps.dll");
  StoreAction(8601, install + L"\\NameOps.dll");
  StoreAction(8602, L"ChainOps.dll");
  StoreAction(8603, install + L"\\ChainOps.dll");
  const std::string lacks = "imports ThinTwo from ThinLib.dll (" + Narrow(install) +
                            "\\ThinLib.dll), which does not export it: Windows refuses the load (error 127) (velctl "
                            "did not call it";
  const std::string chain =
      "needs LeafLib.dll (ChainOps.dll -> MidLib.dll -> LeafLib.dll), which the loader finds neither beside it, "
      "beside the program nor in the system folder: the load fails";
  struct Case {
    const wchar_t* arguments;
    std::string out;
  };
  const Case cases[] = {
      {L"press 8600", "crvExecAction was not called. No action library was called: " + Narrow(install) +
                          "\\NameOps.dll " + lacks},
      {L"state 8601", "velGetActionState was not called. No state was asked: " + Narrow(install) + "\\NameOps.dll " +
                          lacks},
      {L"press 8602", "crvExecAction answered 0x80004005. No action library was called: " + Narrow(install) +
                          "\\ChainOps.dll " + chain},
      {L"state 8603", "velGetActionState answered 0x80004005. No state was asked: " + Narrow(install) +
                          "\\ChainOps.dll " + chain},
  };
  for (const Case& c : cases) {
    const auto result = Run(c.arguments);
    EXPECT_EQ(result.exit_code, 1u) << Narrow(c.arguments) << ": " << result.out << result.err;
    EXPECT_TRUE(Has(result.out, c.out)) << Narrow(c.arguments) << ": " << result.out;
  }
  const auto json = VelctlJson(L"press 8600");
  EXPECT_EQ(json.json["result"], Status(0x80004005));
  EXPECT_NE(json.json["notCalled"].get<std::string>().find(lacks), std::string::npos) << json.out;
}

TEST_F(VelctlActions, KeyPushAndInitUseVelctlsOwnFolder) {
  // In the build's folder there is no KeyPush.dll and none of the table's libraries.
  const auto no_keypush = Run(L"keypush 7 0x10 5");
  EXPECT_EQ(no_keypush.exit_code, 1u);
  EXPECT_TRUE(Has(no_keypush.out, "crvExecActionEx answered 0x80004005")) << no_keypush.out;
  const auto none = Run(L"init");
  EXPECT_EQ(none.exit_code, 1u);
  EXPECT_TRUE(Has(none.out, "VelInitActionsFailed: \"velInitActions: Get Proc Address of this DLL 'RIMOPS.DLL' "
                            "Failed. dwActionID: 8603.\"")) << none.out;
  EXPECT_TRUE(Has(none.out, "written by this walk")) << none.out;

  // velctl in a folder of its own, with the libraries beside it.
  const auto own = VelctlFolder();
  const TempDir& folder = *own;
  for (const std::wstring& name : kInitLibraries) ASSERT_TRUE(PlaceFake(folder.path(), name));
  ASSERT_TRUE(PlaceFake(folder.path(), L"KeyPush.dll", L"fake_keypush"));
  const std::wstring velctl = folder.path() + L"\\velctl.exe";
  const auto keypush = ParseJsonOutput(RunChecked(velctl, L"--json keypush 7 0x10 5"));
  EXPECT_EQ(Body(keypush.json), (nlohmann::json{{"id", 7},
                                                {"handle", 16},
                                                {"param", 5},
                                                {"conventionMismatch", nullptr},
                                                {"result", Status(0)}}));
  const auto init = RunChecked(velctl, L"init");
  EXPECT_EQ(init.exit_code, 0u) << init.out;
  EXPECT_TRUE(Has(init.out, "velInitActions answered 0x00000000.")) << init.out;
  EXPECT_TRUE(Has(init.out, "RIMOPS.DLL  39 rows, " + Narrow(folder.path()) + "\\RIMOPS.DLL")) << init.out;
  EXPECT_TRUE(Has(init.out, "as before this walk")) << init.out;
}

// A library whose entry points are not WINAPI is called (the library puts
// the caller's stack pointer back) and its answer passed on; velctl names
// the library's fault from the entry point's code after a call that went
// through it, and says nothing of a WINAPI library or of one not called.
TEST_F(VelctlActions, PressStateKeyPushAndInitNameAnEntryPointThatIsNotWinapi) {
  const std::wstring install = WorkDir() + L"\\Vel";
  ASSERT_TRUE(::CreateDirectoryW(install.c_str(), nullptr));
  RegisterInstallFolder(install);
  ASSERT_TRUE(PlaceFake(install, L"Cdecl.dll", L"fake_action_cdecl"));
  ASSERT_TRUE(PlaceFake(install, L"Two.dll", L"fake_action_two_words"));
  ASSERT_TRUE(PlaceFake(install, L"Fine.dll"));
  ASSERT_TRUE(PlaceFake(install, L"NoInit.dll", L"fake_action_no_init"));
  StoreAction(9100, L"Cdecl.dll");
  StoreAction(9101, L"Two.dll");
  StoreAction(9102, L"Fine.dll");
  StoreAction(9103, install + L"\\Cdecl.dll");
  StoreAction(9104, install + L"\\Two.dll");
  StoreAction(9105, L"Missing.dll");
  const std::string ret0 = "does not use the WINAPI calling convention: its code returns with ret, leaving its "
                            "argument on the caller's stack as a __cdecl function does; a WINAPI entry point of its "
                            "one argument returns with ret 4";
  const std::string ret8 = "does not use the WINAPI calling convention: its code returns with ret 8, taking 2 "
                          "arguments off the stack as a WINAPI function of 2 arguments does";
  struct Case {
    const wchar_t* arguments;
    std::string fault;  // after "the library is at fault: "; empty: none is named
    bool called;        // an entry point of the library ran
  };
  const std::string folder = Narrow(install);
  const Case cases[] = {
      {L"press 9100", "crvDoAction of " + folder + "\\Cdecl.dll " + ret0, true},
      {L"press 9101", "crvDoAction of " + folder + "\\Two.dll " + ret8, true},
      {L"press 9102", "", true},
      {L"press 9105", "", false},
      {L"state 9103", "crvGetActionState of " + folder + "\\Cdecl.dll " + ret0, true},
      {L"state 9104", "crvGetActionState of " + folder + "\\Two.dll " + ret8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.arguments));
    ClearJournal();
    const auto text = Run(c.arguments);
    EXPECT_EQ(text.exit_code, c.called ? 0u : 1u) << text.out << text.err;
    EXPECT_EQ(!EntryCalls(Journal()).empty(), c.called);
    if (c.fault.empty()) {
      EXPECT_FALSE(Has(text.out, "at fault")) << text.out;
    } else {
      EXPECT_TRUE(Has(text.out, "\r\n  the library is at fault: " + c.fault)) << text.out;
    }
    const auto json = VelctlJson(c.arguments);
    if (c.fault.empty()) {
      EXPECT_TRUE(json.json["conventionMismatch"].is_null()) << json.out;
    } else {
      EXPECT_TRUE(Has(json.json["conventionMismatch"].get<std::string>(), c.fault)) << json.out;
    }
  }

  // KeyPush.dll and the table's libraries by bare name, beside velctl: the
  // fault of a library the walk called, not of one it refused.
  const auto own = VelctlFolder();
  const std::wstring velctl = own->path() + L"\\velctl.exe";
  const std::string there = Narrow(own->path());
  ASSERT_TRUE(PlaceFake(own->path(), L"KeyPush.dll", L"fake_keypush_cdecl"));
  for (const std::wstring& name : kInitLibraries) ASSERT_TRUE(PlaceFake(own->path(), name));
  ASSERT_TRUE(PlaceFake(own->path(), L"AUXOPS.DLL", L"fake_action_cdecl"));
  ASSERT_TRUE(PlaceFake(own->path(), L"CRVOPS.DLL", L"fake_action_no_init"));
  const auto keypush = RunChecked(velctl, L"keypush 7 0x10 5");
  EXPECT_EQ(keypush.exit_code, 0u) << keypush.out;
  EXPECT_TRUE(Has(keypush.out, "the library is at fault: crvDoActionEx of " + there + "\\KeyPush.dll " + ret0))
      << keypush.out;
  const auto init = ParseJsonOutput(RunChecked(velctl, L"--json init"));
  ASSERT_TRUE(init.json["libraries"].is_array()) << init.out;
  for (const auto& library : init.json["libraries"]) {
    const std::string name = library["name"].get<std::string>();
    SCOPED_TRACE(name);
    if (name == "AUXOPS.DLL") {
      EXPECT_EQ(library["conventionMismatch"], "crvInitAction of " + there + "\\AUXOPS.DLL " + ret0 +
                                                   " (the library puts the caller's stack pointer back and logs each "
                                                   "such call as the library's fault)");
    } else {
      EXPECT_TRUE(library["conventionMismatch"].is_null()) << "CRVOPS.DLL lacks crvInitAction and is not called";
    }
  }
  EXPECT_EQ(init.json["called"], true);
}

// velInitActions loads every library of the table: one that Windows refuses
// for a function its dependency lacks is loaded by Wine with a stub in the
// function's place, which ended velctl when the library called it. velctl
// init now examines the table's libraries first and walks no row then, with
// the reason, as press and state call no such library.
TEST_F(VelctlActions, InitWalksNoRowWhenWindowsWouldRefuseALibraryForAFunction) {
  const auto own = VelctlFolder();
  const std::wstring velctl = own->path() + L"\\velctl.exe";
  for (const std::wstring& name : kInitLibraries) ASSERT_TRUE(PlaceFake(own->path(), name));
  for (const auto& [built, name] : {std::pair<const wchar_t*, const wchar_t*>{L"NameOps.dll", L"RIMOPS.DLL"},
                                    {L"ThinLib.dll", L"ThinLib.dll"}}) {
    ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\fakes\\loader\\" + built).c_str(), (own->path() + L"\\" + name).c_str(),
                            FALSE));
  }
  const std::string there = Narrow(own->path());
  const auto init = RunChecked(velctl, L"init");
  EXPECT_EQ(init.exit_code, 1u) << init.out << init.err;
  EXPECT_TRUE(Has(init.out, "velInitActions was not called: RIMOPS.DLL of the table would be loaded with a function "
                            "its dependency lacks"))
      << init.out;
  EXPECT_TRUE(Has(init.out, "refused by Windows: " + there + "\\RIMOPS.DLL imports ThinTwo from ThinLib.dll (" + there +
                                "\\ThinLib.dll), which does not export it: Windows refuses the load (error 127)"))
      << init.out;
  EXPECT_TRUE(Has(init.out, "VelInitActionsFailed is not set")) << init.out;
  EXPECT_TRUE(EntryCalls(Journal()).empty()) << "no row was walked";

  const auto json = ParseJsonOutput(RunChecked(velctl, L"--json init"));
  EXPECT_EQ(json.json["called"], false);
  EXPECT_EQ(json.json["result"], Status(0x80004005));
  EXPECT_EQ(json.json["writtenByThisWalk"], false);
}

TEST_F(VelctlActions, WrongCommandLinesExitWithTwo) {
  // Missing numbers, words in place of numbers, surplus arguments and an unknown option. All give
  // exit code 2 and the usage text on the error output, which sets them apart from an action that
  // fails with 1.
  for (const wchar_t* arguments : {L"press", L"press x", L"press 1 --flags", L"press 1 --flags y", L"press 1 2",
                                   L"press 1 --frob 2", L"keypush 1 2", L"keypush 1 2 z", L"state", L"state 1 2",
                                   L"init now"}) {
    const auto result = Run(arguments);
    EXPECT_EQ(result.exit_code, 2u) << Narrow(arguments);
    EXPECT_TRUE(Has(result.err, "usage: velctl")) << Narrow(arguments) << ": " << result.err;
  }
  // The command line is turned down before any action library's entry point is called.
  EXPECT_TRUE(EntryCalls(Journal()).empty());
}

} // namespace
} // namespace vel::test
