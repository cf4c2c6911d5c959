// velctl menu, velctl menu set: the user's quick menu through the library's
// exports.
#include <cwchar>
#include <memory>
#include <new>

#include "menu/menu_rules.h"
#include "menu/menu_list.h"
#include "store/action_keys.h"
#include "cli/velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;

std::wstring Column(std::wstring text, size_t width) {
  if (text.size() < width) text.resize(width, L' ');
  return text;
}

// The menu structure, cleared, off the stack: it holds 64 records.
std::unique_ptr<VMenuData> NewMenu() {
  std::unique_ptr<VMenuData> menu(new (std::nothrow) VMenuData());
  return menu;
}

// The stored list as the registry holds it, through the library's registry export.
bool StoredList(Context& ctx, std::vector<std::uint32_t>& ids) {
  auto read = ctx.library->Get<decltype(&PadServrGetRegistry)>("PadServrGetRegistry");
  DWORD type = 0;
  DWORD size = 0;
  return read != nullptr && ReadMenuList(read, ids, type, size) == ERROR_SUCCESS;
}

// Why no menu could be read, in words: the brand number decides the default list.
std::wstring WhyNoMenu(Context& ctx, HRESULT hr) {
  std::wstring why = L"the quick menu could not be read (" + Hex(static_cast<std::uint32_t>(hr)) + L")";
  auto brand_of = ctx.library->Get<decltype(&crvGetSystemBrand)>("crvGetSystemBrand");
  DWORD brand = 0;
  if (brand_of == nullptr) return why;
  if (brand_of(&brand) != ERROR_SUCCESS) {
    return why + L": the user has no usable stored list, and without a brand number (\"SystemBrand\") there is no "
                 L"default list";
  }
  if (vel::menu::BrandSetOf(brand) == vel::menu::BrandSet::kNone) {
    return why + L": the user has no usable stored list, and brand " + std::to_wstring(brand) +
           L" has no default list";
  }
  return why + L": neither the stored list nor the default list gave an entry with a record";
}

int Show(Context& ctx) {
  auto read = ctx.Need<decltype(&ReadVMenuData)>("ReadVMenuData");
  if (read == nullptr) return kExitFailure;
  auto menu = NewMenu();
  if (!menu) return ctx.Fail(ERROR_NOT_ENOUGH_MEMORY, L"out of memory");
  // The library leaves COM to its callers; the read asks the firmware through it.
  HRESULT hr = E_FAIL;
  {
    ComApartment com;
    hr = read(menu.get());
  }
  if (FAILED(hr)) return ctx.Fail(hr, WhyNoMenu(ctx, hr), Json::Object().Set("status", StatusJson(hr)));

  Json entries = Json::Array();
  std::wstring text = L"Quick menu of the current user: " + std::to_wstring(menu->dwNumEntries) +
                      (menu->dwNumEntries == 1 ? L" entry" : L" entries") + L"\n";
  if (menu->dwNumEntries > 0) text += L"  #   ID      name                            library\n";
  for (DWORD i = 0; i < menu->dwNumEntries && i < VMENU_MAX_ENTRIES; ++i) {
    const PadData& d = menu->actionData[i].padData;
    const std::wstring name = TextOf(d.szName);
    const std::wstring library = TextOf(d.szActionDll);
    entries.Push(Json::Object()
                     .Set("position", i + 1)
                     .Set("id", d.padButton.ulButtonOrdinal)
                     .Set("name", name)
                     .Set("library", library));
    text += L"  " + Column(std::to_wstring(i + 1), 4) + Column(std::to_wstring(d.padButton.ulButtonOrdinal), 8) +
            Column(L"\"" + name + L"\"", 32) + (library.empty() ? L"(none)" : library) + L"\n";
  }
  std::vector<std::uint32_t> stored;
  const bool has_list = StoredList(ctx, stored);
  Json stored_json = Json::Array();
  std::wstring stored_text;
  for (std::uint32_t id : stored) {
    stored_json.Push(id);
    stored_text += (stored_text.empty() ? L"" : L", ") + std::to_wstring(id);
  }
  text += has_list ? L"Stored list (" + std::to_wstring(stored.size()) + L"): " +
                         (stored_text.empty() ? L"empty" : stored_text) + L"\n"
                   : L"No stored list.\n";
  text += L"Entries left out of the stored list are those this machine cannot offer now or that have no record.";
  ctx.Emit(Json::Object()
               .Set("status", StatusJson(hr))
               .Set("lastUserActionID", menu->dwLastUserActionID)
               .Set("entries", entries)
               .Set("stored", has_list ? stored_json : Json()),
           text);
  return kExitOk;
}

