// The user's quick menu: the stored list, its fill into the caller's
// VMenuData with the entry rules, the rebuild from the default list, and
// storing a menu back.
#include "menu/quick_menu.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <optional>

#include "common/text.h"
#include "menu/default_list.h"
#include "menu/menu_rules.h"
#include "store/action_record.h"

namespace {

using vel::menu::FillOutcome;
using vel::store::kGlobal;
using vel::store::kLocal;

using vel::store::kDefaultSchemeW;
constexpr wchar_t kTouchSettingsTool[] = L"\\TouchSet\\TouchSetCPL.exe";

static_assert(VMENU_MAX_ENTRIES == vel::menu::kMaxEntries, "one bound for the menu");

// What the entry rules ask of the machine, found out on first need and kept
// for the rest of one read: the platform family, the power status, the
// touch-settings tool and the firmware's hot-key list.
class MachineFacts {
 public:
  bool hollis() {
    return Ask(hollis_, [] { return IsHollis() == TRUE; });
  }
  bool on_mains() {
    return Ask(on_mains_, [] {
      SYSTEM_POWER_STATUS power = {};
      return ::GetSystemPowerStatus(&power) != FALSE && vel::menu::IsOnMainsPower(power.ACLineStatus);
    });
  }
  bool falun() {
    return Ask(falun_, [] { return IsFalun() == TRUE; });
  }
  bool tool_present() {
    return Ask(tool_present_, [] { return vel::menu::IsTouchSettingsToolPresent() == TRUE; });
  }
  bool appends_hot_key() {
    return Ask(hot_key_, [] {
      // The query's own status is not examined: a failed one leaves the list empty.
      WCHAR hot_keys[VEL_KEY_LIST_CHARS] = {};
      crvGetHotKeys(hot_keys);
      return vel::menu::AppendsHotKeyEntry(hot_keys);
    });
  }

 private:
  template <typename Find>
  static bool Ask(std::optional<bool>& known, Find find) {
    if (!known) known = find();
    return *known;
  }

  std::optional<bool> hollis_;
  std::optional<bool> on_mains_;
  std::optional<bool> falun_;
  std::optional<bool> tool_present_;
  std::optional<bool> hot_key_;
};

// Entry slot, cleared for the read of id: the size field and bytes 4 to 15
// are the caller's and stay; every field the read may leave alone (a value
// the database lacks) is empty rather than what the caller or an earlier
// read left there, which a first-use copy would otherwise store as the
// user's record.
HRESULT ReadEntry(DWORD dwLocalGlobal, PadRegButtonDataEx& entry, DWORD id) noexcept {
  std::memset(&entry.padData, 0, sizeof entry.padData);
  entry.dwIDS = 0;
  entry.padData.padButton.ulButtonOrdinal = id;
  return velGetActionDataStructEx(dwLocalGlobal, kDefaultSchemeW, &entry);
}

FillOutcome FillMenu(DWORD dwLocalGlobal, VMenuData& menu, const DWORD* list, DWORD count,
                     MachineFacts& facts) noexcept {
  const FillOutcome fill = vel::menu::FillEntries(
      list, count,
      [&facts](std::uint32_t id) { return vel::menu::KeepsEntry(id, facts); },
      [dwLocalGlobal, &menu](std::size_t slot, std::uint32_t id) {
        return ReadEntry(dwLocalGlobal, menu.actionData[slot], id);
      },
      [&facts] { return facts.appends_hot_key(); });
  menu.dwNumEntries = fill.filled;
  menu.dwLastUserActionID = vel::menu::kLastUserActionIdOnRead;
  return fill;
}

const DWORD* Ids(const vel::unique_hglobal& block) noexcept { return static_cast<const DWORD*>(block.get()); }

} // namespace

namespace vel::menu {

LONG StoreVMenuActionIDList(const DWORD* list, DWORD count) noexcept {
  CcrvReg reg(HKEY_CURRENT_USER, kVMenuKey, kVMenuValue);
  return reg.crvSetBinaryData(reinterpret_cast<const BYTE*>(list), count * sizeof(DWORD));
}

BOOL IsTouchSettingsToolPresent() noexcept {
  WCHAR path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, path))) return FALSE;
  // "C:\Program Files (x86)" becomes "C:\Program Files".
  if (::StrStrIW(path, L"(x86)") != nullptr) ::StrTrimW(path, L" (x86)");
  // A cut path would name another file.
  if (vel::text::Append(path, MAX_PATH, kTouchSettingsTool) != vel::kOk) return FALSE;
  return crvFindvelFile(path);
}

} // namespace vel::menu

