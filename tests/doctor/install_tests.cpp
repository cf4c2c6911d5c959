// The doctor's checks of the install folder, the version and the on-screen
// program.
#include "doctor/install.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// Applies each row's change to the facts of a healthy installation and checks what the doctor
// makes of the result. CheckInstall turns the changed facts into findings, among which the row's
// check, verdict and words must appear. The number of problems is held too, so one fault must not
// be told twice.
TEST(DoctorRules, InstallFolderAndVersion) {
  struct Case {
    const char* name;
    void (*change)(InstallFacts&);
    const char* check;
    Verdict verdict;
    const wchar_t* words;
  };
  // A path such as \Vel names no drive and so depends on the current one, which is why it fails as
  // Vel does. The rows for a file and for a folder not there both clear folder_exists;
  // folder_is_file alone tells them apart.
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
      {"not installed", [](InstallFacts& f) { f.folder_status = 2, f.version_status = 2; }, "install-folder",
       Verdict::kProblem, L"The product is not installed: neither an install folder nor a version is recorded"},
      {"no on-screen program", [](InstallFacts& f) { f.on_screen_program = false; }, "on-screen-program",
       Verdict::kNote, L"VelOv.exe is not in the install folder"},
  };
  for (const Case& c : cases) {
    // Made anew for each row, so that no change carries over into the next.
    InstallFacts facts = GoodInstall();
    c.change(facts);
    const Findings found = CheckInstall(facts);
    EXPECT_TRUE(HasFinding(found, c.check, c.verdict, c.words)) << c.name << "\n" << Show(found);
    // Exactly one problem, even where two facts are bad: with folder and version both at status 2,
    // the doctor must give the single finding that the product is not installed, not one for each.
    EXPECT_EQ(CountProblems(found), c.verdict == Verdict::kProblem ? 1u : 0u) << c.name << "\n" << Show(found);
  }
}

}  // namespace
}  // namespace vel::test
