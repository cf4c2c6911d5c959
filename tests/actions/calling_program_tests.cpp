// What the library loads by bare file name, seen from a calling program in a
// folder of its own (action_host.exe beside VELSERVICE.dll): the
// initialisation walk, the key push, an action's state by bare name, and the
// error log as that program's library writes it.
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "action_test.h"

namespace vel::test {
namespace {

constexpr HRESULT kDenied = static_cast<HRESULT>(0x80070005);
constexpr HRESULT kNotImpl = static_cast<HRESULT>(0x80004001);

// Cuts the path before its last separator, so C:\p\A.dll gives C:\p. A path without one comes back
// whole, because substr accepts npos as a length, and then matches no folder.
std::string FolderOfModule(const Call& call) { return call.module.substr(0, call.module.find_last_of("\\/")); }

// "NAME result=0x... loaded=... handles=N [state=...]": one field of a host line.
std::string Field(const std::string& line, const std::string& name) {
  // The space in front makes the whole name match: a search for state cannot stop inside a longer
  // word that merely ends in it.
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "<none>";
  // Adds two for the space and the equals sign: result has six letters, so its value begins at at
  // + 8.
  const size_t begin = at + name.size() + 2;
  // The last field of a line has no space after it; find then gives npos, and npos - begin is
  // still long enough for substr to run to the end.
  return line.substr(begin, line.find(' ', begin) - begin);
}

// Every piece ends in a space so that a test can append its commands directly, as in Watches() +
// L"init". A library outside this list needs its own --watch, as InstallOnly.dll gets further
// down.
std::wstring Watches() {
  std::wstring watch;
  for (const std::wstring& name : kInitLibraries) watch += L"--watch " + name + L" ";
  return watch + L"--watch KeyPush.dll --watch StateOps.dll ";
}

// Each test gets its own program folder and runs the host there as a child process, then judges it
// from outside: by the line printed for each command, the fakes' journal, the registry and the log
// file.
class CallingProgram : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    ASSERT_TRUE(program_.ok());
  }
  void PlaceAll(const std::wstring& folder) {
    for (const std::wstring& name : kInitLibraries) ASSERT_TRUE(PlaceFake(folder, name)) << Narrow(name);
  }
  static std::optional<std::wstring> InitFailure() {
    return ReadString(HKEY_LOCAL_MACHINE, kProduct, L"VelInitActionsFailed");
  }
  ProgramFolder program_;
};

TEST_F(CallingProgram, InitWalksTheTableRowByRowFromTheProgramsFolder) {
  PlaceAll(program_.path());
  const auto lines = program_.Run(Watches() + L"init");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Field(lines[0], "result"), "0x00000000");
  EXPECT_EQ(Field(lines[0], "loaded"), "-") << "every library released";

  const auto rows = DocumentedInitRows();
  const auto journal = Journal();
  // Three entries per row also prove that a library named by several rows is loaded and released
  // anew for each of them.
  ASSERT_EQ(journal.size(), rows.size() * 3) << "attach, crvInitAction, detach for each row";
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string library = Upper(rows[i].library);
    const Call* row = &journal[i * 3];
    EXPECT_EQ(row[0].event, "attach") << "row " << i + 1;
    EXPECT_EQ(row[1].event, "crvInitAction") << "row " << i + 1;
    EXPECT_EQ(row[1].argument, std::to_string(rows[i].id)) << "row " << i + 1;
    EXPECT_EQ(row[2].event, "detach") << "row " << i + 1;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(row[k].ModuleName(), library) << "row " << i + 1;
      EXPECT_EQ(_stricmp(FolderOfModule(row[k]).c_str(), Narrow(program_.path()).c_str()), 0)
          << "row " << i + 1 << ": " << row[k].module;
    }
  }
  EXPECT_FALSE(InitFailure().has_value()) << "nothing failed, nothing written";
}

