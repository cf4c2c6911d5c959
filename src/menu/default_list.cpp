// The default quick menu: the brand number, the choice and adjustment of the
// list, storing it, and the user's copies of its actions.
#include "menu/default_list.h"

#include <algorithm>

#include "host/os_info.h"
#include "menu/menu_rules.h"
#include "menu/quick_menu.h"
#include "store/action_record.h"
#include "velservice.h"

namespace {

using vel::store::kGlobal;
using vel::store::kLocal;

} // namespace

extern "C" LONG WINAPI crvGetSystemBrand(LPDWORD pdwBrand) noexcept {
  if (pdwBrand == nullptr) return ERROR_INVALID_PARAMETER;
  return velGetParametersDword(kGlobal, vel::menu::kSystemBrandValue, pdwBrand);
}

LONG AdjustDefaultList(LPDWORD list, DWORD count) noexcept {
  if (list == nullptr) return 1;
  const COsInfo os;
  WCHAR bezel_buttons[VEL_KEY_LIST_CHARS] = {};
  const HRESULT bezel_status = crvGetBezlButtons(bezel_buttons);
  vel::menu::BlankUnavailable(list, count, vel::menu::KeepsPresentation(bezel_status, bezel_buttons),
                              vel::menu::KeepsExtendedDesktop(os.m_Os));
  return 0;
}

HRESULT CopyListActionIDData(const DWORD* list, DWORD count) noexcept {
  if (list == nullptr || count == 0) return E_FAIL;
  HRESULT result = S_OK;
  for (DWORD i = 0; i < count; ++i) {
    // The user's own record is never replaced by the default.
    if (DoesActionIDExists(kLocal, nullptr, list[i]) == S_OK) continue;
    PadRegButtonData record = {};
    record.padData.padButton.ulButtonOrdinal = list[i];
    if (FAILED(velGetActionDataStruct(kGlobal, nullptr, &record))) continue;  // no machine record: nothing to copy
    const HRESULT written = velSetActionDataStruct(kLocal, nullptr, &record);
    if (FAILED(written)) {
      // A half-stored copy would read as the user's record from now on.
      vel::store::DeleteActionKey(HKEY_CURRENT_USER, nullptr, list[i]);
      result = vel::store::FirstFailure(result, written);
    }
  }
  return result;
}

LONG SetDefaultVMenuActnData() noexcept {
  DWORD brand = 0;
  if (crvGetSystemBrand(&brand) != ERROR_SUCCESS) return 1;
  const vel::menu::BrandSet set = vel::menu::BrandSetOf(brand);
  if (set == vel::menu::BrandSet::kNone) return 0;
  const bool falun = set == vel::menu::BrandSet::kFullMenu && IsFalun() == TRUE;
  const vel::menu::IdList chosen = vel::menu::DefaultListIds(vel::menu::ChooseDefaultList(brand, falun));

  DWORD list[vel::menu::kLongestDefaultList] = {};
  std::copy(chosen.ids, chosen.ids + chosen.count, list);
  const DWORD count = static_cast<DWORD>(chosen.count);
  LONG status = AdjustDefaultList(list, count);
  if (status == 0) status = vel::menu::StoreVMenuActionIDList(list, count);
  if (status != 0) return status;
  CopyListActionIDData(list, count);
  return 0;
}
