// velctl's command line run in this process, as velctl.exe runs it: many
// command lines one after another in one process (nothing of a run stays
// for the next), exactly one JSON object for every outcome, the help of
// every command of the table, and how an outcome is written.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/outcome.h"
#include "cli/run.h"
#include "commands/table.h"
#include "library/library.h"
#include "vel_test.h"

namespace vel::test {
namespace {

struct Ran {
  int exit_code;
  std::string out;
  std::string err;
};

Ran RunWords(const std::vector<std::string>& words) {
  velctl::Output output;
  const int code = velctl::Run(velctl::VelctlProgram(), words, output);
  return Ran{code, output.out, output.err};
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t space = line.find(' ', at);
    words.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  return words;
}

Ran RunLine(const std::string& line) { return RunWords(line.empty() ? std::vector<std::string>() : Split(line)); }

// The one JSON object of a --json run: a line of its own, ended by CR LF,
// nothing on standard error, "ok" as the exit code says, a failure with its
// error.
nlohmann::json OneObject(const Ran& ran, const std::string& line) {
  EXPECT_EQ(ran.err, "") << line;
  const bool one_line = ran.out.size() >= 2 && ran.out.compare(ran.out.size() - 2, 2, "\r\n") == 0 &&
                        ran.out.find('\n') == ran.out.size() - 1;
  EXPECT_TRUE(one_line) << line << ": " << ran.out;
  nlohmann::json json = nlohmann::json::parse(ran.out, nullptr, false);
  EXPECT_TRUE(json.is_object()) << line << ": " << ran.out;
  if (!json.is_object()) return nlohmann::json::object();
  EXPECT_EQ(json.value("ok", false), ran.exit_code == 0) << line;
  if (ran.exit_code != 0) {
    EXPECT_TRUE(json.contains("error") && json["error"].contains("code") && json["error"].contains("message"))
        << line << ": " << ran.out;
  }
  return json;
}

class VelctlCommandLine : public ProductKeysTest {};

// A run leaves nothing behind for the next: the word a number check refused,
// the options given, the command chosen.
TEST_F(VelctlCommandLine, RunsOneAfterAnotherInOneProcessEachAsIfAlone) {
  struct Case {
    const char* line;
    int exit_code;
    const char* word;  // the mistake's word; null: none
  };
  const Case cases[] = {
      {"--json string seven", 2, "seven"},
      {"--json action show 1 --scheme", 2, nullptr},
      {"--json string 101", 0, nullptr},
      {"--json selftest --global", 2, "--global"},
      {"--json selftest", 0, nullptr},
      {"--json press 1 --flags y", 2, "y"},
      {"--json string", 2, nullptr},
  };
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      const Ran ran = RunLine(c.line);
      EXPECT_EQ(ran.exit_code, c.exit_code) << c.line << " (round " << round << ")";
      const nlohmann::json json = OneObject(ran, c.line);
      if (c.exit_code != 2) continue;
      if (c.word == nullptr) {
        EXPECT_TRUE(json["error"]["word"].is_null()) << c.line << " (round " << round << "): " << ran.out;
      } else {
        EXPECT_EQ(json["error"]["word"], c.word) << c.line << " (round " << round << ")";
      }
    }
  }
  // --json is the run's own: the next run without it writes plain words.
  const Ran plain = RunLine("string 6");
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err, "velctl: the string table has no string 6\r\n");
}

// Every outcome is one JSON object with --json, and plain words without it:
// successes on standard output, failures and mistakes on standard error.
TEST_F(VelctlCommandLine, EveryOutcomeIsOneObjectWithJsonAndPlainWordsWithout) {
  struct Case {
    const char* line;
    int exit_code;
    bool text_on_out;  // in plain words: standard output (else standard error)
  };
  const Case cases[] = {
      {"selftest", 0, true},
      {"string 6", 1, false},
      {"action show 8420", 1, false},
      {"action", 2, false},
      {"frob", 2, false},
      {"help action", 0, true},
      {"action set --help", 0, true},
      {"--version", 0, true},
      {"param get Nothing", 1, false},
      {"action set 8420 Colour=red", 2, false},
      {"reset --user", 2, false},
      {"log", 0, true},
  };
  for (const Case& c : cases) {
    const Ran json = RunLine(std::string("--json ") + c.line);
    EXPECT_EQ(json.exit_code, c.exit_code) << c.line;
    OneObject(json, c.line);
    const Ran plain = RunLine(c.line);
    EXPECT_EQ(plain.exit_code, c.exit_code) << c.line;
    EXPECT_EQ(plain.out.empty(), !c.text_on_out) << c.line << ": " << plain.out;
    EXPECT_EQ(plain.err.empty(), c.text_on_out) << c.line << ": " << plain.err;
    for (const std::string* stream : {&plain.out, &plain.err}) {
      for (size_t at = stream->find('\n'); at != std::string::npos; at = stream->find('\n', at + 1)) {
        EXPECT_TRUE(at > 0 && (*stream)[at - 1] == '\r') << c.line << ": a line not ended by CR LF";
      }
    }
  }
}

