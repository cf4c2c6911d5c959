// velctl end to end: its command line (where options may stand, help,
// --version, mistakes), its output (plain text with CR LF, exactly one JSON
// object with --json for every outcome) and its exit codes.
#include <windows.h>

#include <algorithm>
#include <string>

#include "vel_test.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

// Every line of the text ends with CR LF.
bool CrLfLines(const std::string& text) {
  // A text without any '\n' passes, so the empty output of a silent stream counts as well formed.
  // In "a\r\nb\n" the '\n' at 2 follows '\r' and the one at 4 follows 'b', which gives false. The
  // test for at == 0 comes first because text[at - 1] would otherwise index far outside the
  // string.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') return false;
  }
  return true;
}

TEST(Velctl, SelftestAnswersInPlainWordsAndInJson) {
  const auto plain = Velctl(L"selftest");
  EXPECT_EQ(plain.exit_code, 0u);
  // The expected text stops after "Loaded from " because the path that follows depends on where
  // the tests run; the JSON answer below is compared with that path in full.
  EXPECT_TRUE(Has(plain.out, "The library answers: \"A call to VELSERVICE.DLL is successful\"\r\nLoaded from "))
      << plain.out;
  const auto json = VelctlJson(L"selftest");
  EXPECT_EQ(json.exit_code, 0u);
  EXPECT_EQ(json.json["text"], "A call to VELSERVICE.DLL is successful");
  EXPECT_EQ(json.json["library"], Narrow(ExeDir() + L"\\VELSERVICE.dll"));
}

TEST(Velctl, StringShowsTheTextOrSaysThereIsNone) {
  const auto found = VelctlJson(L"string 101");
  EXPECT_EQ(found.exit_code, 0u);
  // The whole object is compared, so an extra or missing field fails too. The length counts
  // characters without a terminating null: "Corvane" is 7, the space 1 and "Vel" 3, which makes
  // 11.
  EXPECT_EQ(Body(found.json), (nlohmann::json{{"id", 101}, {"length", 11}, {"text", "Corvane Vel"}}));
  const auto missing = Velctl(L"string 6");
  EXPECT_EQ(missing.exit_code, 1u);
  // A failure leaves standard output empty and puts its message on standard error, so a script
  // that captures the output never takes an error for a string.
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "velctl: the string table has no string 6\r\n");
  const auto json = VelctlJson(L"string 6");
  EXPECT_EQ(json.exit_code, 1u);
  EXPECT_EQ(json.json["error"]["code"], 1814) << "ERROR_RESOURCE_NAME_NOT_FOUND";
  // The same code in hexadecimal, padded to eight digits: 0x716 is 7 * 256 + 22 = 1814.
  EXPECT_EQ(json.json["error"]["hex"], "0x00000716");
}

