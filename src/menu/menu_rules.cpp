/*
 * Turns a brand number and the answer to the Falun question into one of three fixed ID lists, and
 * sorts stored IDs by the check they need. ChooseDefaultList goes through BrandSetOf, and its
 * result selects the array and length in DefaultListIds. The functions keep no state, so they can
 * be called in any order.
 */
#include "menu/menu_rules.h"

#include "host/os_classify.h"

namespace vel::menu {

namespace {

// The general list; the Falun list is the same followed by the touch-settings entry.
constexpr std::uint32_t kFalunList[] = {305,  8549, 8530, 8531, 8532, 8533, 8534, 8535, 8550, 8536, 8537, 8538,
                                        8541, 8542, 414,  8547, 8529, 621,  8545, 8546, 8543, 8544, 8610};
// The general list has no array of its own: DefaultListIds hands out kFalunList with count 22,
// which stops before 8610 at index 22. An ID meant for both lists must therefore go before 8610,
// with this count and kLongestDefaultList raised too.
constexpr std::size_t kGeneralCount = 22;
static_assert(sizeof kFalunList / sizeof kFalunList[0] == kGeneralCount + 1, "the Falun list adds one entry");
static_assert(kFalunList[kGeneralCount] == kTouchSettingsId, "the Falun list ends with the touch-settings entry");
static_assert(sizeof kFalunList / sizeof kFalunList[0] == kLongestDefaultList, "the longest default list");

constexpr std::uint32_t kShortList[] = {305, 8549, 8530, 8532, 8533, 8534, 8535, 8550, 8536, 414, 8546};

} // namespace

BrandSet BrandSetOf(std::uint32_t brand) {
  switch (brand) {
    case 5:
    case 6:
    case 7:
    case 101:
    case 201:
      return BrandSet::kFullMenu;
    case 3:
    case 4:
    case 8:
    case 100:
      return BrandSet::kShortMenu;
    default:
      return BrandSet::kNone;
  }
}

DefaultList ChooseDefaultList(std::uint32_t brand, bool falun) {
  switch (BrandSetOf(brand)) {
    case BrandSet::kFullMenu:
      return falun ? DefaultList::kFalun : DefaultList::kGeneral;
    case BrandSet::kShortMenu:
      return DefaultList::kShort;
    case BrandSet::kNone:
      break;
  }
  return DefaultList::kNone;
}

// The pointer leads to constant arrays, so a caller must copy the IDs before BlankUnavailable can
// zero any.
IdList DefaultListIds(DefaultList list) {
  switch (list) {
    case DefaultList::kGeneral:
      return {kFalunList, kGeneralCount};
    case DefaultList::kFalun:
      return {kFalunList, sizeof kFalunList / sizeof kFalunList[0]};
    case DefaultList::kShort:
      return {kShortList, sizeof kShortList / sizeof kShortList[0]};
    case DefaultList::kNone:
      break;
  }
  return {nullptr, 0};
}

const char* DefaultListName(DefaultList list) {
  switch (list) {
    case DefaultList::kGeneral:
      return "general";
    case DefaultList::kFalun:
      return "Falun";
    case DefaultList::kShort:
      return "short";
    case DefaultList::kNone:
      break;
  }
  return "none";
}

bool KeepsExtendedDesktop(std::uint32_t os) { return !host::IsOlderSystem(os); }

EntryCheck CheckFor(std::uint32_t id) {
  switch (id) {
    case kHotKeyEntryId:
      // 8549 stands second in every default list, but KeepsEntry rejects it there, so its stored
      // position has no effect.
      return EntryCheck::kAppendedOnly;
    case kMainsOnlyFirstId:
    case kMainsOnlySecondId:
      return EntryCheck::kHollisMains;
    case kTouchSettingsId:
      return EntryCheck::kFalunTool;
    default:
      return EntryCheck::kRead;
  }
}

} // namespace vel::menu