// Two things are told apart here: the walk returns the answer of its last row, while the registry
// keeps the text of the last row that failed. With 8527 failing and row 87 succeeding, the result
// is S_OK and the text still names 8527.
TEST_F(CallingProgram, InitRecordsTheLastFailure) {
  struct Case {
    const char* what;
    std::vector<std::wstring> missing;
    std::wstring without_do_action;  // placed as the variant without crvDoAction
    std::vector<std::pair<DWORD, HRESULT>> answers;
    HRESULT result;
    std::wstring text;
  };
  // In the case with three causes, AUXOPS.DLL is missing and 414 and 7430 answer with failures;
  // 7430 stands last of these in the table, so only its text remains. S_FALSE is a success code
  // and therefore leaves no text, yet it comes back as the result.
  const Case cases[] = {
      {"CRVOPS.DLL missing", {L"CRVOPS.DLL"}, L"", {}, S_OK,
       L"velInitActions: Get Proc Address of this DLL 'CRVOPS.DLL' Failed. dwActionID: 8527.\n"},
      {"no library at all", kInitLibraries, L"", {}, kFail,
       L"velInitActions: Get Proc Address of this DLL 'RIMOPS.DLL' Failed. dwActionID: 8603.\n"},
      {"only row 87 fails", {}, L"", {{8603, kDenied}}, kDenied,
       L"velInitActions: Initializing 'RIMOPS.DLL' Failed. dwActionID: 8603.\n"},
      {"a failure before two rows that succeed", {}, L"", {{8527, kNotImpl}}, S_OK,
       L"velInitActions: Initializing 'CRVOPS.DLL' Failed. dwActionID: 8527.\n"},
      {"the last failure wins", {L"AUXOPS.DLL"}, L"", {{414, kDenied}, {7430, kNotImpl}}, S_OK,
       L"velInitActions: Initializing 'hidops.dll' Failed. dwActionID: 7430.\n"},
      {"a library without crvDoAction", {}, L"MENUOPS.DLL", {}, S_OK,
       L"velInitActions: Get Proc Address of this DLL 'MENUOPS.DLL' Failed. dwActionID: 8610.\n"},
      {"a positive answer is no failure", {}, L"", {{8603, S_FALSE}}, S_FALSE, L""},
  };
  // Keys, journal, folder and answers start afresh for each case. Without the reset of the keys,
  // the text of the case before would still be there for a case that expects none.
  for (const Case& c : cases) {
    ResetProductKeys();
    ClearJournal();
    ProgramFolder program;
    ASSERT_TRUE(program.ok());
    PlaceAll(program.path());
    for (const std::wstring& name : c.missing) ::DeleteFileW((program.path() + L"\\" + name).c_str());
    if (!c.without_do_action.empty()) {
      ASSERT_TRUE(PlaceFake(program.path(), c.without_do_action, L"fake_action_no_do"));
    }
    ClearAnswers();
    for (const auto& [id, hr] : c.answers) Answer(id, hr);
    const auto lines = program.Run(Watches() + L"init");
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(Field(lines[0], "result"), Narrow(Hex(c.result))) << c.what;
    EXPECT_EQ(Field(lines[0], "loaded"), "-") << c.what;
    EXPECT_EQ(InitFailure().value_or(L""), c.text) << c.what;
    if (!c.without_do_action.empty()) {
      for (const Call& call : EntryCalls(Journal())) {
        // ModuleName() gives the name in upper case, so without_do_action has to be written in
        // upper case too, or this comparison would hold for any call.
        EXPECT_NE(call.ModuleName(), Narrow(c.without_do_action)) << c.what << ": called although refused";
      }
    }
  }
}

// Three walks run in one process. The first may open handles that the process keeps anyway, so
// only the second and third are compared. The walks succeed, and success must not clear the text
// that is already stored.
TEST_F(CallingProgram, InitLeavesAnEarlierFailureInPlaceAndKeepsNoHandle) {
  PlaceAll(program_.path());
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"VelInitActionsFailed", L"an earlier failure\n"), 0);
  const auto lines = program_.Run(Watches() + L"init init init");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Field(lines[1], "handles"), Field(lines[2], "handles")) << "a walk keeps no handle";
  EXPECT_EQ(InitFailure(), L"an earlier failure\n");
}

TEST_F(CallingProgram, LibrariesOnlyInTheCurrentDirectoryAreNeverLoaded) {
  PlaceAll(WorkDir());
  ASSERT_TRUE(PlaceFake(WorkDir(), L"KeyPush.dll", L"fake_keypush"));
  ASSERT_TRUE(PlaceFake(WorkDir(), L"StateOps.dll"));
  StoreAction(8600, L"StateOps.dll");
  std::vector<std::string> lines;
  {
    const ScopedCurrentDirectory cwd(WorkDir());  // the child starts in it
    ASSERT_TRUE(cwd.ok());
    lines = program_.Run(Watches() + L"init ex 7 1 2 state 8600");
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Field(lines[0], "result"), "0x80004005");
  EXPECT_EQ(Field(lines[1], "result"), "0x80004005");
  EXPECT_EQ(Field(lines[2], "result"), "0x80004005");
  // Looks at the whole journal, not just EntryCalls(): an attach alone would already mean that a
  // DLL had been loaded.
  EXPECT_TRUE(Journal().empty()) << "a library was loaded from the current directory";
}

