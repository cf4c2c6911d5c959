// velInitActions: every row of the initialisation table, in order, given to
// its library's crvInitAction.
#include <windows.h>

#include "actions/action_rules.h"
#include "actions/dll_action.h"
#include "actions/init_table.h"
#include "common/format.h"
#include "store/action_keys.h"
#include "velservice.h"

namespace {

constexpr wchar_t kInitFailed[] = L"velInitActions: Initializing '%s' Failed. dwActionID: %ld.\n";
constexpr wchar_t kNoEntryPoints[] = L"velInitActions: Get Proc Address of this DLL '%s' Failed. dwActionID: %ld.\n";

// Each failure replaces the recorded one; the write's own status does not matter.
void RecordFailure(const wchar_t* format, const wchar_t* library, DWORD id) noexcept {
  wchar_t text[MAX_PATH];
  vel::FormatText(text, MAX_PATH, format, library, static_cast<long>(id));
  velSetParametersString(vel::store::kGlobal, VEL_INIT_ACTIONS_FAILED, text);
}

} // namespace

extern "C" HRESULT WINAPI velInitActions() noexcept {
  HRESULT result = E_FAIL;
  for (const vel::actions::InitRow& row : vel::actions::kInitTable) {
    wchar_t library[MAX_PATH];
    vel::text::CopyAscii(library, MAX_PATH, row.library);
    // Loaded for this row alone, and released before the next.
    vel::actions::CDllAction action(library);
    if (FAILED(action.hrSetup)) {
      RecordFailure(kNoEntryPoints, library, row.action_id);
      continue;
    }
    result = action.InitAction(row.action_id, L"velInitActions");
    if (FAILED(result)) RecordFailure(kInitFailed, library, row.action_id);
  }
  return result;
}