// Every mistake exits with 2 and names the wrong word, in plain text and as
// the "word" of the JSON error.
TEST(Velctl, MistakesExitWithTwoAndNameTheWrongWord) {
  struct Case {
    const wchar_t* arguments;
    const char* word;     // null: none to name
    const char* message;  // part of the message
  };
  // The cases go from no command at all to a wrong word deep in a command. 0x100000000 is one more
  // than 32 bits hold; cut to a DWORD it would become 0 and pass for an ID. In "--global frob" the
  // option must be passed over, so that "frob" is named as the unknown command.
  const Case cases[] = {
      {L"", nullptr, "no command given"},
      {L"no-such-command", "no-such-command", "unknown command 'no-such-command'"},
      {L"--global frob", "frob", "unknown command 'frob'"},
      {L"string", nullptr, "velctl string: ID is required"},
      {L"string seven", "seven", "not 'seven'"},
      {L"string -1", "-1", "not '-1'"},
      {L"string 0x100000000", "0x100000000", "not '0x100000000'"},
      {L"selftest extra", "extra", "extra; velctl selftest --help shows its usage"},
      {L"selftest --global", "--global", "velctl selftest has no option '--global'"},
      {L"action", nullptr, "velctl action needs one of its words: show, set, list, remove"},
      {L"action frob 1", "frob", "frob; velctl action --help shows its usage"},
      {L"action show 1 --scheme", nullptr, "velctl action show: --scheme"},  // its value is missing
      {L"press 1 --flags y", "y", "not 'y'"},
      {L"tray blink", "blink", "blink; velctl tray --help shows its usage"},
      {L"help frob", "frob", "'frob' is not a word of velctl"},
      {L"-- selftest", nullptr, "no command given"},  // after "--" only arguments
  };
  for (const Case& c : cases) {
    // Each mistake runs twice, plainly and with JSON output, and the same message part must appear
    // in both, so the two forms cannot drift apart.
    const auto plain = Velctl(c.arguments);
    EXPECT_EQ(plain.exit_code, 2u) << Narrow(c.arguments);
    EXPECT_TRUE(CrLfLines(plain.out) && CrLfLines(plain.err)) << Narrow(c.arguments) << ": CR LF line ends";
    EXPECT_TRUE(Has(plain.err, c.message)) << Narrow(c.arguments) << ": " << plain.err;
    const auto json = VelctlJson(c.arguments);
    EXPECT_EQ(json.exit_code, 2u) << Narrow(c.arguments);
    EXPECT_EQ(json.json["error"]["code"], 160) << Narrow(c.arguments) << ": ERROR_BAD_ARGUMENTS";
    // value() gives "" when the error has no message, so the check then fails with the output
    // shown instead of throwing.
    EXPECT_TRUE(Has(json.json["error"].value("message", ""), c.message)) << Narrow(c.arguments) << ": " << json.out;
    // A null const char* cannot be made into a JSON string, so the cases without a word are
    // checked for JSON null on a branch of their own.
    if (c.word == nullptr) {
      EXPECT_TRUE(json.json["error"]["word"].is_null()) << Narrow(c.arguments) << ": " << json.out;
    } else {
      EXPECT_EQ(json.json["error"]["word"], c.word) << Narrow(c.arguments) << ": " << json.out;
    }
  }
}

// googletest does not let TEST and TEST_F share a suite name, so the tests that store registry
// values need a suite apart from Velctl.
class VelctlWords : public ProductKeysTest {};

// Options stand anywhere; "help", "--json" and "-h" after "--" or as a
// command's argument are its words, not the program's.
TEST_F(VelctlWords, OptionsStandAnywhereAndHelpIsACommandWordOnlyWhereACommandStands) {
  // The record exists only under the scheme Mine in HKEY_LOCAL_MACHINE. Reading "Shown" back
  // therefore proves that --scheme took effect, and the database "Global" proves the same of
  // --global, wherever they stood.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, L"Software\\Corvane\\Corvane Vel\\Schemes\\Mine\\8549", L"Name", L"Shown"),
            ERROR_SUCCESS);
  for (const wchar_t* arguments :
       {L"--global action show 8549 --scheme Mine", L"--scheme Mine --global action show 8549",
        L"action --global show --scheme=Mine 8549", L"action show 8549 --scheme Mine --global"}) {
    const auto json = VelctlJson(arguments);
    EXPECT_EQ(json.exit_code, 0u) << Narrow(arguments) << ": " << json.out;
    EXPECT_EQ(json.json["database"], "Global") << Narrow(arguments);
    EXPECT_EQ(json.json["record"]["Name"], "Shown") << Narrow(arguments);
  }

  struct Stored {
    const wchar_t* arguments;
    const wchar_t* value;
  };
  // The first three values are also command words and must be stored as they are. "--json" and
  // "-h" would be options, so they need "--" before them; --string stands ahead of it to remain an
  // option.
  const Stored stored[] = {
      {L"param set Greeting help --string", L"help"},
      {L"param set Greeting menu --string", L"menu"},
      {L"--string param set Greeting action", L"action"},
      {L"param set Greeting --string -- --json", L"--json"},
      {L"param set Greeting --string -- -h", L"-h"},
  };
  for (const Stored& s : stored) {
    const auto set = Velctl(s.arguments);
    EXPECT_EQ(set.exit_code, 0u) << Narrow(s.arguments) << ": " << set.out << set.err;
    EXPECT_EQ(set.out, "Set Greeting in the Local database.\r\n") << Narrow(s.arguments);
    // All runs write the same value name, but each stores a different text, so a run that wrote
    // nothing would leave the previous text and fail here.
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Corvane\\Corvane Vel", L"Greeting"), s.value)
        << Narrow(s.arguments);
  }
}