TEST_F(CallingProgram, KeyPushGetsBothValuesThroughInAnExRecord) {
  ASSERT_TRUE(PlaceFake(program_.path(), L"KeyPush.dll", L"fake_keypush"));
  Answer(0x0000002B);
  // The same push twice, so that the handle count after the second can be held against that after
  // the first.
  const auto lines = program_.Run(Watches() + L"ex 8700 0x12345678 0x9ABCDEF0 ex 8700 0x12345678 0x9ABCDEF0");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Field(lines[0], "result"), "0x0000002B");
  EXPECT_EQ(Field(lines[0], "loaded"), "-");
  EXPECT_EQ(Field(lines[0], "handles"), Field(lines[1], "handles"));
  const auto calls = EntryCalls(Journal());
  ASSERT_EQ(calls.size(), 2u);
  const Call& call = calls[0];
  EXPECT_EQ(call.event, "crvDoActionEx");
  EXPECT_EQ(call.ModuleName(), "KEYPUSH.DLL");
  EXPECT_EQ(_stricmp(FolderOfModule(call).c_str(), Narrow(program_.path()).c_str()), 0) << call.module;
  // Four bytes more than the 2640 of a crvDoAction record: the extra DWORD at offset 2640 carries
  // the first of the two values.
  ASSERT_EQ(call.bytes.size(), 2644u);
  EXPECT_EQ(call.Number(0), 2644u);
  EXPECT_EQ(call.Number(16), 8700u);
  EXPECT_EQ(call.Number(20), 0u) << "flag word";
  EXPECT_EQ(call.Number(556), 0x9ABCDEF0u) << "dwParam in the HelpId field";
  EXPECT_EQ(call.Number(2640), 0x12345678u) << "RemoteHandle in the IDS field";
  for (size_t i = 0; i < call.bytes.size(); ++i) {
    // The four fields that may hold something: size at 0, action ID at 16, the second value at 556
    // and the first at 2640, each four bytes long. The flag word at 20 is not among them, as it
    // must be zero.
    const bool set = i < 4 || (i >= 16 && i < 20) || (i >= 556 && i < 560) || i >= 2640;
    if (!set) {
      EXPECT_EQ(call.bytes[i], 0) << "byte " << i;
    }
  }
}

TEST_F(CallingProgram, KeyPushWithoutCrvDoActionExIsNotUsed) {
  // KeyPush.dll with every other entry point but crvDoActionEx.
  ASSERT_TRUE(PlaceFake(program_.path(), L"KeyPush.dll"));
  const auto lines = program_.Run(Watches() + L"ex 7 1 2");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Field(lines[0], "result"), "0x80004005");
  EXPECT_EQ(Field(lines[0], "loaded"), "-");
  // EntryCalls() and not Journal(), because the DLL may be loaded to look for its entry point;
  // what counts is that none is called and that it is released again.
  EXPECT_TRUE(EntryCalls(Journal()).empty());
}

TEST_F(CallingProgram, StateByBareNameComesFromTheProgramsFolderNotTheInstallFolder) {
  ASSERT_TRUE(PlaceFake(program_.path(), L"StateOps.dll"));
  ASSERT_TRUE(PlaceFake(WorkDir(), L"InstallOnly.dll"));
  // Registering the folder where InstallOnly.dll lies makes the second request telling: the DLL
  // could be found there, and a bare name must still not reach it.
  RegisterInstallFolder(WorkDir());
  StoreAction(8600, L"StateOps.dll");
  StoreAction(8601, L"InstallOnly.dll");
  Answer(0x0000002C);
  const auto lines = program_.Run(Watches() + L"--watch InstallOnly.dll state 8600 state 8601");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Field(lines[0], "result"), "0x0000002C");
  EXPECT_EQ(Field(lines[0], "state"), "8600,0x00057A7E") << "written by the library into the caller's record";
  EXPECT_EQ(Field(lines[0], "loaded"), "-");
  EXPECT_EQ(Field(lines[1], "result"), "0x80004005");
  EXPECT_EQ(Field(lines[1], "state"), "8601,0xDEADBEEF");
  const auto calls = EntryCalls(Journal());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(_stricmp(FolderOfModule(calls[0]).c_str(), Narrow(program_.path()).c_str()), 0) << calls[0].module;
}

