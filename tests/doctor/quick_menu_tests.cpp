// The doctor's check of the user's quick menu.
#include <set>
#include <vector>

#include "doctor/quick_menu.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// Builds the facts of a quick menu as they would be read from the registry, runs CheckMenu on them
// and looks for one finding of the expected verdict and wording. Menu gives the plain state: a
// binary list read without error, and a brand number of 5. Each case then alters only the fields
// it is about, through With and a small lambda, so a new case should start from Menu too.
MenuFacts Menu(std::vector<std::uint32_t> ids, std::set<std::uint32_t> recorded) {
  MenuFacts facts;
  facts.list_status = 0;
  facts.list_type = 3;
  // Has to come before ids is moved from below, since the size is taken from it. Each ID is 4
  // bytes, so two IDs give 8.
  facts.list_size = static_cast<std::uint32_t>(ids.size() * 4);
  facts.ids = std::move(ids);
  facts.recorded = std::move(recorded);
  facts.brand_status = 0;
  facts.brand = 5;
  return facts;
}

TEST(DoctorRules, QuickMenu) {
  // These 22 IDs are the records present in most cases. The count matters: the "none yet" case
  // expects the words "22 entries, each with a record", so leaving one out here would break it.
  const std::set<std::uint32_t> general = {305,  8549, 8530, 8531, 8532, 8533, 8534, 8535, 8550, 8536, 8537,
                                           8538, 8541, 8542, 414,  8547, 8529, 621,  8545, 8546, 8543, 8544};
  struct Case {
    const char* name;
    MenuFacts facts;
    Verdict verdict;
    const wchar_t* words;
  };
  // Status 2 is the registry's "not found". The IDs and the size are cleared with it, so that the
  // facts agree with a value that does not exist.
  auto absent = [](MenuFacts& f) { f.list_status = 2, f.ids.clear(), f.list_size = 0; };
  // Some cases turn on small differences. {4242, 0} counts as 2 stored IDs, but only 4242 is named
  // as lacking a record. With hot key 425 present, 8549 is appended, so a list of only 4242 still
  // gives an entry and the wording changes. A size of 6 leaves 6 - 4 = 2 bytes ignored. Seventy
  // copies of 305 pass the limit of 64, so duplicates are counted one by one.
  const Case cases[] = {
      {"stored, each with a record", Menu({305, 414}, general), Verdict::kOk,
       L"2 stored IDs, each shown one with a "
       L"record; 2 entries are shown now"},
      {"none yet", With(Menu({}, general), absent), Verdict::kOk,
       L"its first read stores the general list of brand 5 (22 entries), each with a record"},
      {"none yet, some records missing", With(Menu({}, {305}), absent), Verdict::kNote,
       L"have no record and are left "
       L"out"},
      {"none yet, no records", With(Menu({}, {}), absent), Verdict::kProblem, L"but none of them has a record"},
      // The brand number is the factory's record, told by the factory-records check.
      {"none yet, no brand", With(Menu({}, general), [](MenuFacts& f) { f.list_status = 2, f.brand_status = 2; }),
       Verdict::kNote, L"without the machine's brand number (\"SystemBrand\", above) there is no default list"},
      {"none yet, a brand without a list",
       With(Menu({}, general), [](MenuFacts& f) { f.list_status = 2, f.brand = 9; }), Verdict::kProblem,
       L"this product has no default list for the machine's brand 9"},
      {"empty", Menu({}, general), Verdict::kNote, L"is empty (0 bytes): its next read replaces it"},
      {"nothing readable", Menu({4242, 0}, general), Verdict::kProblem,
       L"gives no entry: of its 2 stored IDs, 4242 have no record in either database. Its next read replaces it"},
      {"nothing readable but the appended 8549",
       With(Menu({4242}, general), [](MenuFacts& f) { f.hot_keys = L"425,"; }), Verdict::kProblem,
       L"Entries 4242 of the user's quick menu (1 stored ID) have no record"},
      {"some unreadable", Menu({305, 4242, 4243}, general), Verdict::kProblem,
       L"Entries 4242, 4243 of the user's quick menu (3 stored IDs)"},
      // Off mains power on a Hollis board 8543 is not shown, so its missing record is no fault now.
      {"left out by the rules",
       With(Menu({305, 8543}, {305}), [](MenuFacts& f) { f.hollis = true, f.on_mains = false; }), Verdict::kOk,
       L"2 stored IDs, each shown one with a record; 1 entry is shown now"},
      {"a text", With(Menu({305}, general), [](MenuFacts& f) { f.list_type = 1; }), Verdict::kOk,
       L"It is REG_SZ, not REG_BINARY"},
      {"odd size", With(Menu({305}, general), [](MenuFacts& f) { f.list_size = 6; }), Verdict::kNote,
       L"holds 6 bytes, not a multiple of 4: the last 2 are ignored"},
      {"unreadable value", With(Menu({}, general), [](MenuFacts& f) { f.list_status = 5; }), Verdict::kProblem,
       L"cannot be read (registry status 5)"},
      {"more than fits", Menu(std::vector<std::uint32_t>(70, 305), general), Verdict::kNote,
       L"only the first 64 shown entries fit"},
  };
  for (const Case& c : cases) {
    const Findings found = CheckMenu(c.facts);
    EXPECT_TRUE(HasFinding(found, "quick-menu", c.verdict, c.words)) << c.name << "\n" << Show(found);
    // An expected note or "ok" must not hide a problem told beside it. Where a problem is
    // expected, the number of problems is left unchecked.
    if (c.verdict != Verdict::kProblem) {
      EXPECT_EQ(CountProblems(found), 0u) << c.name << "\n" << Show(found);
    }
  }
}

}  // namespace
}  // namespace vel::test
