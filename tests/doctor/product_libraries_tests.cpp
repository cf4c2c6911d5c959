// The doctor's checks of the libraries the product names itself: the
// initialisation table's, KeyPush.dll and the dispatcher's fixed ones.
#include <map>
#include <string>

#include "doctor/product_libraries.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// Runs CheckLoadedByName against an install in three states: everything in place, two libraries
// damaged, and no install folder. The check reaches files through two callbacks, one by bare name
// and one by full path, so the test decides what exists. The name lookup reads a map that is
// altered between runs, so the order of the steps matters.
TEST(DoctorRules, LibrariesLoadedByName) {
  std::map<std::wstring, LibraryFile> found_at;
  for (const wchar_t* name :
       {L"AUXOPS.DLL", L"MENUOPS.DLL", L"HOTOPS.DLL", L"RIMOPS.DLL", L"hidops.dll", L"CRVOPS.DLL"}) {
    found_at[name] = Usable(std::wstring(L"C:\\Vel\\") + name);
  }
  found_at[L"KeyPush.dll"] = Usable(L"C:\\Vel\\KeyPush.dll", {"crvDoActionEx"});
  // Captures the map by reference, so the erase and the export change below show up in later
  // calls. Names are compared exactly, case included; one that is not in the map comes back with a
  // system-folder path and otherwise default facts.
  auto find = [&](const std::wstring& name) {
    auto it = found_at.find(name);
    if (it != found_at.end()) return it->second;
    LibraryFile missing;
    missing.path = L"C:\\windows\\system32\\" + name;
    return missing;
  };
  const FileAt file_at = [](const std::wstring& path) { return Usable(path); };
  const std::wstring looked_in = L"beside the product's programs (C:\\Vel) or in the system folder";

  Findings well = CheckLoadedByName(GoodInstall(), looked_in, find, file_at);
  EXPECT_EQ(CountProblems(well), 0u) << Show(well);
  EXPECT_TRUE(HasFinding(well, "init-table", Verdict::kOk,
                         L"87 rows; their 6 libraries export crvDoAction and "
                         L"crvInitAction and are found in C:\\Vel."))
      << Show(well);

  found_at.erase(L"RIMOPS.DLL");
  found_at[L"KeyPush.dll"].pe.exports = Exported({"crvDoAction"});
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
  // The 39 rows that share RIMOPS.DLL give a single problem, matched by both init-table checks
  // above: 1 + 1 (key-push) + 1 (fixed-libraries) = 3.
  EXPECT_EQ(CountProblems(broken), 3u) << Show(broken);

  InstallFacts none = GoodInstall();
  // The lookup still lacks RIMOPS.DLL here, so a count of zero shows that a missing folder
  // silences this check.
  none.folder_exists = false;
  EXPECT_EQ(CountProblems(CheckLoadedByName(none, looked_in, find, file_at)), 0u) << "told by the install check";
}

}  // namespace
}  // namespace vel::test
