// The doctor's checks of the install folder, the version, the installed
// package and the on-screen program.
#include "doctor/install.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// Each row starts from the facts of a sound install, changes them, and looks for one finding by
// its check, verdict and words. The problem count then catches findings the row did not mean to
// cause. The row "not installed" shows why both are needed: it sets both statuses to 2 and clears
// the packages, yet expects one problem, so CheckInstall has to tell the two absent records in a
// single finding.
TEST(DoctorRules, InstallFolderAndVersion) {
  struct Case {
    const char* name;
    // A plain function pointer, so a row's lambda can capture nothing: all it changes has to be
    // reached through the reference. An empty body tests the sound facts themselves.
    void (*change)(InstallFacts&);
    // The finding looked for need not carry the name of the changed fact: a changed version is
    // told under "package", where it is compared with the installed release.
    const char* check;
    // This also sets the expected problem count: a row of kOk or kNote expects 0, so a note must
    // not count as a problem.
    Verdict verdict;
    const wchar_t* words;
  };
  const Case cases[] = {
      {"well", [](InstallFacts&) {}, "install-folder", Verdict::kOk, L"Install folder C:\\Vel (from the product key)"},
      {"none", [](InstallFacts& f) { f.folder_status = 2; }, "install-folder", Verdict::kProblem,
       L"No install folder is recorded (velGetTargetDir answered registry status 2)"},
      {"in the 64-bit view", [](InstallFacts& f) { f.folder_status = 2, f.recorded_in_64bit_view = true; },
       "install-folder", Verdict::kProblem, L"in the 64-bit registry view only"},
      {"empty", [](InstallFacts& f) { f.folder.clear(); }, "install-folder", Verdict::kProblem, L"is empty"},
      {"relative", [](InstallFacts& f) { f.folder = L"Vel"; }, "install-folder", Verdict::kProblem,
       L"is not an absolute path"},
      {"current drive's root", [](InstallFacts& f) { f.folder = L"\\Vel"; }, "install-folder", Verdict::kProblem,
       L"is not an absolute path"},
      {"a file", [](InstallFacts& f) { f.folder_exists = false, f.folder_is_file = true; }, "install-folder",
       Verdict::kProblem, L"is a file, not a folder"},
      {"not there", [](InstallFacts& f) { f.folder_exists = false; }, "install-folder", Verdict::kProblem,
       L"is recorded, but it is not there"},
      {"no version", [](InstallFacts& f) { f.version_status = 2; }, "version", Verdict::kProblem,
       L"No version is recorded"},
      {"not installed", [](InstallFacts& f) { f.folder_status = 2, f.version_status = 2, f.packages.clear(); },
       "install-folder",
       Verdict::kProblem, L"The product is not installed: neither an install folder nor a version is recorded"},
      {"no on-screen program", [](InstallFacts& f) { f.on_screen_program = false; }, "on-screen-program",
       Verdict::kNote, L"VelOv.exe is not in the install folder"},
      {"package", [](InstallFacts&) {}, "package", Verdict::kOk,
       L"Package {A1E8790E-E327-5AEC-81AD-2525B2846617} (1.0.0.1), installed by Windows Installer"},
      {"records made by hand", [](InstallFacts& f) { f.packages.clear(); }, "package", Verdict::kNote,
       L"Windows Installer knows no release of the product's package"},
      {"two releases",
       [](InstallFacts& f) { f.packages.push_back({L"{1D2C649A-5B7A-5B14-AFBF-EFE2F06B1F24}", L"1.0.1.1"}); },
       "package", Verdict::kProblem,
       L"2 releases of the product's package are installed: {A1E8790E-E327-5AEC-81AD-2525B2846617} (1.0.0.1), "
       L"{1D2C649A-5B7A-5B14-AFBF-EFE2F06B1F24} (1.0.1.1)"},
      {"version not the package's", [](InstallFacts& f) { f.version = L"1.0.1.1"; }, "package", Verdict::kProblem,
       L"The version the library reads (1.0.1.1) is not that of the installed package"},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so that no change leaks into the next and the rows can stand in any
    // order.
    InstallFacts facts = GoodInstall();
    c.change(facts);
    const Findings found = CheckInstall(facts);
    EXPECT_TRUE(HasFinding(found, c.check, c.verdict, c.words)) << c.name << "\n" << Show(found);
    // An exact count, not a minimum: "no version" must give its one problem without a second from
    // the comparison with the package's version.
    EXPECT_EQ(CountProblems(found), c.verdict == Verdict::kProblem ? 1u : 0u) << c.name << "\n" << Show(found);
  }
}

TEST(DoctorRules, MendsRepairTheInstalledPackageByItsProductCode) {
  // The package is known, its records are gone: the product is installed,
  // and each mend is the repair of that release.
  InstallFacts facts = GoodInstall();
  facts.folder_status = 2;
  facts.version_status = 2;
  const Findings found = CheckInstall(facts);
  // Folder and version are told apart here, while the same two statuses without a package gave one
  // finding. The count also makes sure the loop below has problems to look at.
  EXPECT_EQ(CountProblems(found), 2u) << Show(found);
  const std::wstring repair =
      L"repair the package: msiexec /i {A1E8790E-E327-5AEC-81AD-2525B2846617} REINSTALL=ALL REINSTALLMODE=omus /qn";
  for (const Finding& f : found) {
    if (f.verdict == Verdict::kProblem) {
      // Position 0 means that the mend begins with this command; more words may follow it.
      EXPECT_EQ(f.mend.find(repair), 0u) << Show(found);
    }
  }
  // Without a package of its own, the mend is an installation of the package.
  facts.packages.clear();
  // The folder counts as recorded again but is not there, and version_status is still 2. A
  // recorded folder keeps this apart from "not installed".
  facts.folder_status = 0;
  facts.folder_exists = false;
  for (const Finding& f : CheckInstall(facts)) {
    if (f.verdict == Verdict::kProblem) {
      EXPECT_EQ(f.mend.find(L"install the product from its package: msiexec /i CorvaneVel-VERSION.msi /qn"), 0u)
          << Show({f});
    }
  }
}

}  // namespace
}  // namespace vel::test
