// The doctor's check of the error log's switch, folder and file.
#include "doctor/error_log.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// Builds facts about the error log in memory and holds the doctor's verdicts on them against a
// table. Log describes a 4-byte REG_DWORD setting and a folder that exists, and With alters the
// fields a row needs to be otherwise. CheckLog turns each row's facts into findings, which are
// searched for the row's verdict and words.
LogFacts Log(std::int32_t status, std::uint32_t settings, bool file) {
  LogFacts facts;
  facts.settings_status = status;
  facts.settings_type = 4;
  facts.settings_size = 4;
  facts.settings = settings;
  facts.folder = L"C:\\ProgramData\\crvLog";
  facts.folder_exists = true;
  facts.file = L"C:\\ProgramData\\crvLog\\VELSERVICE.log";
  facts.file_exists = file;
  return facts;
}

TEST(DoctorRules, ErrorLog) {
  struct Case {
    const char* name;
    LogFacts facts;
    Verdict verdict;
    const wchar_t* words;
  };
  // The first number is a registry status: 0 read, 2 not set, 5 denied, 234 longer than the 4
  // bytes asked for. The second holds the switch's bits: 1 is bit 0 (log), 2 is bit 1 alone
  // (prepare the file only), and 5 adds bit 2 to bit 0, which earns the note. The text row holds
  // 49, or 0x31, the character 1: its bit 0 is set, so it counts as on.
  const Case cases[] = {
      {"not set", Log(2, 0, false), Verdict::kOk,
       L"The error log is off (HKLM\\Software\\crvLog \"Settings\" is not set)"},
      {"off, an old file", Log(0, 0, true), Verdict::kOk, L"an earlier log file is there"},
      {"on", Log(0, 1, true), Verdict::kOk, L"writes an entry for each failed dispatch: C:\\ProgramData\\crvLog"},
      {"on, no file", Log(0, 1, false), Verdict::kProblem, L"but there is no log file"},
      {"prepare only, no file", Log(0, 2, false), Verdict::kProblem, L"prepare the log file only (bit 1)"},
      {"too long", Log(234, 0, false), Verdict::kProblem, L"is longer than 4 bytes"},
      {"denied", Log(5, 0, false), Verdict::kProblem, L"cannot be read (registry status 5)"},
      {"a text", With(Log(0, 49, true), [](LogFacts& f) { f.settings_type = 1; }), Verdict::kProblem,
       L"is REG_SZ, not REG_DWORD: the library takes its 4 bytes as the number 49, which switches logging on."},
      {"other bits", Log(0, 5, true), Verdict::kNote, L"only bits 0 and 1 mean anything"},
      {"folder is a file",
       With(Log(0, 1, false), [](LogFacts& f) { f.folder_exists = false, f.folder_is_file = true; }), Verdict::kProblem,
       L"is a file, not a folder"},
      {"file is a folder", With(Log(0, 1, false), [](LogFacts& f) { f.file_is_folder = true; }), Verdict::kProblem,
       L"VELSERVICE.log is a folder"},
      {"no application-data folder", With(Log(0, 1, false), [](LogFacts& f) { f.folder_known = false; }),
       Verdict::kProblem, L"no common application-data folder"},
  };
  for (const Case& c : cases) {
    const Findings found = CheckLog(c.facts);
    EXPECT_TRUE(HasFinding(found, "error-log", c.verdict, c.words)) << c.name << "\n" << Show(found);
    // Problems are counted for ok and note rows only, and these must have none; a problem row is
    // held to its own finding.
    if (c.verdict != Verdict::kProblem) {
      EXPECT_EQ(CountProblems(found), 0u) << c.name << "\n" << Show(found);
    }
  }
}

}  // namespace
}  // namespace vel::test