int Set(Context& ctx, const std::vector<std::uint32_t>& ids) {
  if (ids.size() > VMENU_MAX_ENTRIES) {
    return ctx.Usage(L"a quick menu holds 1 to " + std::to_wstring(VMENU_MAX_ENTRIES) + L" actions, not " +
                     std::to_wstring(ids.size()));
  }
  auto get = ctx.Need<decltype(&velGetActionDataStruct)>("velGetActionDataStruct");
  auto get_parameter = ctx.Need<decltype(&velGetParametersDword)>("velGetParametersDword");
  auto write = ctx.Need<decltype(&WriteVMenuData)>("WriteVMenuData");
  if (get == nullptr || get_parameter == nullptr || write == nullptr) return kExitFailure;
  auto menu = NewMenu();
  if (!menu) return ctx.Fail(ERROR_NOT_ENOUGH_MEMORY, L"out of memory");

  // Each entry is the action's record as it stands, so that writing the menu
  // writes every field back unchanged.
  for (size_t k = 0; k < ids.size(); ++k) {
    PadRegButtonData record = {};
    record.padData.padButton.ulButtonOrdinal = ids[k];
    const HRESULT hr = get(VEL_DATABASE_LOCAL, nullptr, &record);
    if (hr == kMissingAction) {
      return ctx.Fail(hr, L"action " + std::to_wstring(ids[k]) +
                              L" has no record in the Local or the Global database; nothing was stored",
                      Json::Object().Set("id", ids[k]));
    }
    if (hr != S_OK) {
      return ctx.Fail(hr, L"action " + std::to_wstring(ids[k]) + L" could not be read (" +
                              Hex(static_cast<std::uint32_t>(hr)) + L"); nothing was stored",
                      Json::Object().Set("id", ids[k]));
    }
    menu->actionData[k].padData = record.padData;
  }
  menu->dwNumEntries = static_cast<DWORD>(ids.size());
  DWORD last = vel::menu::kLastUserActionIdOnRead;
  get_parameter(VEL_DATABASE_GLOBAL, vel::menu::kLastUserActionIdValue, &last);
  menu->dwLastUserActionID = last;

  const LONG status = write(menu.get());
  Json stored = Json::Array();
  std::wstring list;
  for (DWORD id : ids) {
    stored.Push(id);
    list += (list.empty() ? L"" : L", ") + std::to_wstring(id);
  }
  if (status != ERROR_SUCCESS) {
    // Every step was attempted; the status is the first that failed.
    const std::wstring why =
        status < 0 ? L"an action's record could not be written (" + Hex(static_cast<std::uint32_t>(status)) + L")"
                   : L"registry status " + std::to_wstring(status) +
                         L" (of the list, or of \"LastUserActionID\", which needs administrator rights)";
    return ctx.Fail(status, L"the quick menu could not be stored whole: " + why);
  }
  ctx.Emit(Json::Object().Set("stored", stored).Set("lastUserActionID", last),
           L"Stored the quick menu: " + std::to_wstring(ids.size()) + (ids.size() == 1 ? L" entry (" : L" entries (") +
               list + L"), each action's record written back as read; LastUserActionID " + std::to_wstring(last) +
               L".");
  return kExitOk;
}

// The stored list removed, the user's action records left as they are: the
// next read builds and stores the default list, as for a new user.
int Reset(Context& ctx) {
  vel::unique_hkey key;
  LONG status = ::RegOpenKeyExW(HKEY_CURRENT_USER, vel::store::kProductKeyW, 0, KEY_SET_VALUE, key.put());
  if (status == ERROR_SUCCESS) status = ::RegDeleteValueW(key.get(), vel::menu::kMenuListValue);
  const bool removed = status == ERROR_SUCCESS;
  if (!removed && status != ERROR_FILE_NOT_FOUND) {
    return ctx.Fail(status, L"the stored quick menu could not be removed (registry status " + std::to_wstring(status) +
                                L")");
  }
  ctx.Emit(Json::Object().Set("removed", removed),
           std::wstring(removed ? L"Removed the user's quick menu (\"VMenuActionIDList\")."
                                : L"The user has no stored quick menu.") +
               L" The next read of the menu stores the default list of the machine's brand.");
  return kExitOk;
}

void DefineMenu(Words& command) {
  command.Runs(Show);
  auto ids = std::make_shared<std::vector<std::uint32_t>>();
  command.Sub("set", "stores a new quick menu of these actions, in this order (WriteVMenuData)")
      .Numbers("ID", *ids, "an action with a record, 1 to 64 of them")
      .Footer("menu set reads each action's record first (copying the Global record into the Local database when\n"
              "the user has none) and writes it back whole with the menu, so that no field is lost; it keeps the\n"
              "stored \"LastUserActionID\" (9000 when there is none), which it must write to HKEY_LOCAL_MACHINE.")
      .Runs([ids](Context& ctx) { return Set(ctx, *ids); });
  command.Sub("reset", "removes the user's stored quick menu; the next read stores the default list again")
      .Runs(Reset);
}

} // namespace

VELCTL_COMMAND("menu", "the user's quick menu as the library reads it (ReadVMenuData); set stores one", DefineMenu);
