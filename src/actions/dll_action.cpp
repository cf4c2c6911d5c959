#include "actions/dll_action.h"

#include <atomic>

#include "actions/action_rules.h"
#include "actions/entry_call.h"
#include "common/text.h"

namespace vel::actions {
namespace {

// A bare name by full path in folder (folder + "\" + name); false when the
// folder is unknown or the path does not fit.
bool InFolder(const wchar_t* folder, LPCWSTR name, wchar_t (&path)[MAX_PATH]) noexcept {
  if (folder[0] == L'\0') return false;
  return text::Copy(path, MAX_PATH, folder) == kOk && text::Append(path, MAX_PATH, L"\\") == kOk &&
         text::Append(path, MAX_PATH, name) == kOk;
}

bool ProgramFolder(wchar_t (&folder)[MAX_PATH]) noexcept {
  wchar_t program[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;  // none, or cut
  return FolderOf(program, folder, MAX_PATH);
}

bool SystemFolder(wchar_t (&folder)[MAX_PATH]) noexcept {
  const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  return n != 0 && n < MAX_PATH;
}

HMODULE RunStep(LoadStep step, LPCWSTR name, LibraryLoader loader) noexcept {
  wchar_t folder[MAX_PATH] = L"";
  wchar_t path[MAX_PATH];
  switch (step) {
    case LoadStep::kSearchDefaultDirs:
      return loader(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    case LoadStep::kSearchOwnFolderAndDefaults:
      return loader(name, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    case LoadStep::kProgramFolder:
      return ProgramFolder(folder) && InFolder(folder, name, path) ? loader(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                                                                   : nullptr;
    case LoadStep::kSystemFolder:
      return SystemFolder(folder) && InFolder(folder, name, path) ? loader(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                                                                  : nullptr;
    case LoadStep::kAlteredSearchPath:
      return loader(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  return nullptr;
}

HMODULE RunPlan(const LoadPlan& plan, LPCWSTR name, LibraryLoader loader) noexcept {
  for (std::size_t i = 0; i < plan.count; ++i) {
    if (HMODULE module = RunStep(plan.steps[i], name, loader)) return module;
  }
  return nullptr;
}

// What the system answered when asked once whether it knows the safe search
// flags: 0 not asked yet, 1 yes, 2 no. Every caller that asks gets the same
// answer, so threads racing to store it store the same value.
std::atomic<int> g_search_flags{0};

} // namespace

bool SafeSearchFlagsKnown() noexcept {
  int known = g_search_flags.load();
  if (known == 0) {
    // The documented test: the flags came with AddDllDirectory, which
    // kernel32 exports exactly where LoadLibraryExW takes them.
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    known = kernel32 != nullptr && ::GetProcAddress(kernel32, "AddDllDirectory") != nullptr ? 1 : 2;
    g_search_flags.store(known);
  }
  return known == 1;
}

HMODULE LoadActionLibrary(LPCWSTR name, LibraryLoader loader, bool search_flags_known) noexcept {
  if (name == nullptr || loader == nullptr) return nullptr;
  const LibraryName kind = ClassifyLibraryName(name);
  if (kind == LibraryName::kRefused) return nullptr;
  // One plan, chosen by what the system can do: a load that fails under the
  // safe search, with whatever error, is never tried again another way.
  return RunPlan(SafeLoadPlan(kind, search_flags_known), name, loader);
}

HMODULE LoadActionLibrary(LPCWSTR name, LibraryLoader loader) noexcept {
  return LoadActionLibrary(name, loader, SafeSearchFlagsKnown());
}

CDllAction::CDllAction(LPCWSTR szDllName) noexcept {
  hDll.reset(LoadActionLibrary(szDllName));
  hrSetup = hDll ? SetupAction() : E_FAIL;
}

CDllAction::~CDllAction() = default;

HRESULT CDllAction::SetupAction() noexcept {
  // GetProcAddress on a null module would look in the calling program.
  if (!hDll) return E_FAIL;
  pfnDoAction = EntryPoint<PFN_CRV_DO_ACTION>(hDll.get(), CRV_DO_ACTION_NAME);
  pfnInitAction = EntryPoint<PFN_CRV_INIT_ACTION>(hDll.get(), CRV_INIT_ACTION_NAME);
  return pfnDoAction != nullptr && pfnInitAction != nullptr ? S_OK : E_FAIL;
}

HRESULT CDllAction::GetActionStateProcAddress() noexcept {
  if (!hDll) return E_FAIL;
  pfnGetActionState = EntryPoint<PFN_CRV_GET_ACTION_STATE>(hDll.get(), CRV_GET_ACTION_STATE_NAME);
  return pfnGetActionState != nullptr ? S_OK : E_FAIL;
}

HRESULT CDllAction::DoAction(PadRegButtonData* record, const wchar_t* caller) noexcept {
  return CallLibraryEntry(hDll.get(), CRV_DO_ACTION_NAME, EntryAddress(pfnDoAction),
                          static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(record)), caller,
                          record->padData.padButton.ulButtonOrdinal);
}

HRESULT CDllAction::InitAction(DWORD id, const wchar_t* caller) noexcept {
  return CallLibraryEntry(hDll.get(), CRV_INIT_ACTION_NAME, EntryAddress(pfnInitAction), id, caller, id);
}

HRESULT CDllAction::GetActionState(PadButtonData* data, const wchar_t* caller) noexcept {
  // The ID as the caller handed it in: the library writes into the record.
  const DWORD id = data->ulButtonOrdinal;
  return CallLibraryEntry(hDll.get(), CRV_GET_ACTION_STATE_NAME, EntryAddress(pfnGetActionState),
                          static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(data)), caller, id);
}

} // namespace vel::actions
