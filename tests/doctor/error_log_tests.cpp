// The doctor's check of the error log's switch, folder and file, and of the
// folder's trust as the library judges it.
#include <windows.h>
#include <sddl.h>

#include "doctor/error_log.h"
#include "doctor_test.h"
#include "frame/log_format.h"

namespace vel::test {
namespace {

// Builds what CheckLog gets for a folder in good order, so that a case differs only in the switch
// and the file. Type and size are those of a REG_DWORD whatever the status, so a case about
// another type has to change settings_type afterwards through With.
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
  // A folder the library trusts, unless a case says otherwise.
  facts.trust.read = true;
  facts.trust.verdict.trust = vel::log::FolderTrust::kTrusted;
  // Both verdicts have to agree here: one stands for every program, the other for velctl's own
  // account, and a default value left in either would bring the folder's trust into cases that are
  // about the switch.
  facts.trust.own_verdict = facts.trust.verdict;
  return facts;
}

// Runs CheckLog on made-up facts, so neither the registry nor the disk of the test machine
// matters. Each case asks for one "error-log" finding with the given verdict and words.
TEST(DoctorRules, ErrorLog) {
  struct Case {
    const char* name;
    LogFacts facts;
    Verdict verdict;
    const wchar_t* words;
  };
  // The statuses are Windows error codes: 2 is not found, 5 access denied, 234 more data than the
  // buffer holds. In the settings, bit 0 switches logging on and bit 1 only prepares the file. So
  // 5 (binary 101) logs but has the meaningless bit 2 set, which earns a note. The REG_SZ case has
  // 49 because the text "1" is stored as the bytes 31 00 00 00, that is 0x31, and its lowest bit
  // is set.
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
    // Only the cases that expect no problem have their problems counted; a case that expects one
    // may bring others along with it and still pass.
    if (c.verdict != Verdict::kProblem) {
      EXPECT_EQ(CountProblems(found), 0u) << c.name << "\n" << Show(found);
    }
  }
}

// ---- The folder's owner and access list ----------------------------------------------

vel::log::Sid SidOf(const wchar_t* text) {
  // Turns a SID's text into the library's own form. Text that does not convert gives back the Sid
  // as it was constructed, without a test failure here.
  vel::log::Sid sid;
  PSID converted = nullptr;
  if (!::ConvertStringSidToSidW(text, &converted)) return sid;
  // GetLengthSid reads the length out of the SID itself, so it may be called only after the
  // conversion has succeeded. The conversion allocates the memory, so it is released with
  // LocalFree, and only once ReadSid has read from it.
  vel::log::ReadSid(static_cast<const std::uint8_t*>(converted), ::GetLengthSid(converted), sid);
  ::LocalFree(converted);
  return sid;
}

