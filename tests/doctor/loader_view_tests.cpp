// The doctor's and velctl press's view of a library as the loader will load
// it, on real files: crafted files whose tables use bytes twice (the doctor
// answers at once and in a few lines, whatever their size).
#include <windows.h>

#include <string>

#include "crafted_pe.h"
#include "doctor_fixture.h"

namespace vel::test {
namespace {

namespace crafted = vel::test::crafted;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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

}  // namespace
}  // namespace vel::test
