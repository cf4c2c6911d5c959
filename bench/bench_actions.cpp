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

#include "bench.h"
#include "vel_test.h"
#include "velservice.h"

namespace {

constexpr wchar_t kProduct[] = L"Software\\Corvane\\Corvane Vel";
constexpr wchar_t kAction[] = L"Software\\Corvane\\Corvane Vel\\Schemes\\Default\\8423";
constexpr DWORD kActionId = 8423;

std::wstring Fake() { return vel::test::ExeDir() + L"\\fakes\\fake_action.dll"; }

// The registry calls of one value read: open, query, close.
void ReadValue(HKEY root, const wchar_t* key, const wchar_t* name, void* data, DWORD size) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return;
  DWORD type = REG_NONE;
  ::RegQueryValueExW(opened, name, nullptr, &type, static_cast<BYTE*>(data), &size);
  ::RegCloseKey(opened);
}

void BareExecAction() {
  wchar_t folder[MAX_PATH] = L"";
  ReadValue(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", folder, 260);
  HKEY exists = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kAction, 0, KEY_READ, &exists) == ERROR_SUCCESS) ::RegCloseKey(exists);
  PadRegButtonData record = {};
  PadData& d = record.padData;
  d.padButton.ulButtonOrdinal = kActionId;
  d.padButton.ulShiftFlags = 1;
  ReadValue(HKEY_CURRENT_USER, kAction, L"Assignment", d.szAssignment, 260);
  ReadValue(HKEY_CURRENT_USER, kAction, L"szActionDll", d.szActionDll, 260);
  ReadValue(HKEY_CURRENT_USER, kAction, L"Name", d.szName, 260);
  ReadValue(HKEY_CURRENT_USER, kAction, L"Icon", d.szIcon, 260);
  ReadValue(HKEY_CURRENT_USER, kAction, L"AssignmentDisplay", d.szAssignmentDisplay, 260);
  ReadValue(HKEY_CURRENT_USER, kAction, L"Alias", &d.dwAlias, 4);
  ReadValue(HKEY_CURRENT_USER, kAction, L"Flags", &d.dwFlags, 4);
  ReadValue(HKEY_CURRENT_USER, kAction, L"IconId", &d.dwIconId, 4);
  ReadValue(HKEY_CURRENT_USER, kAction, L"AltIconId", &d.dwIconId, 4);
  ReadValue(HKEY_CURRENT_USER, kAction, L"HelpId", &d.dwHelpId, 4);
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
  ::CopyFileW(Fake().c_str(), (install.path() + L"\\Act.dll").c_str(), FALSE);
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

  ::RegDeleteKeyW(HKEY_CURRENT_USER, kAction);
  ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation");
  return ratio;
}

// ---- init_actions ------------------------------------------------------------------

// The rows as the walk makes them: its calls, against the library's own table.
struct Row {
  DWORD id;
  const wchar_t* library;
};
Row g_rows[87];

void BareInitActions() {
  for (const Row& row : g_rows) {
    HMODULE library = ::LoadLibraryExW(row.library, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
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
  const wchar_t* names[] = {L"AUXOPS.DLL", L"MENUOPS.DLL", L"HOTOPS.DLL", L"RIMOPS.DLL", L"hidops.dll", L"CRVOPS.DLL"};
  for (const wchar_t* name : names) ::CopyFileW(Fake().c_str(), (folder.path() + L"\\" + name).c_str(), FALSE);
  DLL_DIRECTORY_COOKIE cookie = ::AddDllDirectory(folder.path().c_str());
  // The table's order and names, from a walk the fakes would record; here
  // taken from the documented runs: 1, 20, 23, 37, 3, 1 and 2 rows.
  static const DWORD ids[] = {8526, 8530, 8531, 8532, 8533, 8534, 8535, 8536, 8537, 8538, 8541, 8542, 8543, 8544, 8546,
                              8547, 8529, 621,  8545, 8518, 8610, 414,  305,  430,  438,  439,  425,  411,  511,  611,
                              612,  413,  613,  614,  615,  616,  618,  619,  620,  8548, 8549, 1000, 1001, 1002, 8617,
                              8301, 8550, 8507, 8420, 8421, 8596, 8601, 8604, 623,  8605, 8422, 8423, 8424, 8513, 8514,
                              8554, 8553, 8559, 8555, 8556, 8557, 8558, 8589, 8590, 8591, 8592, 8593, 8594, 8595, 8587,
                              8577, 8597, 8598, 8599, 8600, 8600, 7577, 7587, 7430, 8527, 8602, 8603};
  const int runs[] = {1, 20, 23, 37, 3, 1, 2};
  const wchar_t* run_names[] = {names[0], names[1], names[2], names[3], names[4], names[5], names[3]};
  int row = 0;
  for (int r = 0; r < 7; ++r) {
    for (int k = 0; k < runs[r]; ++k, ++row) g_rows[row] = {ids[row], run_names[r]};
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
