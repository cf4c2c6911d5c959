// The doctor's check of VELSERVICE.dll itself: loaded and whole, loaded but
// lacking exports, or not loadable, each in words with how to mend it.
#include "doctor/velservice.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// Starts each case from the facts of a library that loaded properly, lets the case spoil some of
// them, and checks both answers drawn from them: LibraryUsable's yes or no and the single finding
// of CheckLibrary. The two must agree, since an unusable library also has to bring the notice that
// the later checks read the registry and files themselves, and a way to mend it.
TEST(DoctorRules, TheLibraryItself) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(LibraryLoadFacts&);
    bool usable;
    Verdict verdict;
    const wchar_t* words;
    const wchar_t* mend;  // empty: none
  };
  const Case cases[] = {
      {"loaded", [](LibraryLoadFacts&) {}, true, Verdict::kOk,
       L"VELSERVICE.dll (C:\\Vel\\VELSERVICE.dll) is loaded: the checks read through its exports", L""},
      {"missing", [](LibraryLoadFacts& f) { f.loaded = false, f.file.exists = false, f.load_error = 126; }, false,
       Verdict::kProblem, L"C:\\Vel\\VELSERVICE.dll cannot be loaded: it is missing (error 126: not found)",
       L"copy the product's 32-bit VELSERVICE.dll to C:\\Vel\\VELSERVICE.dll"},
      {"not a library",
       [](LibraryLoadFacts& f) { f.loaded = false, f.file.pe.layout = pe::Layout::kNotPe, f.load_error = 193; }, false,
       Verdict::kProblem, L"cannot be loaded: it is not a Windows library (no PE image in it) (error 193: not found)",
       L"by a complete copy"},
      {"64-bit",
       [](LibraryLoadFacts& f) {
         f.loaded = false, f.file.pe.layout = pe::Layout::kPe32Plus, f.file.pe.machine = pe::kMachineAmd64;
       },
       false, Verdict::kProblem, L"it is a 64-bit library (built for x64)", L"32-bit (x86) build"},
      {"cut short", [](LibraryLoadFacts& f) { f.loaded = false, f.file.pe.cut = true; }, false, Verdict::kProblem,
       L"it is cut short", L"complete copy"},
      {"a library it imports is missing",
       [](LibraryLoadFacts& f) { f.loaded = false, NeedsMissing(f.file, {"MSVCP140.dll"}); }, false,
       Verdict::kProblem, L"it needs MSVCP140.dll", L"install MSVCP140.dll"},
      {"the file shows nothing wrong", [](LibraryLoadFacts& f) { f.loaded = false, f.load_error = 1114; }, false,
       Verdict::kProblem, L"cannot be loaded (error 1114: not found), although the file is a 32-bit library",
       L"WINEDEBUG=+loaddll"},
      {"loaded but lacking exports", [](LibraryLoadFacts& f) { f.lacking = {"velGetTargetDir", "IsFalun"}; }, false,
       Verdict::kProblem, L"is loaded but does not export velGetTargetDir, IsFalun: it is not this product's library",
       L"reinstall the product"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that one case's changes do not reach the next.
    LibraryLoadFacts facts;
    facts.file = Usable(L"C:\\Vel\\VELSERVICE.dll", {});
    facts.loaded = true;
    // The same text serves every error number, which is why the expected words read "error 193:
    // not found" and "error 1114: not found": the check must repeat the text it is given.
    facts.load_error_text = L"not found";
    // Runs after the defaults are set; earlier, they would overwrite what the case changed.
    c.change(facts);
    EXPECT_EQ(LibraryUsable(facts), c.usable) << c.name;
    const Findings found = CheckLibrary(facts);
    // Stops the test unless there is exactly one finding, because found[0] is read below.
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_TRUE(HasFinding(found, "library", c.verdict, c.words)) << c.name << "\n" << Show(found);
    if (!c.usable) {
      EXPECT_TRUE(HasFinding(found, "library", c.verdict, L"The checks below read the registry and the files "
                                                          L"themselves"))
          << c.name;
    }
    // An empty mend is found in any text, so for the loaded case this line proves nothing. The
    // next one does: the mend must be empty exactly when the library is usable.
    EXPECT_NE(found[0].mend.find(c.mend), std::wstring::npos) << c.name << ": " << Narrow(found[0].mend);
    EXPECT_EQ(found[0].mend.empty(), c.usable) << c.name;
  }
}

}  // namespace
}  // namespace vel::test
