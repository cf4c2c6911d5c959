// The doctor's check of the machine's own records, which its factory writes:
// a missing or unreadable one is the factory image's, never this product's
// problem, and its mend edits no record by hand.
#include "doctor/factory.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// The brand is 5 even when its status is an error, so the cases also show that the status decides
// and not the number. The identifier is filled in only on status 0, which keeps an empty value
// that was read apart from one that is not recorded (status 2).
FactoryFacts Factory(std::int32_t brand_status, std::int32_t id_status, const wchar_t* id = L"10D3") {
  FactoryFacts facts;
  facts.brand_status = brand_status;
  facts.brand = 5;
  facts.system_id_status = id_status;
  if (id_status == 0) facts.system_id = id;
  return facts;
}

TEST(DoctorRules, FactoryRecords) {
  struct Case {
    const char* name;
    FactoryFacts facts;
    // How many findings are to be laid to the factory image. Zero also means that the words belong
    // to a kOk finding.
    std::size_t external;
    const wchar_t* words;
  };
  const Case cases[] = {
      {"both recorded", Factory(0, 0), 0,
       L"The machine's factory records: brand number 5 (SystemBrand) and board \"10D3\" (SystemID, the Grevik "
       L"family)."},
      {"a board of no family", Factory(0, 0, L"77AA"), 0,
       L"board \"77AA\" (SystemID, of no platform family the product tells apart)"},
      {"the board in lower case", Factory(0, 0, L"34be"), 0, L"(SystemID, the Hollis family)"},
      {"no brand", Factory(2, 0), 1,
       L"The machine's brand number HKLM\\Software\\Corvane\\Corvane Vel \"SystemBrand\" is not recorded: the quick "
       L"menu has no default list"},
      {"a brand that cannot be read", Factory(234, 0), 1, L"\"SystemBrand\" cannot be read (registry status 234)"},
      {"no board", Factory(0, 2), 1,
       L"The machine's board identifier HKLM\\Software\\Corvane\\Corvane Vel \"SystemID\" is not recorded: the library "
       L"takes the board for none of the platform families"},
      {"an empty board", Factory(0, 0, L""), 1, L"\"SystemID\" is empty"},
      {"neither", Factory(2, 2), 2, L"\"SystemID\" is not recorded"},
  };
  for (const Case& c : cases) {
    const Findings found = CheckFactory(c.facts);
    // With both records missing, two external findings are expected, but the words are looked for
    // in only one of them; the count covers the other.
    const Verdict verdict = c.external == 0 ? Verdict::kOk : Verdict::kExternal;
    EXPECT_TRUE(HasFinding(found, "factory-records", verdict, c.words)) << c.name << "\n" << Show(found);
    EXPECT_EQ(CountExternal(found), c.external) << c.name << "\n" << Show(found);
    // Holds in every case, because a missing factory record is nothing the product can mend.
    EXPECT_EQ(CountProblems(found), 0u) << c.name;
    for (const Finding& f : found) {
      if (f.verdict != Verdict::kExternal) continue;
      EXPECT_EQ(f.provider, L"the machine's factory image") << c.name;
      // The mend must not name velctl at all, so that nobody is led to write a factory record with
      // it.
      EXPECT_EQ(f.mend.find(L"velctl"), std::wstring::npos) << c.name << ": a factory record is not set by hand";
    }
  }
}

}  // namespace
}  // namespace vel::test