// Every command has its own help, by --help, -h, /? or the word help, listing
// its options and, where it has them, its FIELD names; it loads no library.
TEST(Velctl, EveryCommandHasItsOwnHelp) {
  struct Case {
    const wchar_t* arguments;
    const char* usage;
    std::vector<const char*> parts;
  };
  // The usage is matched as a part of the output, so an entry may stop early, as "velctl menu
  // [set" does. "press --help 1" shows that help wins over an argument that follows it.
  const Case cases[] = {
      {L"--help", "velctl [--json] COMMAND [ARGS...]", {"action", "doctor", "--version", "exit codes"}},
      {L"help", "velctl [--json] COMMAND [ARGS...]", {"selftest"}},
      {L"action set --help", "velctl action set ID FIELD=VALUE... [--global] [--scheme NAME]",
       {"--global", "--scheme NAME", "Assignment, szActionDll, Name, Icon, AssignmentDisplay",
        "Alias, Flags, IconId, AltIconId, HelpId, IDS"}},
      {L"help action set", "velctl action set ID FIELD=VALUE...", {"szActionDll"}},
      {L"action show /?", "velctl action show ID [--global] [--scheme NAME]", {"the user's (Local) one"}},
      {L"param get -h", "velctl param get NAME [--global] [--string]", {"--string"}},
      {L"press --help 1", "velctl press ID [--flags N]", {"press code"}},
      {L"menu --help", "velctl menu [set", {"set", "reset"}},
      {L"log --help", "velctl log [on|always|off|show]", {"HKEY_LOCAL_MACHINE\\Software\\crvLog"}},
  };
  for (const Case& c : cases) {
    const auto plain = Velctl(c.arguments);
    EXPECT_EQ(plain.exit_code, 0u) << Narrow(c.arguments);
    EXPECT_TRUE(Has(plain.out, c.usage)) << Narrow(c.arguments) << ": " << plain.out;
    for (const char* part : c.parts) EXPECT_TRUE(Has(plain.out, part)) << Narrow(c.arguments) << ": " << part;
    EXPECT_TRUE(Has(plain.out, "--json")) << Narrow(c.arguments);
    const auto json = VelctlJson(c.arguments);
    EXPECT_EQ(json.exit_code, 0u) << Narrow(c.arguments);
    EXPECT_TRUE(Has(json.json.value("usage", ""), c.usage)) << Narrow(c.arguments) << ": " << json.out;
  }
  const auto set = VelctlJson(L"help action set");
  ASSERT_TRUE(set.json["options"].is_array());
  // The index fixes the order of the options as well: --scheme comes second, after --global, as in
  // the usage line.
  EXPECT_EQ(set.json["options"][1], (nlohmann::json{{"name", "--scheme"},
                                                    {"value", "NAME"},
                                                    {"description", "the scheme of the records (without it \"Default\", "
                                                                    "which every caller of the library uses)"}}));
  EXPECT_TRUE(Has(set.json.value("details", ""), "szActionDll"));
}

