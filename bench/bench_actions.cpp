// Action execution against the platform calls it makes, in the same run:
//   exec_action   crvExecAction against the bare sequence of every Win32 call
//                 it makes: the install-folder read, the existence test and
//                 the ten value reads of the record (each an open, a query
//                 and a close), the load, the two lookups, the call and the
//                 release;
//   init_actions  velInitActions against 87 bare load, lookup, lookup, call,
//                 release sequences over the same libraries.
// The libraries are the test fakes (build/bin/fakes), which do nothing when
// no journal is asked for; both sides load the same files with the same
// flags. Nothing is cached on either side.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actions/init_table.h"
#include "bench.h"
#include "bench_fakes.h"
#include "bench_registry.h"
#include "vel_test.h"
#include "velservice.h"

namespace {

constexpr DWORD kActionId = 8423;
const std::wstring& kProduct = velbench::kProductKey;
const std::wstring kAction = velbench::ActionKey(kActionId);

void BareExecAction() {
  wchar_t folder[MAX_PATH] = L"";
  velbench::BareRead(HKEY_LOCAL_MACHINE, kProduct.c_str(), L"InstalledLocation", folder, 260);
  velbench::BareExists(HKEY_CURRENT_USER, kAction.c_str());
  PadRegButtonData record = {};
  PadData& d = record.padData;
  d.padButton.ulButtonOrdinal = kActionId;
  d.padButton.ulShiftFlags = 1;
  velbench::BareReadRecord(HKEY_CURRENT_USER, kAction.c_str(), d);
  wchar_t path[MAX_PATH];
  wcscpy_s(path, folder);
  wcscat_s(path, L"\\");
  wcscat_s(path, d.szActionDll);
  HMODULE library = ::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (library == nullptr) return;
  auto do_action = reinterpret_cast<PFN_CRV_DO_ACTION>(
      reinterpret_cast<void*>(::GetProcAddress(library, CRV_DO_ACTION_NAME)));
  auto init_action = reinterpret_cast<PFN_CRV_INIT_ACTION>(
      reinterpret_cast<void*>(::GetProcAddress(library, CRV_INIT_ACTION_NAME)));
  if (do_action != nullptr && init_action != nullptr) {
    record.dwSize = PAD_REG_BUTTON_DATA_SIZE;
    do_action(&record);
  }
  ::FreeLibrary(library);
}

double ExecAction(const velbench::Options& options) {
  vel::test::TempDir install;
  velbench::PlaceFake(install.path(), L"Act.dll");
  vel::test::WriteString(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", install.path());
  PadRegButtonData record = {};
  record.padData.padButton.ulButtonOrdinal = kActionId;
  wcscpy_s(record.padData.szActionDll, L"Act.dll");
  wcscpy_s(record.padData.szName, L"Bench action");
  wcscpy_s(record.padData.szAssignment, L"Fn+F9");
  velSetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &record);

  const HRESULT check = crvExecAction(PadButtonData{kActionId, 1});
  if (check != S_OK) std::fprintf(stderr, "velbench: crvExecAction answered 0x%08lX\n", static_cast<unsigned long>(check));
  auto ours = [] { crvExecAction(PadButtonData{kActionId, 1}); };
  const double ratio = velbench::MedianRatio(options, options.iterations, ours, BareExecAction);

  ::RegDeleteKeyW(HKEY_CURRENT_USER, kAction.c_str());
  ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProduct.c_str(), L"InstalledLocation");
  return ratio;
}

// ---- init_actions ------------------------------------------------------------------

// The rows as the walk makes them: the library's own table, its names as
// the walk hands them to the loader.
struct Row {
  DWORD id;
  std::wstring library;
};
std::vector<Row> g_rows;

void BareInitActions() {
  for (const Row& row : g_rows) {
    HMODULE library = ::LoadLibraryExW(row.library.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (library == nullptr) continue;
    ::GetProcAddress(library, CRV_DO_ACTION_NAME);
    auto init_action = reinterpret_cast<PFN_CRV_INIT_ACTION>(
        reinterpret_cast<void*>(::GetProcAddress(library, CRV_INIT_ACTION_NAME)));
    if (init_action != nullptr) init_action(row.id);
    ::FreeLibrary(library);
  }
}

double InitActions(const velbench::Options& options) {
  // The libraries are found by the safe search through a folder added to
  // it, the same for both sides (the bench's own folder is the build's).
  vel::test::TempDir folder;
  velbench::PlaceInitLibraries(folder.path());
  DLL_DIRECTORY_COOKIE cookie = ::AddDllDirectory(folder.path().c_str());
  g_rows.clear();
  for (const vel::actions::InitRow& row : vel::actions::kInitTable) {
    const std::string name = row.library;
    g_rows.push_back({row.action_id, std::wstring(name.begin(), name.end())});
  }

  const HRESULT check = velInitActions();
  if (check != S_OK) std::fprintf(stderr, "velbench: velInitActions answered 0x%08lX\n", static_cast<unsigned long>(check));
  auto ours = [] { velInitActions(); };
  const double ratio = velbench::MedianRatio(options, options.iterations / 20, ours, BareInitActions);
  if (cookie != nullptr) ::RemoveDllDirectory(cookie);
  return ratio;
}

} // namespace

VELBENCH_FIGURE("exec_action", ExecAction);
VELBENCH_FIGURE("init_actions", InitActions);