// The program's options stand anywhere; a command takes only those it names.
TEST_F(VelctlCommandLine, OptionsStandAnywhereAndACommandTakesOnlyItsOwn) {
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, L"Software\\Corvane\\Corvane Vel\\Schemes\\Mine\\8549", L"Name", L"Shown"),
            ERROR_SUCCESS);
  for (const char* line : {"--global action show 8549 --scheme Mine", "action --global show --scheme=Mine 8549",
                           "/global action show 8549 /scheme:Mine", "action show --scheme Mine 8549 --global"}) {
    const nlohmann::json json = OneObject(RunLine(std::string("--json ") + line), line);
    EXPECT_EQ(json.value("database", ""), "Global") << line;
    EXPECT_EQ(json["record"].value("Name", ""), "Shown") << line;
  }
  struct Refused {
    const char* line;
    const char* word;
  };
  const Refused refused[] = {
      {"--global selftest", "--global"},
      {"menu --scheme Mine", "--scheme"},
      {"param get X --flags 3", "--flags"},
      {"action remove 8549 --string", "--string"},
  };
  for (const Refused& r : refused) {
    const Ran ran = RunLine(std::string("--json ") + r.line);
    EXPECT_EQ(ran.exit_code, 2) << r.line;
    EXPECT_EQ(OneObject(ran, r.line)["error"]["word"], r.word) << r.line << ": " << ran.out;
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Corvane\\Corvane Vel\\Schemes\\Mine"))
      << "a Global read copies nothing";
}

// Every command of the table has its help, by --help and by the word help,
// with its usage; it loads no library and changes nothing.
TEST_F(VelctlCommandLine, EveryCommandOfTheTableHasItsHelp) {
  const velctl::Program program = velctl::VelctlProgram();
  for (const velctl::Command& command : program.commands) {
    const std::string words = command.words;
    for (const std::string& line : {"--json " + words + " --help", "--json help " + words}) {
      const Ran ran = RunLine(line);
      EXPECT_EQ(ran.exit_code, 0) << line;
      const nlohmann::json json = OneObject(ran, line);
      EXPECT_EQ(json.value("command", ""), "velctl " + words) << line;
      EXPECT_EQ(json.value("usage", "").rfind("velctl " + words, 0), 0u) << line << ": " << json.value("usage", "");
      EXPECT_EQ(json.value("summary", ""), command.summary) << line;
    }
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Corvane")) << "no help wrote anything";
}

// What each command calls is what the library exports, so that no command
// fails for an export its entry names wrongly; a word without a runner
// leads to further words.
TEST(VelctlTable, TheLibraryExportsWhatEveryCommandCallsAndEveryWordLeadsSomewhere) {
  const velctl::Library library;
  ASSERT_TRUE(library.Loaded()) << library.LoadError();
  const velctl::Program program = velctl::VelctlProgram();
  for (const velctl::Command& command : program.commands) {
    EXPECT_EQ(library.exports().Lacking(command.needs), std::vector<std::string>()) << command.words;
    if (command.run == nullptr) {
      EXPECT_FALSE(velctl::WordsBelow(program, command.words).empty()) << command.words;
    }
    for (const char* option : command.options) {
      bool known = false;
      for (const velctl::Option& o : program.options) known = known || std::string(o.name) == option;
      EXPECT_TRUE(known) << command.words << ": " << option;
    }
  }
}

// An outcome written as JSON and as plain words: where each part goes.
TEST(VelctlOutcome, IsWrittenWhereItsKindSays) {
  using velctl::Outcome;
  Outcome success = velctl::Report(
      std::wstring(L"caf\u00e9"), [](const std::wstring& w) { return velctl::Json{{"word", w}}; },
      [](const std::wstring& w) { return L"two\nlines " + w; });
  success.notes.push_back(L"worth knowing");
  Outcome failure = velctl::Failing(success, 5u, L"denied");
  Outcome bare = velctl::Failure(2u, L"missing");
  Outcome mistake = velctl::Mistake(L"wrong", L"frob");
  mistake.usage = L"velctl x";
  struct Case {
    const char* what;
    const Outcome* outcome;
    bool json;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"success", &success, false, "two\r\nlines caf\xC3\xA9\r\n", "velctl: note: worth knowing\r\n"},
      {"success", &success, true, "{\"ok\":true,\"word\":\"caf\xC3\xA9\",\"notes\":[\"worth knowing\"]}\r\n", ""},
      {"failure with text", &failure, false, "two\r\nlines caf\xC3\xA9\r\n", "velctl: note: worth knowing\r\n"},
      {"failure with text", &failure, true,
       "{\"ok\":false,\"word\":\"caf\xC3\xA9\",\"error\":{\"code\":5,\"hex\":\"0x00000005\",\"message\":\"denied\"},"
       "\"notes\":[\"worth knowing\"]}\r\n",
       ""},
      {"failure", &bare, false, "", "velctl: missing\r\n"},
      {"mistake", &mistake, false, "", "velctl: wrong\r\nusage: velctl x\r\n"},
      {"mistake", &mistake, true,
       "{\"ok\":false,\"error\":{\"code\":160,\"hex\":\"0x000000A0\",\"message\":\"wrong\",\"word\":\"frob\","
       "\"usage\":\"velctl x\"}}\r\n",
       ""},
  };
  for (const Case& c : cases) {
    velctl::Output output;
    velctl::Write(*c.outcome, c.json, output);
    EXPECT_EQ(output.out, c.out) << c.what << (c.json ? " (json)" : "");
    EXPECT_EQ(output.err, c.err) << c.what << (c.json ? " (json)" : "");
  }
  EXPECT_EQ(success.ExitCode(), 0);
  EXPECT_EQ(failure.ExitCode(), 1);
  EXPECT_EQ(mistake.ExitCode(), 2);
}

} // namespace
} // namespace vel::test
