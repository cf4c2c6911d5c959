// The action IDs kept for other makers' libraries: no table of the product
// lies there, and the doctor names what the databases show of two parties
// claiming one of them.
#include <vector>

#include "actions/action_rules.h"
#include "actions/init_table.h"
#include "doctor/action_ids.h"
#include "doctor_test.h"
#include "menu/menu_rules.h"
#include "platform/key_table.h"

namespace vel::test {
namespace {

namespace rules = vel::actions;
namespace menu = vel::menu;

// Tests IsThirdPartyId at the edges of the range, then the findings of CheckActionIds. The first
// test gathers IDs from the initialisation table, the default menu lists, the media buttons and
// some single constants into one vector, and expects each to lie outside the range. The second
// makes a Global and a Local DatabaseFacts for each row with Record and compares the findings with
// the row's verdict and words. The facts are built in memory, so the row alone decides which
// records the check sees.
TEST(DoctorRules, NoActionOfTheProductLiesInTheRangeKeptForOtherMakers) {
  std::vector<std::uint32_t> ids;
  for (const rules::InitRow& row : rules::kInitTable) ids.push_back(row.action_id);
  for (menu::DefaultList list : {menu::DefaultList::kGeneral, menu::DefaultList::kFalun, menu::DefaultList::kShort}) {
    // The list comes as a pointer and a count, not as a container, so the copy ends at ids +
    // count.
    const menu::IdList listed = menu::DefaultListIds(list);
    ids.insert(ids.end(), listed.ids, listed.ids + listed.count);
  }
  ids.insert(ids.end(), std::begin(rules::kMediaButtonActions), std::end(rules::kMediaButtonActions));
  ids.insert(ids.end(), {1000, 1001, 1002, 8550, 8596, 8617, menu::kHotKeyEntryId, menu::kMainsOnlyFirstId,
                         menu::kMainsOnlySecondId, menu::kTouchSettingsId, menu::kPresentationId,
                         menu::kLastUserActionIdOnRead});
  for (std::uint32_t id : ids) EXPECT_FALSE(IsThirdPartyId(id)) << id;
  // The firmware's key codes (hot keys and bezel buttons, pressed as action IDs) are 16 bits.
  EXPECT_GT(rules::kThirdPartyFirstId, vel::keys::kSeparator);
  // No ID of the range has a library of the dispatcher's own or is a media button.
  for (std::uint32_t id : {rules::kThirdPartyFirstId, rules::kThirdPartyLastId}) {
    EXPECT_EQ(rules::LibraryOverrideFor(id), rules::FixedLibrary::kNone) << id;
    EXPECT_FALSE(rules::IsMediaButtonAction(id)) << id;
  }
  // Written as the log writes an ID (signed), the range stays positive.
  EXPECT_LE(rules::kThirdPartyLastId, 0x7FFFFFFFu);
  // Both ends belong to the range: 0x40000000 and 0x4FFFFFFF are inside, the number before the
  // first and the number after the last are outside.
  EXPECT_TRUE(IsThirdPartyId(0x40000000u));
  EXPECT_TRUE(IsThirdPartyId(0x4FFFFFFFu));
  EXPECT_FALSE(IsThirdPartyId(0x3FFFFFFFu));
  EXPECT_FALSE(IsThirdPartyId(0x50000000u));
}

// Key and ID must agree, so the key is made from the ID as decimal text, and is_id is set by hand.
ActionFacts Record(std::uint32_t id, const wchar_t* library) {
  ActionFacts action;
  action.key = std::to_wstring(id);
  action.is_id = true;
  action.id = id;
  action.library = library;
  return action;
}

TEST(DoctorRules, ACollisionIsAnIdOfTheRangeThatTwoPartiesClaim) {
  struct Case {
    const char* name;
    std::vector<ActionFacts> global;
    std::vector<ActionFacts> local;
    Verdict verdict;      // kOk: no collision; kNote here: no finding at all
    const wchar_t* words;
  };
  // One above the start of the range; in decimal it is 1073741825, the number the expected words
  // carry.
  const std::uint32_t first = 0x40000001u;
  // Libraries are compared by name, not by spelling: MYOPS is the same library as MyOps.dll, and
  // sub\hotops still counts as the product's HotOps.dll. An ID recorded in both databases is one
  // action, so the user's copy still gives "1 action".
  const Case cases[] = {
      {"another maker's action", {Record(first, L"MyOps.dll")}, {}, Verdict::kOk,
       L"1 action lies in the range kept for other makers' action libraries (1073741824 (0x40000000) to 1342177279 "
       L"(0x4FFFFFFF)); no two libraries claim one of them"},
      {"its user's copy", {Record(first, L"MyOps.dll")}, {Record(first, L"MYOPS")}, Verdict::kOk,
       L"1 action lies in the range"},
      {"one of the user's own", {}, {Record(0x4FFFFFFFu, L"X.dll")}, Verdict::kOk, L"1 action lies in the range"},
      {"the product's library in the range", {Record(first, L"RIMOPS.DLL")}, {}, Verdict::kProblem,
       L"Action 1073741825 (0x40000001) of the Global action database lies in the range kept for other makers' "
       L"action libraries (1073741824 (0x40000000) to 1342177279 (0x4FFFFFFF)), but names the product's own "
       L"RIMOPS.DLL"},
      {"the product's library by another spelling", {}, {Record(first, L"sub\\hotops")}, Verdict::kProblem,
       L"of the Local action database lies in the range"},
      {"KeyPush.dll", {Record(first, L"keypush.dll")}, {}, Verdict::kProblem, L"names the product's own keypush.dll"},
      {"two makers' libraries", {Record(first, L"AOps.dll")}, {Record(first, L"BOps.dll")}, Verdict::kProblem,
       L"Two libraries claim action 1073741825 (0x40000001): its Global record names AOps.dll, this user's Local "
       L"record BOps.dll."},
      {"below the range", {Record(0x3FFFFFFFu, L"RIMOPS.DLL")}, {Record(0x3FFFFFFFu, L"B.dll")}, Verdict::kNote, L""},
      {"above the range", {Record(0x50000000u, L"RIMOPS.DLL")}, {}, Verdict::kNote, L""},
  };
  for (const Case& c : cases) {
    DatabaseFacts global;
    global.present = true;
    global.actions = c.global;
    DatabaseFacts local;
    local.local = true;
    local.actions = c.local;
    const Findings found = CheckActionIds(global, local);
    // kNote serves as a marker in this table, so such a row has to leave the loop before
    // HasFinding would look for a note.
    if (c.verdict == Verdict::kNote) {
      EXPECT_TRUE(found.empty()) << c.name << "\n" << Show(found);
      continue;
    }
    EXPECT_TRUE(HasFinding(found, "action-ids", c.verdict, c.words)) << c.name << "\n" << Show(found);
    // A clash of two records is told once: AOps.dll in Global and BOps.dll in Local give one
    // problem, not one per database.
    EXPECT_EQ(CountProblems(found), c.verdict == Verdict::kProblem ? 1u : 0u) << c.name << "\n" << Show(found);
  }
}

}  // namespace
}  // namespace vel::test