// ---- The error log, as the calling program's library writes it -----------------

std::wstring LogPath() {
  wchar_t common[MAX_PATH] = L"";
  ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
  return std::wstring(common) + L"\\crvLog\\VELSERVICE.log";
}

// The messages of the log's entries, without their time stamps.
std::vector<std::string> LogMessages() {
  std::vector<std::string> messages;
  std::istringstream lines(ReadFileBytes(LogPath()).value_or(""));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The text starts after 21 characters. A line of 21 or fewer has no message and is marked
    // instead of dropped, so it shows up in the comparison.
    messages.push_back(line.size() > 21 ? line.substr(21) : "<short entry> " + line);
  }
  return messages;
}

TEST_F(CallingProgram, DispatchFailuresAreLoggedWithTheirTexts) {
  StoreAction(601, L"Missing.dll");
  StoreAction(610, L"");
  // Pressed with code 2, action 700 hands over to its alias 701, which is why the log names 701.
  StoreAction(700, L"Act.dll", 701);
  StoreAction(701, L"Missing.dll");
  ::DeleteFileW(LogPath().c_str());
  // Nine commands but seven entries: state 999, which has no record, and init, whose failures go
  // to the registry, add nothing to this log.
  const std::wstring calls =
      L"exec 500 0 exec 601 0 exec 8421 0 exec 700 2 exec 0xFFFFFFFF 0 ex 9 1 2 state 610 state 999 init";

  // Logging off: nothing is written, not even on the media-button path,
  // which reads the switches again.
  ASSERT_EQ(program_.Run(calls).size(), 9u);
  EXPECT_FALSE(FileExists(LogPath()) && !LogMessages().empty());

  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings", 1), 0);
  ASSERT_EQ(program_.Run(calls).size(), 9u);
  const std::vector<std::string> expected = {
      "crvExecAction: Action 500 does not have an Action DLL",
      "crvExecAction: Action 601 does not have DLL that exports crvDoAction funciton",
      "crvExecAction: Action 8421 does not have DLL that exports crvDoAction funciton",
      "crvExecAction: Action 701 does not have DLL that exports crvDoAction funciton",
      "crvExecAction: Action -1 does not have an Action DLL",
      "crvExecActionEx: Action 9 does not have DLL that exports crvDoAction funciton",
      "velGetActionState: Action 610 does not have an Action DLL",
  };
  EXPECT_EQ(LogMessages(), expected);
  ::DeleteFileW(LogPath().c_str());
}

TEST_F(CallingProgram, APressNestedTooDeepIsLoggedAndTheProgramGoesOn) {
  RegisterInstallFolder(program_.path());
  ASSERT_TRUE(PlaceFake(program_.path(), L"Act.dll"));
  StoreAction(710, L"Act.dll");
  StoreAction(711, L"Act.dll");
  // The fakes read these variables, which the child inherits, and press the named action from
  // inside crvDoAction: 710 presses 711 and 711 presses 710. Starting at 710, odd levels are 710,
  // so the refused 17th press is 710; starting at 711 it is 711. Each command therefore logs one
  // entry under the ID it began with.
  const ScopedEnv there(L"VEL_FAKE_PRESS_710", L"711");
  const ScopedEnv back(L"VEL_FAKE_PRESS_711", L"710");
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings", 1), 0);
  ::DeleteFileW(LogPath().c_str());
  const auto lines = program_.Run(L"--watch Act.dll exec 710 0 exec 711 0");
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    EXPECT_EQ(Field(line, "result"), "0x800703E9") << line;
    EXPECT_EQ(Field(line, "loaded"), "-") << line;
  }
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                               "crvExecAction: Action 710 is pressed more than 16 levels deep from inside action libraries",
                               "crvExecAction: Action 711 is pressed more than 16 levels deep from inside action libraries",
                           }));
  ::DeleteFileW(LogPath().c_str());
}