TEST(Velctl, VersionNamesVelctlsAndTheLibrarysFileVersionsAndTheProductVersion) {
  const auto plain = Velctl(L"--version");
  EXPECT_EQ(plain.exit_code, 0u);
  // One literal spans both lines, which also fixes their order. A new version number has to be
  // entered in each check of this test.
  EXPECT_TRUE(Has(plain.out, "velctl 1.0.0.1\r\nVELSERVICE.dll 1.0.0.1 (")) << plain.out;
  EXPECT_TRUE(Has(plain.out, "product version 1.0.0.1")) << plain.out;
  const auto json = VelctlJson(L"--version");
  EXPECT_EQ(json.json["velctl"]["fileVersion"], "1.0.0.1");
  EXPECT_EQ(json.json["library"]["fileVersion"], "1.0.0.1");
  EXPECT_EQ(json.json["library"]["productVersion"], "1.0.0.1");
  EXPECT_EQ(json.json["library"]["loaded"], true);
}

// A VELSERVICE.dll that lacks the exports a command calls: the command does
// not run, and the one failure names every export it lacks.
class VelctlWithoutExports : public ProductKeysTest {
 protected:
  // Windows looks for a DLL first in the folder of the program, so velctl.exe is copied next to
  // the substitute library and does not find the real one in ExeDir(). If a copy fails,
  // ASSERT_TRUE ends SetUp and googletest skips the test body.
  void SetUp() override {
    ProductKeysTest::SetUp();
    ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\velctl.exe").c_str(), Program().c_str(), FALSE));
    // A library that loads, but is not the product's.
    ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\samples\\SampleOps.dll").c_str(),
                            (folder_.path() + L"\\VELSERVICE.dll").c_str(), FALSE));
  }
  std::wstring Program() const { return folder_.path() + L"\\velctl.exe"; }
  TempDir folder_;
};

TEST_F(VelctlWithoutExports, ACommandThatNeedsThemFailsOnceNamingThemAndDoesNothing) {
  // The copied program has to be started by its path, so this passes --json itself and hands the
  // result to ParseJsonOutput.
  const auto json = ParseJsonOutput(RunChecked(Program(), L"--json action set 1 Name=x"));
  // The command line is correct and only the library falls short, so the exit code is 1 and not
  // the 2 of a mistake in the arguments.
  EXPECT_EQ(json.exit_code, 1u) << json.out;
  EXPECT_EQ(json.json["error"]["code"], 127) << "ERROR_PROC_NOT_FOUND";
  EXPECT_TRUE(Has(json.json["error"].value("message", ""),
                  "does not export velGetActionDataStruct, velSetActionDataStruct, velSetActionDataStructEx"))
      << json.out;
  const auto plain = RunChecked(Program(), L"action set 1 Name=x");
  EXPECT_EQ(plain.exit_code, 1u);
  EXPECT_EQ(plain.out, "");
  // One message per export would give three line ends here; a single one shows that the names were
  // gathered first.
  EXPECT_EQ(std::count(plain.err.begin(), plain.err.end(), '\n'), 1) << "one line: " << plain.err;
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Corvane")) << "nothing was written";
}

class VelctlLog : public ProductKeysTest {};

// "log on" and "log off" write the machine's switch.
TEST_F(VelctlLog, SwitchesTheMachinesLogThroughTheLibrary) {
  EXPECT_EQ(Velctl(L"log on").exit_code, 0u);
  // The value is read straight from the registry as well as through "log", so a wrong write cannot
  // be hidden by a read that is wrong in the same way.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings"), 1u);
  EXPECT_EQ(VelctlJson(L"log").json["logOnFail"], true);
  EXPECT_EQ(Velctl(L"log off").exit_code, 0u);
  // Off is stored as 0 and the value is not deleted: a missing value would not compare equal to
  // 0u. Switching on first makes sure that this 0 was written by "log off".
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings"), 0u);
  EXPECT_EQ(VelctlJson(L"log").json["logOnFail"], false);
}

} // namespace
} // namespace vel::test
