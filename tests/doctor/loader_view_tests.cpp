// The doctor's and velctl press's view of a library as the loader will load
// it, on real files: libraries built by the test tree whose loads fail one
// way each (tests/actions/fakes/loader), and crafted files whose tables use
// bytes twice (the doctor answers at once and in a few lines, whatever
// their size).
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "crafted_pe.h"
#include "doctor_fixture.h"

namespace vel::test {
namespace {

namespace crafted = vel::test::crafted;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class LoaderView : public Doctor {};

// HOTOPS.DLL crafted so that its descriptors are read again through every
// section that maps them: a reader that followed them listed 300,000
// imports of the 43 KB file (the doctor took minutes and printed megabytes)
// and ran out of memory on the 2.7 MB one (195 million). Each is a damaged
// import table, told once for each check that meets the file.
TEST_F(LoaderView, ACraftedLibraryGetsAShortReportAtOnce) {
  struct Case {
    const char* name;
    std::uint32_t sections;
    std::uint32_t per_block;
  };
  const Case cases[] = {{"43 KB", 600, 500}, {"2.7 MB", 65000, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileBytes(InFolder(L"HOTOPS.DLL"), crafted::OverlappingSections(c.sections, c.per_block)));
    const auto text = Run(L"doctor");
    EXPECT_EQ(text.exit_code, 1u);
    const std::string damaged =
        Narrow(InFolder(L"HOTOPS.DLL")) + ", which has an import table that cannot be read (a damaged file)";
    EXPECT_TRUE(Has(text.out, damaged)) << text.out;
    EXPECT_FALSE(Has(text.out, "M0001.dll")) << "no line names a bogus import";
    EXPECT_LT(text.out.size(), 12000u) << text.out;
    // One finding each: the table's rows, the fixed library, and the records
    // that name it (as HOTOPS.DLL, and as HotOps.dll by the dispatcher).
    EXPECT_EQ(Count(text.out, "PROBLEM"), 4u) << text.out;
  }
}

// Each library in the install folder, named by action 8601's record, with
// what it needs beside it or not: the doctor and press name the fault
// exactly, with the chain that leads to it. Under Wine the 64-bit WideLib.dll
// is passed over by the loader and the load fails with 126, as when it is
// missing; Windows refuses the load as well. A dependency lacking a function
// loads under Wine with a stub in its place, which ends the program when
// called: velctl press makes no call then.
TEST_F(LoaderView, TheDoctorAndPressNameEachLoadFailureExactly) {
  struct Case {
    const char* name;
    LoadFailure failure;  // the record names its library
    bool pressed;         // crvExecAction was called
  };
  const std::string folder = Narrow(Folder());
  const Case cases[] = {
      {"A -> B -> C, C missing", LoadFailureOf(L"ChainOps.dll", folder), true},
      {"a 64-bit dependency", LoadFailureOf(L"WideOps.dll", folder), true},
      {"a function the dependency lacks", LoadFailureOf(L"NameOps.dll", folder), false},
      {"an ordinal the dependency lacks", LoadFailureOf(L"OrdinalOps.dll", folder), false},
      {"entry points forwarded to a missing library", LoadFailureOf(L"ForwardOps.dll", folder), true},
      {"libwinpthread not beside the library", LoadFailureOf(L"PosixOps.dll", folder), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [built, name] : c.failure.files) Place(built, name);
    // The Global record, and the user's copy that the first press made of it.
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(8601), L"szActionDll", c.failure.library), ERROR_SUCCESS);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, ActionKey(8601).c_str());
    const std::string path = Narrow(InFolder(c.failure.library));

    const auto doctor = Run(L"doctor");
    EXPECT_EQ(doctor.exit_code, 1u);
    EXPECT_TRUE(
        Has(doctor.out, "Action 8601 of the Global action database loads " + path + ", which " + c.failure.words))
        << doctor.out;
    EXPECT_EQ(Count(doctor.out, "PROBLEM"), 1u) << doctor.out;

    const auto press = Run(L"press 8601");
    EXPECT_EQ(press.exit_code, 1u) << press.out << press.err;
    EXPECT_TRUE(Has(press.out, "No action library was called: " + path + " " + c.failure.words)) << press.out;
    EXPECT_EQ(Has(press.out, "crvExecAction answered 0x80004005."), c.pressed) << press.out;
    EXPECT_EQ(Has(press.out, "crvExecAction was not called. "), !c.pressed) << press.out;
    if (!c.pressed) {
      EXPECT_TRUE(Has(press.out, "velctl did not call it")) << press.out;
    }
    for (const auto& [built, name] : c.failure.files) ::DeleteFileW(InFolder(name).c_str());
  }
}

// The same libraries with all they need beside them: the doctor finds
// nothing wrong, and a press calls them.
TEST_F(LoaderView, ALibraryWithAllItNeedsBesideItIsUsable) {
  for (const wchar_t* name : {L"ChainOps.dll", L"MidLib.dll", L"LeafLib.dll"}) Place(Loader(name), name);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(8601), L"szActionDll", L"ChainOps.dll"), ERROR_SUCCESS);
  const auto doctor = Run(L"doctor");
  EXPECT_EQ(doctor.exit_code, 0u) << doctor.out;
  const auto press = Run(L"press 8601");
  EXPECT_EQ(press.exit_code, 0u) << press.out;
  EXPECT_TRUE(Has(press.out, "The action library answered 0x00000000.")) << press.out;
}

}  // namespace
}  // namespace vel::test
