// The doctor's checks of the libraries the product names itself: the
// initialisation table's, KeyPush.dll and the dispatcher's fixed ones.
#include <map>
#include <string>

#include "doctor/product_libraries.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// Feeds CheckLoadedByName invented installs and compares the findings it returns with the wording
// expected. The check asks for files through two callbacks, one by bare name and one by full path,
// so the tests decide what is found where. The first test starts from an install without problems,
// then breaks one library on each of the three routes: the table, KeyPush.dll and the dispatcher.
// The second gives one file at a time its own entry code and expects either a single problem with
// its mend or none.
TEST(DoctorRules, LibrariesLoadedByName) {
  std::map<std::wstring, LibraryFile> found_at;
  for (const wchar_t* name :
       {L"AUXOPS.DLL", L"MENUOPS.DLL", L"HOTOPS.DLL", L"RIMOPS.DLL", L"hidops.dll", L"CRVOPS.DLL"}) {
    found_at[name] = Usable(std::wstring(L"C:\\Vel\\") + name);
  }
  found_at[L"KeyPush.dll"] = Usable(L"C:\\Vel\\KeyPush.dll", {"crvDoActionEx"});
  // Captures found_at by reference, so the erase and the changed exports further down take effect
  // in later calls. The map compares names exactly, case included: a name without a key comes back
  // as a LibraryFile with only its path set, which the check must report as not found.
  auto find = [&](const std::wstring& name) {
    auto it = found_at.find(name);
    if (it != found_at.end()) return it->second;
    LibraryFile missing;
    missing.path = L"C:\\windows\\system32\\" + name;
    return missing;
  };
  // Answers for full paths and finds each one usable, so nothing asked for by path is missing in
  // the calls that use it.
  const FileAt file_at = [](const std::wstring& path) { return Usable(path); };
  const std::wstring looked_in = L"beside the product's programs (C:\\Vel) or in the system folder";

  Findings well = CheckLoadedByName(GoodInstall(), looked_in, find, file_at);
  EXPECT_EQ(CountProblems(well), 0u) << Show(well);
  EXPECT_TRUE(HasFinding(well, "init-table", Verdict::kOk,
                         L"87 rows; their 6 libraries export crvDoAction and "
                         L"crvInitAction and are found in C:\\Vel."))
      << Show(well);

  found_at.erase(L"RIMOPS.DLL");
  // The file stays in place but now exports only crvDoAction, so key-push must complain of the
  // lacking export, not of a missing file.
  found_at[L"KeyPush.dll"].pe.exports = Exported({"crvDoAction"});
  // The search for RimOps respects case: it matches C:\Vel\RimOps.dll, the dispatcher's path, but
  // not the table's spelling RIMOPS.DLL. That one is asked for through find, where the erase has
  // already removed it.
  const Findings broken = CheckLoadedByName(GoodInstall(), looked_in, find, [](const std::wstring& path) {
    LibraryFile missing;
    missing.path = path;
    return path.find(L"RimOps") != std::wstring::npos ? missing : Usable(path);
  });
  EXPECT_TRUE(HasFinding(broken, "init-table", Verdict::kProblem,
                         L"RIMOPS.DLL, the library of 39 rows of the initialisation table (actions 8617, 8301"))
      << Show(broken);
  EXPECT_TRUE(HasFinding(broken, "init-table", Verdict::kProblem, L"is not found beside the product's programs"))
      << Show(broken);
  EXPECT_TRUE(HasFinding(broken, "key-push", Verdict::kProblem, L"does not export crvDoActionEx")) << Show(broken);
  EXPECT_TRUE(HasFinding(broken, "fixed-libraries", Verdict::kProblem,
                         L"Presses of actions 8420, 8421, 8422, 8424, 8513, 8514, 8550, 8596, 8617 load "
                         L"C:\\Vel\\RimOps.dll, whatever their records say, and it is missing."))
      << Show(broken);
  // RimOps counts twice, once for the table and once for the dispatcher; the export lost from
  // KeyPush.dll makes the third.
  EXPECT_EQ(CountProblems(broken), 3u) << Show(broken);

  InstallFacts none = GoodInstall();
  none.folder_exists = false;
  // find still lacks RIMOPS.DLL and the KeyPush.dll export here, so zero problems shows that the
  // check holds them back when the folder itself does not exist.
  EXPECT_EQ(CountProblems(CheckLoadedByName(none, looked_in, find, file_at)), 0u) << "told by the install check";
}

