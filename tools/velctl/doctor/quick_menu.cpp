/*
 * Works out what the user's quick menu will show, from facts gathered beforehand, and reports it
 * as findings. The registry status of the stored list picks one of three paths: no list, so the
 * default list for the machine's brand is judged; a failed read, which is reported as such; or a
 * list that was read, whose IDs are run through the menu's own rules. Those rules are called with
 * answers taken from the facts. The first two paths return with a single finding, while the last
 * can add notes on the list's size.
 */
#include "doctor/quick_menu.h"

#include "doctor/wording.h"
#include "menu/menu_list.h"
#include "menu/menu_rules.h"
#include "store/action_keys.h"
#include "text/words.h"

namespace velctl::doctor {

namespace menu = vel::menu;

namespace {

// The registry's number for REG_BINARY. It only decides whether a remark on the type is added to
// the wording; another type does not change the verdict.
constexpr std::uint32_t kRegBinary = 3;

// The entry rules' questions, answered from the gathered facts. Whether the
// touch-settings tool is there is not asked: 8610 is taken as shown, so that
// its record is checked as well.
struct MenuEntryFacts {
  // Held by reference, so the facts must outlive this object; CheckMenu keeps it as a local for
  // the length of one call.
  const MenuFacts& facts;
  bool hollis() const { return facts.hollis; }
  bool on_mains() const { return facts.on_mains; }
  bool falun() const { return facts.falun; }
  bool tool_present() const { return true; }
};

}  // namespace

// The order of the tests matters: the status is settled before the type, size and IDs are used,
// and an empty list is dealt with before the fill is tried.
Findings CheckMenu(const MenuFacts& facts) {
  constexpr char kCheck[] = "quick-menu";
  Findings found;
  const std::wstring kList =
      std::wstring(L"HKCU\\") + vel::store::kProductKeyW + L" \"" + vel::menu::kMenuListValue + L"\"";
  const std::wstring brand_value = vel::menu::kSystemBrandValue;
  // Status 2 is Windows' ERROR_FILE_NOT_FOUND: the value or its key is absent, which is normal
  // before the first read. Other non-zero statuses are real read failures and are handled further
  // down.
  if (facts.list_status == 2) {
    // No stored list: the first read builds the default one from the brand number.
    if (facts.brand_status != 0) {
      // The brand number is the factory's record: told with what provides it (factory-records).
      found.push_back(Make(kCheck, Verdict::kNote, L"",
                           L"The user has no stored quick menu, and without the machine's brand number (\"" +
                               brand_value +
                               L"\", above) there is no default list: the quick menu stays empty (ReadVMenuData "
                               L"answers E_FAIL) until the brand number is back or a menu is stored."));
      return found;
    }
    const menu::DefaultList list = menu::ChooseDefaultList(facts.brand, facts.falun);
    if (list == menu::DefaultList::kNone) {
      found.push_back(Make(kCheck, Verdict::kProblem, L"",
                           L"The user has no stored quick menu, and this product has no default list for the "
                           L"machine's brand " +
                               Number(facts.brand) + L": the quick menu stays empty (ReadVMenuData answers E_FAIL).",
                           L"store a quick menu for the user: velctl menu set ID..."));
      return found;
    }
    const menu::IdList ids = menu::DefaultListIds(list);
    std::vector<std::uint32_t> missing;
    for (std::size_t i = 0; i < ids.count; ++i) {
      if (facts.recorded.count(ids.ids[i]) == 0) missing.push_back(ids.ids[i]);
    }
    const std::wstring which = L"the " + Widen(menu::DefaultListName(list)) + L" list of brand " + Number(facts.brand) +
                               L" (" + Number(ids.count) + L" entries)";
    // Tested before the partial case, which would also be true here. With a list of 5 entries, 5
    // missing records are a problem, 2 are only a note, and none gives kOk.
    if (missing.size() == ids.count) {
      found.push_back(Make(kCheck, Verdict::kProblem, L"",
                           L"The user has no stored quick menu; its first read stores " + which +
                               L", but none of them has a record: the quick menu stays empty.",
                           kSampleDatabaseMend));
    } else if (!missing.empty()) {
      found.push_back(Make(kCheck, Verdict::kNote, L"",
                           L"The user has no stored quick menu; its first read stores " + which + L". Actions " +
                               IdList(missing) + L" have no record and are left out."));
    } else {
      found.push_back(
          Make(kCheck, Verdict::kOk, L"",
               L"The user has no stored quick menu yet; its first read stores " + which + L", each with a record."));
    }
    return found;
  }
  if (facts.list_status != 0) {
    found.push_back(Make(
        kCheck, Verdict::kProblem, L"",
        kList + L" cannot be read (registry status " + Number(static_cast<std::uint32_t>(facts.list_status)) + L").",
        L"store the menu afresh: velctl menu set ID..."));
    return found;
  }

  const std::wstring type_note = facts.list_type == kRegBinary
                                     ? L""
                                     : L" It is " + RegistryTypeName(facts.list_type) +
                                           L", not REG_BINARY; the library reads its bytes as IDs all the same.";
  // The byte count can be above zero here, as 3 bytes hold no whole ID; the wording gives it,
  // because the note on leftover bytes below is not reached.
  if (facts.ids.empty()) {
    found.push_back(Make(kCheck, Verdict::kNote, L"",
                         L"The user's stored quick menu is empty (" + Plural(facts.list_size, L"byte", L"bytes") +
                             L"): its next read replaces it with the default list." + type_note));
    return found;
  }
  MenuEntryFacts entry_facts{facts};
  // Runs the menu's own fill on the stored IDs, with the callbacks answering from the facts:
  // whether an entry is kept, whether its record exists, and whether the hot key entry is
  // appended. An ID without a record answers kActionMissing, as a load of it would.
  const menu::FillOutcome fill = menu::FillEntries(
      facts.ids.data(), facts.ids.size(), [&](std::uint32_t id) { return menu::KeepsEntry(id, entry_facts); },
      [&](std::size_t, std::uint32_t id) { return facts.recorded.count(id) != 0 ? vel::kOk : vel::store::kActionMissing; },
      [&] { return menu::AppendsHotKeyEntry(facts.hot_keys.c_str()); });
  std::vector<std::uint32_t> missing;
  for (std::uint32_t id : facts.ids) {
    // Counts only entries the menu would show: a zero ID or one the entry rules drop needs no
    // record. The whole list is walked, also past kMaxEntries, and an ID stored twice is named
    // twice.
    if (id != 0 && menu::KeepsEntry(id, entry_facts) && facts.recorded.count(id) == 0) missing.push_back(id);
  }
  const std::wstring stored = Plural(facts.ids.size(), L"stored ID", L"stored IDs");
  // Comes first because missing may be filled in this case too, and the next branch would then say
  // that entries are left out when in fact the whole list gets replaced.
  if (menu::RebuildsDefaultList(facts.ids.size(), fill)) {
    found.push_back(Make(kCheck, Verdict::kProblem, L"",
                         L"The user's quick menu gives no entry: of its " + stored +
                             (missing.empty() ? std::wstring(L", none that is shown has a record")
                                              : L", " + IdList(missing) + L" have no record in either database") +
                             L". Its next read replaces it with the default list." + type_note,
                         L"store a menu of actions that exist (velctl menu set ID...), or restore their records"));
  } else if (!missing.empty()) {
    found.push_back(Make(kCheck, Verdict::kProblem, L"",
                         L"Entries " + IdList(missing) + L" of the user's quick menu (" + stored +
                             L") have no record in either database: they are left out of the menu." + type_note,
                         L"store the menu without them (velctl menu set ID...), or restore their records"));
  } else {
    found.push_back(Make(kCheck, Verdict::kOk, L"",
                         L"The user's quick menu: " + stored + L", each shown one with a record; " +
                             Plural(fill.filled, L"entry is", L"entries are") + L" shown now." + type_note));
  }
  // These last two notes are added to the verdict above and do not replace it. For example, 10
  // bytes hold two IDs and leave 10 % 4 = 2 bytes over.
  if (facts.list_size % 4 != 0) {
    found.push_back(Make(kCheck, Verdict::kNote, L"",
                         kList + L" holds " + Plural(facts.list_size, L"byte", L"bytes") +
                             L", not a multiple of 4: the last " + Number(facts.list_size % 4) + L" are ignored."));
  }
  // Compares the stored count, before any entry is dropped, so the note can appear even when fewer
  // entries than the limit are shown.
  if (facts.ids.size() > menu::kMaxEntries) {
    found.push_back(Make(kCheck, Verdict::kNote, L"",
                         L"The stored quick menu has " + Plural(facts.ids.size(), L"ID", L"IDs") +
                             L": only the first " + Number(menu::kMaxEntries) + L" shown entries fit the menu."));
  }
  return found;
}

}  // namespace velctl::doctor