constexpr wchar_t kOwn[] = L"S-1-5-21-1004336348-1177238915-682003330-1000";  // the account velctl runs as
// Differs from kOwn in the last number alone, so a comparison that stopped short of it would take
// the two accounts for one and fail the cases below.
constexpr wchar_t kOther[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

// The folder's descriptor as the system hands it out, judged by the
// library's rule for every program and for velctl's own account.
LogFolderTrust Judged(const std::wstring& sddl, bool own_administrator = true) {
  // Fills in the trust from a descriptor written as SDDL. The library's real rule gives the
  // verdicts, so these cases test that rule and the doctor's wording of it together.
  LogFolderTrust trust;
  trust.read = true;
  const std::vector<std::uint8_t> descriptor = SecurityDescriptorBytes(sddl.c_str());
  // This cannot be an ASSERT, which returns without a value and so does not compile in a function
  // that returns one. After bad SDDL the judging goes on with an empty descriptor, and the failure
  // shows the text that caused it.
  EXPECT_FALSE(descriptor.empty()) << Narrow(sddl);
  trust.own_account = SidOf(kOwn);
  trust.own_account_name = L"HOST\\me";
  // Decides how a folder that only velctl's account controls is reported: as a note when the
  // account is an administrator's, as a problem when it is a standard user's.
  trust.own_account_administrator = own_administrator;
  // Without an account the rule is the one for every program; with own_account it is the one for
  // programs of that account. The two differ when the folder is owned by kOwn, for example, which
  // only the second accepts. own_account has to be set before the second call.
  trust.verdict = vel::log::JudgeLogFolderSecurity(descriptor.data(), descriptor.size(), nullptr);
  trust.own_verdict = vel::log::JudgeLogFolderSecurity(descriptor.data(), descriptor.size(), &trust.own_account);
  // Account names come from this fixed table, so the expected texts do not depend on the accounts
  // of the machine that runs the test. Everyone and Users get no name here, yet the findings name
  // them.
  if (vel::log::SameSid(trust.verdict.principal, SidOf(kOther))) trust.principal_name = L"HOST\\bob";
  if (vel::log::SameSid(trust.verdict.principal, SidOf(kOwn))) trust.principal_name = L"HOST\\me";
  if (vel::log::SameSid(trust.own_verdict.principal, SidOf(kOther))) trust.own_principal_name = L"HOST\\bob";
  return trust;
}

// The defaults are a log switched off and a file that is there, neither of which is a problem, so
// a problem found can come only from the folder or from a link.
LogFacts WithFolder(LogFolderTrust trust, std::uint32_t settings = 0, bool file = true) {
  LogFacts facts = Log(0, settings, file);
  facts.trust = std::move(trust);
  return facts;
}

TEST(DoctorRules, ErrorLogFolderThatAnotherAccountControlsIsNamedWithItsMend) {
  // The cases edit this text and so rely on its form. substr(4) takes off the owner, "O:" and a
  // two-letter alias, to put another in its place. An entry added at the end lands in the access
  // list only because the list comes last. The list has five entries of its own, which makes the
  // added one entry 6 in the expected words.
  const std::wstring made = vel::log::kLogFolderSddl;
  const std::wstring folder = L"\"C:\\ProgramData\\crvLog\"";
  struct Case {
    const char* name;
    LogFacts facts;
    Verdict verdict;
    // All of these have to stand in the text of one and the same finding, and all of mend in that
    // finding's mend. An empty list asks for nothing.
    std::vector<std::wstring> words;
    std::vector<std::wstring> mend;
  };
  LogFolderTrust link;
  // The read flag and the verdicts keep their defaults: the finding has to come from the link
  // alone, as no descriptor was judged.
  link.link = true;
  LogFolderTrust unread;
  unread.error = 5;
  // Starts from a folder that passes, so that the link in the file's place is the only thing left
  // to report.
  LogFolderTrust file_link = Judged(made);
  file_link.file_link = true;
  const Case cases[] = {
      {"as the package makes it", WithFolder(Judged(made)), Verdict::kOk,
       {L"C:\\ProgramData\\crvLog belongs to SYSTEM, Administrators or TrustedInstaller"}, {}},
      {"owned by another user", WithFolder(Judged(L"O:" + std::wstring(kOther) + made.substr(4))), Verdict::kProblem,
       {L"The error log's folder C:\\ProgramData\\crvLog is owned by HOST\\bob (" + std::wstring(kOther) +
            L"), not by SYSTEM, Administrators or TrustedInstaller",
        L"so switching the log on would log nothing."},
       {L"rmdir /s /q " + folder, L"icacls " + folder + L" /setowner *S-1-5-32-544"}},
      {"owned by another user, logging on", WithFolder(Judged(L"O:" + std::wstring(kOther) + made.substr(4)), 1),
       Verdict::kProblem, {L"so every program that loads the library logs nothing."}, {L"rmdir /s /q"}},
      {"Everyone may write", WithFolder(Judged(made + L"(A;;GW;;;WD)")), Verdict::kProblem,
       {L"Entry 6 of the access list of the error log's folder C:\\ProgramData\\crvLog gives Everyone (S-1-1-0) "
        L"FILE_WRITE_ATTRIBUTES and FILE_ADD_SUBDIRECTORY (mask 0x40000000)"},
       {L"rmdir /s /q " + folder, L"icacls " + folder + L" /remove:g *S-1-1-0"}},
      {"Users may delete it, inherited", WithFolder(Judged(L"O:BAD:(A;ID;SDWD;;;BU)")), Verdict::kProblem,
       {L"Entry 1 ", L"gives Users (S-1-5-32-545) DELETE and WRITE_DAC", L"inherited from the folder above it"},
       {L"/remove:g *S-1-5-32-545 and icacls " + folder + L" /inheritance:r"}},
      {"no access list", WithFolder([] {
         LogFolderTrust t;
         t.read = true;
         // A null DACL lets everyone do everything, unlike an empty one, which lets nobody in.
         // Both verdicts say so, since no account makes a difference to it.
         t.verdict.trust = vel::log::FolderTrust::kNoAccessList;
         t.own_verdict = t.verdict;
         return t;
       }()),
       Verdict::kProblem, {L"has no access list (a null DACL)"}, {L"rmdir /s /q " + folder}},
      {"unreadable descriptor", WithFolder([] {
         LogFolderTrust t;
         // Only the read flag is set. The verdicts keep their default, which stands for a
         // descriptor that was fetched but could not be made out.
         t.read = true;
         return t;
       }()),
       Verdict::kProblem, {L"cannot be read as the library reads them"}, {L"rmdir /s /q"}},
      {"a link", WithFolder(link), Verdict::kProblem, {L"crvLog is a link (a junction, a symbolic link or a mount point)"},
       {L"remove the link (rmdir " + folder + L", which leaves what it leads to)"}},
      {"the file a link", WithFolder(file_link), Verdict::kProblem, {L"VELSERVICE.log is a link or has a second name"},
       {L"del \"C:\\ProgramData\\crvLog\\VELSERVICE.log\""}},
      {"not opened", WithFolder(unread), Verdict::kNote, {L"could not be read (error 5)"}, {}},
      // Controlled by nobody but the administrator's account velctl runs as:
      // its own programs log, those of other accounts do not.
      {"owned by velctl's administrator account", WithFolder(Judged(L"O:" + std::wstring(kOwn) + made.substr(4))),
       Verdict::kNote,
       {L"is controlled by no other account than the one velctl runs as, HOST\\me (" + std::wstring(kOwn) +
            L"), an administrator's account, which owns it: programs of that account write the log there",
        L"icacls " + folder + L" /setowner *S-1-5-32-544"},
       {}},
      {"full control for velctl's administrator account",
       WithFolder(Judged(made + L"(A;OICI;FA;;;" + std::wstring(kOwn) + L")")), Verdict::kNote,
       {L"an administrator's account, to which entry 6 of its access list gives DELETE, WRITE_DAC, WRITE_OWNER, "
        L"FILE_WRITE_ATTRIBUTES, FILE_ADD_SUBDIRECTORY and FILE_DELETE_CHILD: programs"},
       {}},
      // What every program refuses, even those of velctl's own account, is named first.
      {"owned by velctl's administrator account, and Everyone may write",
       WithFolder(Judged(L"O:" + std::wstring(kOwn) + made.substr(4) + L"(A;;GW;;;WD)")), Verdict::kProblem,
       {L"Entry 6 of the access list of the error log's folder C:\\ProgramData\\crvLog gives Everyone (S-1-1-0)"},
       {L"/remove:g *S-1-1-0"}},
      {"owned by velctl's administrator account, another user may delete it",
       WithFolder(Judged(L"O:" + std::wstring(kOwn) + made.substr(4) + L"(A;;SD;;;" + std::wstring(kOther) + L")")),
       Verdict::kProblem, {L"gives HOST\\bob (" + std::wstring(kOther) + L") DELETE"}, {}},
      {"owned by velctl's account, a standard user's",
       WithFolder(Judged(L"O:" + std::wstring(kOwn) + made.substr(4), false)), Verdict::kProblem,
       {L"is owned by HOST\\me (" + std::wstring(kOwn) + L")"}, {L"/setowner *S-1-5-32-544"}},
  };
  for (const Case& c : cases) {
    const Findings found = CheckLog(c.facts);
    // A finding counts only if it meets every condition by itself; words spread over two findings
    // do not add up to a match.
    bool matched = false;
    for (const Finding& f : found) {
      if (f.check != "error-log" || f.verdict != c.verdict || f.subject.find(L"crvLog") == std::wstring::npos) continue;
      bool all = true;
      for (const std::wstring& words : c.words) all = all && f.text.find(words) != std::wstring::npos;
      for (const std::wstring& words : c.mend) all = all && f.mend.find(words) != std::wstring::npos;
      matched = matched || all;
    }
    EXPECT_TRUE(matched) << c.name << "\n" << Show(found);
    // Exactly one problem is allowed even where two things are wrong, as with a folder that
    // velctl's account owns and Everyone may write to. Notes and passes must come with none.
    EXPECT_EQ(CountProblems(found), c.verdict == Verdict::kProblem ? 1u : 0u) << c.name << "\n" << Show(found);
  }
}

TEST(DoctorRules, ErrorLogSwitchedOnIntoAFolderTheLibraryRefusesIsToldOnce) {
  // A log switched on without a file is a problem in itself, as the last check of this test shows.
  // Here Everyone may also delete the folder (SD for WD), so the library refuses it and no file
  // can appear. Reporting both would name one cause twice.
  const std::wstring made = vel::log::kLogFolderSddl;
  // No file, since no program may write one: the folder is why, not a program that has not started.
  const Findings found = CheckLog(WithFolder(Judged(made + L"(A;;SD;;;WD)"), 1, false));
  EXPECT_EQ(CountProblems(found), 1u) << Show(found);
  EXPECT_TRUE(HasFinding(found, "error-log", Verdict::kProblem, L"gives Everyone (S-1-1-0) DELETE")) << Show(found);
  EXPECT_FALSE(HasFinding(found, "error-log", Verdict::kProblem, L"there is no log file")) << Show(found);
  // A folder the library trusts leaves the missing file its own problem.
  EXPECT_TRUE(HasFinding(CheckLog(WithFolder(Judged(made), 1, false)), "error-log", Verdict::kProblem,
                         L"there is no log file"));
}

}  // namespace
}  // namespace vel::test
