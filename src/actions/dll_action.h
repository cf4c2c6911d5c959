// CDllAction: one action library, loaded for the length of one exported
// call, with the entry points the dispatcher and the initialisation walk
// call; and the loader that every action library goes through.
#pragma once
#include <windows.h>

#include "common/owners.h"
#include "velservice.h"

namespace vel::actions {

// The system's LoadLibraryExW, or a stand-in for it in a test.
using LibraryLoader = HMODULE(WINAPI*)(LPCWSTR name, HANDLE file, DWORD flags);

// Whether LoadLibraryExW knows the safe search flags
// (LOAD_LIBRARY_SEARCH_*): asked of the system once, by whether kernel32
// exports AddDllDirectory (Windows 8 and later, and Vista or 7 with the
// update that added both), never judged from the error of one load.
bool SafeSearchFlagsKnown() noexcept;

// Loads an action library with the safe search: a bare file name from the
// calling program's folder and then the system folders, never from the
// current directory or PATH; a full path from that path, its dependencies
// from its own folder, the program's folder and the system folders. Any
// other name ("sub\x.dll", "..\x.dll", "\x.dll", "C:x.dll") is refused and
// nothing is loaded. Where it knows the safe search flags, a load that fails
// is a failure, whatever the error: it is never retried with another search
// order.
// Where the system does not know those flags (Windows XP, and Vista or 7
// without the update), the library itself is found by hand in the same
// order (a bare name by full path in the program's folder, then in the
// system folder) and loaded by that full path with
// LOAD_WITH_ALTERED_SEARCH_PATH. Its dependencies are then looked for in the
// system's older order: its own folder, the system folders and the Windows
// folder, and after them the current directory and PATH. Those systems have
// no way to leave the last two out of one load without a setting for the
// whole process (SetDllDirectory), which a library must not change in its
// host. The module, or null.
HMODULE LoadActionLibrary(LPCWSTR name, LibraryLoader loader = ::LoadLibraryExW) noexcept;
// The same with the system's answer given, for tests of both kinds of system.
HMODULE LoadActionLibrary(LPCWSTR name, LibraryLoader loader, bool search_flags_known) noexcept;

// One action library for one call. Constructing it loads the library and
// looks up "crvDoAction" and "crvInitAction"; destroying it releases the
// library. hrSetup tells whether the library can be used: S_OK only when it
// loaded and exports both entry points.
class CDllAction {
 public:
  // szDllName: a bare file name or a full path (see LoadActionLibrary), at
  // most 259 characters. Null or refused names load nothing.
  explicit CDllAction(LPCWSTR szDllName) noexcept;
  CDllAction(const CDllAction&) = delete;
  CDllAction& operator=(const CDllAction&) = delete;
  virtual ~CDllAction();

  // Looks up both entry points, always both; S_OK when both were found.
  HRESULT SetupAction() noexcept;
  // Looks up "crvGetActionState"; S_OK when found. Only on a usable object.
  HRESULT GetActionStateProcAddress() noexcept;

  // The entry points, each called through the stack-restoring call
  // (actions/entry_call.h) on behalf of the export caller, which a calling
  // convention mismatch names in the error log. Only after the lookups
  // above succeeded. The entry point's own result.
  HRESULT DoAction(PadRegButtonData* record, const wchar_t* caller) noexcept;
  HRESULT InitAction(DWORD id, const wchar_t* caller) noexcept;
  HRESULT GetActionState(PadButtonData* data, const wchar_t* caller) noexcept;

  unique_hmodule hDll;
  PFN_CRV_DO_ACTION pfnDoAction = nullptr;
  PFN_CRV_INIT_ACTION pfnInitAction = nullptr;
  PFN_CRV_GET_ACTION_STATE pfnGetActionState = nullptr;
  HRESULT hrSetup = S_OK;
};

// An entry point of a loaded library, typed.
template <typename F>
F EntryPoint(HMODULE module, const char* name) noexcept {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

} // namespace vel::actions
