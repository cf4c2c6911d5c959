// velctl menu, velctl menu set, velctl menu reset: the user's quick menu
// through the library's exports.
#include <memory>
#include <new>

#include "cli/command.h"
#include "commands/commands.h"
#include "commands/reads.h"
#include "common/owners.h"
#include "menu/menu_list.h"
#include "menu/menu_rules.h"
#include "store/action_keys.h"
#include "system/com.h"
#include "text/words.h"

namespace velctl::commands {
namespace {

// Pads with spaces and never cuts: "12" in a width of 4 becomes "12" and two spaces, while a
// longer text keeps its full length and pushes the rest of its row to the right.
std::wstring Column(std::wstring text, size_t width) {
  if (text.size() < width) text.resize(width, L' ');
  return text;
}

// The menu structure, cleared, off the stack: it holds 64 records.
std::unique_ptr<VMenuData> NewMenu() { return std::unique_ptr<VMenuData>(new (std::nothrow) VMenuData()); }

// Joins the IDs with commas: 3, 7 and 12 give "3, 7, 12", and an empty list gives an empty string,
// which is why MenuText prints "empty" itself.
std::wstring IdsText(const std::vector<std::uint32_t>& ids) {
  std::wstring text;
  for (std::uint32_t id : ids) text += (text.empty() ? L"" : L", ") + std::to_wstring(id);
  return text;
}

struct Entry {
  std::uint32_t id;
  std::wstring name;
  std::wstring library;
};

// Holds two views of the menu: entries is what the library's read returned, stored is the raw list
// in the registry. They may differ, and the text output ends by saying why.
struct MenuFacts {
  HRESULT status = E_FAIL;
  DWORD last_user_action_id = 0;
  std::vector<Entry> entries;
  bool has_list = false;  // a stored list
  std::vector<std::uint32_t> stored;
};

Json MenuJson(const MenuFacts& f) {
  Json entries = Json::array();
  for (size_t i = 0; i < f.entries.size(); ++i) {
    entries.push_back({{"position", i + 1}, {"id", f.entries[i].id}, {"name", f.entries[i].name},
                       {"library", f.entries[i].library}});
  }
  return Json{{"status", StatusJson(f.status)},
              {"lastUserActionID", f.last_user_action_id},
              {"entries", entries},
              {"stored", f.has_list ? Json(f.stored) : Json()}};
}

std::wstring MenuText(const MenuFacts& f) {
  std::wstring text = L"Quick menu of the current user: " + std::to_wstring(f.entries.size()) +
                      (f.entries.size() == 1 ? L" entry" : L" entries") + L"\n";
  // The gaps in this heading follow the column widths 4, 8 and 32 used in the rows below; change
  // them together.
  if (!f.entries.empty()) text += L"  #   ID      name                            library\n";
  for (size_t i = 0; i < f.entries.size(); ++i) {
    const Entry& e = f.entries[i];
    text += L"  " + Column(std::to_wstring(i + 1), 4) + Column(std::to_wstring(e.id), 8) +
            Column(L"\"" + e.name + L"\"", 32) + (e.library.empty() ? L"(none)" : e.library) + L"\n";
  }
  text += f.has_list ? L"Stored list (" + std::to_wstring(f.stored.size()) + L"): " +
                           (f.stored.empty() ? L"empty" : IdsText(f.stored)) + L"\n"
                     : L"No stored list.\n";
  text += L"Entries left out of the stored list are those this machine cannot offer now or that have no record.";
  return text;
}

// Why no menu could be read, in words: the brand number decides the default list.
std::wstring WhyNoMenu(const Exports& x, HRESULT hr) {
  // Called after a failed read. It asks for the brand again and tests the causes in the order in
  // which they rule out a default list: no brand number, a brand without a list, and last a list
  // that gave no usable entry.
  const std::wstring why = L"the quick menu could not be read (" + Hex(static_cast<std::uint32_t>(hr)) + L")";
  DWORD brand = 0;
  if (x.crvGetSystemBrand(&brand) != ERROR_SUCCESS) {
    return why + L": the user has no usable stored list, and without a brand number (\"" +
           vel::menu::kSystemBrandValue + L"\") there is no default list";
  }
  if (vel::menu::BrandSetOf(brand) == vel::menu::BrandSet::kNone) {
    return why + L": the user has no usable stored list, and brand " + std::to_wstring(brand) +
           L" has no default list";
  }
  return why + L": neither the stored list nor the default list gave an entry with a record";
}

struct SetFacts {
  std::vector<std::uint32_t> ids;
  DWORD last = 0;
};

struct ResetFacts {
  bool removed = false;
};

} // namespace

Outcome Menu(const Invocation& invocation) {
  const Exports& x = invocation.exports();
  auto menu = NewMenu();
  // NewMenu allocates without throwing, so running out of memory shows up as a null pointer here.
  if (!menu) return Failure(ERROR_NOT_ENOUGH_MEMORY, L"out of memory");
  MenuFacts facts;
  {
    // The library leaves COM to its callers; the read asks the firmware through it.
    const ComApartment com;
    facts.status = x.ReadVMenuData(menu.get());
  }
  // Only failure codes stop here; another success code goes on to the report, where "status" shows
  // it.
  if (FAILED(facts.status)) {
    return Failure(facts.status, WhyNoMenu(x, facts.status), Json{{"status", StatusJson(facts.status)}});
  }
  facts.last_user_action_id = menu->dwLastUserActionID;
  // Bounded by the array's size as well as by the count, so a count larger than VMENU_MAX_ENTRIES
  // cannot lead past the last record.
  for (DWORD i = 0; i < menu->dwNumEntries && i < VMENU_MAX_ENTRIES; ++i) {
    const PadData& d = menu->actionData[i].padData;
    facts.entries.push_back({d.padButton.ulButtonOrdinal, TextOf(d.szName), TextOf(d.szActionDll)});
  }
  DWORD type = 0;
  DWORD size = 0;
  // Read after ReadVMenuData on purpose: for a user without a list, that call stores the default
  // one, so the list shown here can be one that has just been created.
  facts.has_list = ReadMenuList(x.PadServrGetRegistry, facts.stored, type, size) == ERROR_SUCCESS;
  return Report(std::move(facts), MenuJson, MenuText);
}

Outcome MenuSet(const Invocation& invocation) {
  const Exports& x = invocation.exports();
  SetFacts facts{invocation.Numbers("ID"), vel::menu::kLastUserActionIdOnRead};
  // Must come before the loop below, which uses the position of each ID as an index into
  // menu->actionData.
  if (facts.ids.size() > vel::menu::kMaxEntries) {
    return Mistake(L"a quick menu holds 1 to " + std::to_wstring(vel::menu::kMaxEntries) + L" actions, not " +
                   std::to_wstring(facts.ids.size()));
  }
  auto menu = NewMenu();
  if (!menu) return Failure(ERROR_NOT_ENOUGH_MEMORY, L"out of memory");
  // Each entry is the action's record as it stands, so that writing the menu
  // writes every field back unchanged.
  for (size_t k = 0; k < facts.ids.size(); ++k) {
    // Cleared anew for each action, so no field of the previous record carries over. The ordinal
    // set next tells the library which action to fetch.
    PadRegButtonData record = {};
    record.padData.padButton.ulButtonOrdinal = facts.ids[k];
    const HRESULT hr = x.velGetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &record);
    // Tested before the general failure to give a missing record its own message. Both return
    // before WriteVMenuData, the only call here that writes, so one bad ID leaves the stored menu
    // as it was.
    if (hr == vel::store::kActionMissing) {
      return Failure(hr, L"action " + std::to_wstring(facts.ids[k]) +
                             L" has no record in the Local or the Global database; nothing was stored",
                     Json{{"id", facts.ids[k]}});
    }
    if (hr != S_OK) {
      return Failure(hr, L"action " + std::to_wstring(facts.ids[k]) + L" could not be read (" +
                             Hex(static_cast<std::uint32_t>(hr)) + L"); nothing was stored",
                     Json{{"id", facts.ids[k]}});
    }
    menu->actionData[k].padData = record.padData;
  }
  menu->dwNumEntries = static_cast<DWORD>(facts.ids.size());
  // The current number is fetched so that writing the menu puts the same one back; facts.last
  // starts as kLastUserActionIdOnRead.
  x.velGetParametersDword(VEL_DATABASE_GLOBAL, vel::menu::kLastUserActionIdValue, &facts.last);
  menu->dwLastUserActionID = facts.last;
  const LONG status = x.WriteVMenuData(menu.get());
  if (status != ERROR_SUCCESS) {
    // Every step was attempted; the status is the first that failed.
    const std::wstring why =
        status < 0 ? L"an action's record could not be written (" + Hex(static_cast<std::uint32_t>(status)) + L")"
                   : L"registry status " + std::to_wstring(status) + L" (of the list, or of \"" +
                         vel::menu::kLastUserActionIdValue + L"\", which needs administrator rights)";
    return Failure(status, L"the quick menu could not be stored whole: " + why);
  }
  return Report(
      std::move(facts), [](const SetFacts& f) { return Json{{"stored", f.ids}, {"lastUserActionID", f.last}}; },
      [](const SetFacts& f) {
        return L"Stored the quick menu: " + std::to_wstring(f.ids.size()) +
               (f.ids.size() == 1 ? L" entry (" : L" entries (") + IdsText(f.ids) +
               L"), each action's record written back as read; " + vel::menu::kLastUserActionIdValue + L" " +
               std::to_wstring(f.last) + L".";
      });
}