// ---- Libraries that do not use the WINAPI calling convention -------------------

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A third party's library whose entry points are __cdecl, or WINAPI with one
// argument too many, leaves the caller's stack pointer off by a word. Every
// entry point is called so that the caller's stack is restored: each call
// is made, the program goes on, the entry point's result comes back, and
// the library is named in the log.
TEST_F(CallingProgram, LibrariesOfAnotherCallingConventionAreCalledAndNamed) {
  // Install folder and program folder are the same here, so dispatch, state requests, the key push
  // and the walk find their DLLs in one place, and a single folder name serves for every expected
  // entry.
  RegisterInstallFolder(program_.path());
  PlaceAll(program_.path());
  ASSERT_TRUE(PlaceFake(program_.path(), L"AUXOPS.DLL", L"fake_action_cdecl"));
  ASSERT_TRUE(PlaceFake(program_.path(), L"CRVOPS.DLL", L"fake_action_two_words"));
  ASSERT_TRUE(PlaceFake(program_.path(), L"KeyPush.dll", L"fake_keypush_cdecl"));
  ASSERT_TRUE(PlaceFake(program_.path(), L"Cdecl.dll", L"fake_action_cdecl"));
  ASSERT_TRUE(PlaceFake(program_.path(), L"TwoWords.dll", L"fake_action_two_words"));
  ASSERT_TRUE(PlaceFake(program_.path(), L"Winapi.dll"));
  StoreAction(9100, L"Cdecl.dll");
  StoreAction(9101, L"TwoWords.dll");
  StoreAction(9102, program_.path() + L"\\Cdecl.dll");
  StoreAction(9103, program_.path() + L"\\TwoWords.dll");
  StoreAction(9105, L"Winapi.dll");
  Answer(0x0000002D);
  // 8603 is the ID of the walk's last row. Its failure can be returned only if the walk gets past
  // the two mismatched libraries before it and reaches the end.
  Answer(8603, kDenied);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings", 1), 0);
  ::DeleteFileW(LogPath().c_str());

  const auto lines =
      program_.Run(Watches() + L"exec 9100 0 exec 9101 0 state 9102 state 9103 ex 9104 1 2 exec 9105 0 init");
  ASSERT_EQ(lines.size(), 7u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Field(lines[i], "result"), "0x0000002D") << lines[i];
  EXPECT_EQ(Field(lines[2], "state"), "9102,0x00057A7E");
  EXPECT_EQ(Field(lines[3], "state"), "9103,0x00057A7E");
  EXPECT_EQ(Field(lines[6], "result"), Narrow(Hex(kDenied))) << "the walk went on to row 87";
  EXPECT_EQ(Field(lines[6], "loaded"), "-");
  // The initialisation walk formats the full library name (a wrong stack
  // pointer after row 1 used to cut it).
  EXPECT_EQ(InitFailure().value_or(L""), L"velInitActions: Initializing 'RIMOPS.DLL' Failed. dwActionID: 8603.\n");
  const auto calls = EntryCalls(Journal());
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[0].ModuleName(), "CDECL.DLL");
  EXPECT_EQ(calls[0].Number(16), 9100u) << "the record was handed in";

  const std::string folder = Narrow(program_.path());
  // Builds an entry as it should appear, full path included, and puts it in lower case. The logged
  // messages are lowered as well, so the spelling of drive and folder does not matter.
  auto entry = [&](const char* caller, DWORD id, const char* point, const char* library) {
    return Lower(std::string(caller) + ": Action " + std::to_string(id) + ": " + point + " of DLL '" + folder + "\\" +
                 library + "' does not use the WINAPI calling convention");
  };
  const std::vector<std::string> expected = {
      entry("crvExecAction", 9100, "crvDoAction", "Cdecl.dll"),
      entry("crvExecAction", 9101, "crvDoAction", "TwoWords.dll"),
      entry("velGetActionState", 9102, "crvGetActionState", "Cdecl.dll"),
      entry("velGetActionState", 9103, "crvGetActionState", "TwoWords.dll"),
      entry("crvExecActionEx", 9104, "crvDoActionEx", "KeyPush.dll"),
      entry("velInitActions", 8526, "crvInitAction", "AUXOPS.DLL"),
      entry("velInitActions", 8527, "crvInitAction", "CRVOPS.DLL"),
  };
  std::vector<std::string> messages;
  for (const std::string& message : LogMessages()) messages.push_back(Lower(message));
  EXPECT_EQ(messages, expected) << "the WINAPI library (action 9105) is named nowhere";
  ::DeleteFileW(LogPath().c_str());
}

} // namespace
} // namespace vel::test