BOOL crvFindvelFile(LPCWSTR szFile) noexcept {
  if (szFile == nullptr) return FALSE;
  WIN32_FIND_DATAW found;
  const vel::unique_hfind search(::FindFirstFileW(szFile, &found));
  return search ? TRUE : FALSE;
}

LONG velGetVMenuActionIDList(HKEY hRoot, vel::unique_hglobal* ppList, LPDWORD pdwCount) noexcept {
  if (ppList == nullptr || pdwCount == nullptr) return ERROR_INVALID_PARAMETER;
  CcrvReg reg(hRoot, vel::menu::kVMenuKey, vel::menu::kVMenuValue);
  DWORD size = 0;
  LONG status = reg.crvGetBinaryDataSize(&size);
  if (status == ERROR_FILE_NOT_FOUND) {
    // No stored list yet: the user gets the default one.
    const LONG built = SetDefaultVMenuActnData();
    if (built != 0) return built;
    status = reg.crvGetBinaryDataSize(&size);
  }
  if (status != ERROR_SUCCESS) return status;
  // At least one entry's room, so that an empty value still gets a block.
  vel::unique_hglobal block(::GlobalAlloc(GPTR, size < sizeof(DWORD) ? sizeof(DWORD) : size));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  status = reg.crvGetBinaryData(static_cast<LPBYTE>(block.get()), size);
  if (status != ERROR_SUCCESS) return status;
  *pdwCount = static_cast<DWORD>(vel::menu::MenuListCount(size));
  *ppList = std::move(block);
  return ERROR_SUCCESS;
}

HRESULT ReadVMenuActionData(DWORD dwLocalGlobal, VMenuData* pVMenuData, const DWORD* pList, DWORD dwCount) noexcept {
  if (pVMenuData == nullptr) return E_INVALIDARG;
  if (pList == nullptr) return E_FAIL;
  MachineFacts facts;
  return FillMenu(dwLocalGlobal, *pVMenuData, pList, dwCount, facts).status;
}

extern "C" HRESULT WINAPI ReadVMenuData(VMenuData* pVMenuData) noexcept {
  if (pVMenuData == nullptr) return E_INVALIDARG;
  vel::unique_hglobal list;
  DWORD count = 0;
  if (velGetVMenuActionIDList(HKEY_CURRENT_USER, &list, &count) != ERROR_SUCCESS) return E_FAIL;
  MachineFacts facts;
  const FillOutcome first = FillMenu(kLocal, *pVMenuData, Ids(list), count, facts);
  if (!vel::menu::RebuildsDefaultList(count, first)) return vel::menu::MenuReadResult(first, false);

  // Nothing of the stored list could be read: the default list takes its place.
  if (::SHDeleteValueW(HKEY_CURRENT_USER, vel::menu::kVMenuKey, vel::menu::kVMenuValue) != ERROR_SUCCESS) {
    return first.status;
  }
  list.reset();
  if (velGetVMenuActionIDList(HKEY_CURRENT_USER, &list, &count) != ERROR_SUCCESS) return first.status;
  return vel::menu::MenuReadResult(FillMenu(kLocal, *pVMenuData, Ids(list), count, facts), true);
}

extern "C" LONG WINAPI WriteVMenuData(const VMenuData* pVMenuData) noexcept {
  if (pVMenuData == nullptr || pVMenuData->dwNumEntries > VMENU_MAX_ENTRIES) return ERROR_INVALID_PARAMETER;
  // Every step is attempted; the first failure is the result.
  LONG result = ERROR_SUCCESS;
  auto step = [&result](LONG status) {
    if (result == ERROR_SUCCESS) result = status;
  };
  DWORD ids[VMENU_MAX_ENTRIES] = {};
  for (DWORD i = 0; i < pVMenuData->dwNumEntries; ++i) {
    // The plain 2640-byte record: "IDS" is not written.
    PadRegButtonData record;
    std::memcpy(&record, &pVMenuData->actionData[i], sizeof record);
    step(velSetActionDataStruct(kLocal, nullptr, &record));
    ids[i] = record.padData.padButton.ulButtonOrdinal;
  }
  step(vel::menu::StoreVMenuActionIDList(ids, pVMenuData->dwNumEntries));
  step(velSetParametersDword(kGlobal, vel::menu::kLastUserActionIdValue, pVMenuData->dwLastUserActionID));
  return result;
}