// The stored list removed, the user's action records left as they are: the
// next read builds and stores the default list, as for a new user.
Outcome MenuReset(const Invocation&) {
  vel::unique_hkey key;
  // KEY_SET_VALUE is the right that deleting a value requires, so no wider access is requested.
  LONG status = ::RegOpenKeyExW(HKEY_CURRENT_USER, vel::store::kProductKeyW, 0, KEY_SET_VALUE, key.put());
  // Runs only if the key was opened, so status afterwards holds the result of whichever step came
  // last.
  if (status == ERROR_SUCCESS) status = ::RegDeleteValueW(key.get(), vel::menu::kMenuListValue);
  const ResetFacts facts{status == ERROR_SUCCESS};
  // ERROR_FILE_NOT_FOUND, from a missing key or a missing value, means there was nothing to
  // remove. That counts as success with removed false, so a second reset in a row does not fail.
  if (!facts.removed && status != ERROR_FILE_NOT_FOUND) {
    return Failure(status, L"the stored quick menu could not be removed (registry status " + std::to_wstring(status) +
                               L")");
  }
  return Report(
      facts, [](const ResetFacts& f) { return Json{{"removed", f.removed}}; },
      [](const ResetFacts& f) {
        return std::wstring(f.removed ? L"Removed the user's quick menu (\"" + std::wstring(vel::menu::kMenuListValue) +
                                            L"\")."
                                      : std::wstring(L"The user has no stored quick menu.")) +
               L" The next read of the menu stores the default list of the machine's brand.";
      });
}

} // namespace velctl::commands