// Of the libraries the product names itself, the entry point it calls is
// judged by the convention its code shows: crvInitAction of the table's
// libraries (the walk calls nothing else of them), crvDoActionEx of
// KeyPush.dll, crvDoAction of the dispatcher's fixed ones.
TEST(DoctorRules, TheEntryPointTheProductCallsOfItsOwnLibrariesIsJudgedByItsConvention) {
  struct Case {
    const char* what;
    const wchar_t* path;  // the file whose code returns so
    std::vector<EntryCode> code;
    const char* check;    // of the one problem told (null: none)
    const wchar_t* words;
    const wchar_t* mend;
  };
  // The number in Returns is how many bytes of arguments the code takes off the stack as it
  // returns. For crvInitAction, with its one argument, 4 is right, 0 is the plain ret of __cdecl
  // and 8 is two words. With false the scan claims nothing, so even a 0 must not be reported.
  const Case cases[] = {
      {"crvInitAction __cdecl in a table library", L"C:\\Vel\\AUXOPS.DLL",
       {Returns("crvDoAction", true, 4), Returns("crvInitAction", true, 0)}, "init-table",
       L"AUXOPS.DLL, the library of 1 row of the initialisation table (action 8526), found at C:\\Vel\\AUXOPS.DLL: "
       L"velInitActions calls its crvInitAction, which does not use the WINAPI calling convention: its code returns "
       L"with ret, leaving its argument on the caller's stack",
       L"declare crvInitAction WINAPI with its one argument, by its type in velservice.h (CRV_INIT_ACTION "
       L"crvInitAction;)"},
      {"crvInitAction of two words in a table library", L"C:\\Vel\\hidops.dll", {Returns("crvInitAction", true, 8)},
       "init-table", L"hidops.dll, the library of 3 rows", L"CRV_INIT_ACTION crvInitAction;"},
      {"crvDoAction __cdecl in a table library, which the walk does not call", L"C:\\Vel\\AUXOPS.DLL",
       {Returns("crvDoAction", true, 0), Returns("crvInitAction", true, 4)}, nullptr, L"", L""},
      {"crvDoActionEx __cdecl in KeyPush.dll", L"C:\\Vel\\KeyPush.dll", {Returns("crvDoActionEx", true, 0)}, "key-push",
       L"KeyPush.dll, found at C:\\Vel\\KeyPush.dll: key pushes (crvExecActionEx) call its crvDoActionEx, which does "
       L"not use the WINAPI calling convention",
       L"CRV_DO_ACTION_EX crvDoActionEx;"},
      {"crvDoAction __cdecl in a library the dispatcher names", L"C:\\Vel\\HotOps.dll",
       {Returns("crvDoAction", true, 0)}, "fixed-libraries",
       L"Presses of actions 1000, 1001, 1002 load C:\\Vel\\HotOps.dll, whatever their records say, and call its "
       L"crvDoAction, which does not use the WINAPI calling convention",
       L"CRV_DO_ACTION crvDoAction;"},
      {"code the scan claims nothing about", L"C:\\Vel\\KeyPush.dll", {Returns("crvDoActionEx", false, 0)}, nullptr,
       L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto library = [&](const std::wstring& path) {
      // The length test comes first because size() - 11 would wrap round on a shorter path and
      // compare would throw. 11 is the length of "KeyPush.dll".
      const bool key_push = path.size() >= 11 && path.compare(path.size() - 11, 11, L"KeyPush.dll") == 0;
      LibraryFile file = key_push ? Usable(path, {"crvDoActionEx"}) : Usable(path);
      // The path must match in case too. That keeps the routes apart: code set for HotOps.dll is
      // met by the dispatcher's path but not by the table's HOTOPS.DLL, so only one problem
      // arises.
      if (path == c.path) file.entry_code = c.code;
      return file;
    };
    const FindBare find = [&](const std::wstring& name) { return library(L"C:\\Vel\\" + name); };
    const Findings found = CheckLoadedByName(GoodInstall(), L"beside the product's programs", find, library);
    if (c.check == nullptr) {
      EXPECT_EQ(CountProblems(found), 0u) << Show(found);
      continue;
    }
    ASSERT_EQ(CountProblems(found), 1u) << Show(found);
    const Finding* f = FindingWith(found, c.check, Verdict::kProblem, c.words);
    // f is dereferenced next, so a null must end the test here; the cases after it then do not
    // run.
    ASSERT_NE(f, nullptr) << Show(found);
    EXPECT_NE(f->mend.find(c.mend), std::wstring::npos) << Narrow(f->mend);
    // Its check gives no "ok" line beside the problem.
    for (const Finding& other : found) EXPECT_FALSE(other.check == c.check && other.verdict == Verdict::kOk) << Show(found);
  }
}

}  // namespace
}  // namespace vel::test
