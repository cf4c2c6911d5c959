// Action dispatch: a button event carried out by the action's library, a key
// push carried out by KeyPush.dll, an action's state asked of its library.
#include <windows.h>

#include "actions/action_rules.h"
#include "actions/dll_action.h"
#include "actions/entry_call.h"
#include "actions/press_depth.h"
#include "actions/press_library.h"
#include "actions/state_library.h"
#include "common/text.h"
#include "frame/error_log.h"
#include "host/install.h"
#include "store/action_keys.h"
#include "velservice.h"

namespace {

using vel::actions::CDllAction;

constexpr wchar_t kNoActionDll[] = L"crvExecAction: Action %ld does not have an Action DLL";
constexpr wchar_t kNoDoAction[] = L"crvExecAction: Action %ld does not have DLL that exports crvDoAction funciton";
constexpr wchar_t kExNoDoAction[] =
    L"crvExecActionEx: Action %ld does not have DLL that exports crvDoAction funciton";
constexpr wchar_t kStateNoActionDll[] = L"velGetActionState: Action %ld does not have an Action DLL";
constexpr wchar_t kNestedTooDeep[] =
    L"crvExecAction: Action %ld is pressed more than %lu levels deep from inside action libraries";
using vel::store::kDefaultSchemeW;

// The exports, as a log entry of a library's fault names them.
constexpr wchar_t kExecAction[] = L"crvExecAction";
constexpr wchar_t kExecActionEx[] = L"crvExecActionEx";
constexpr wchar_t kGetActionState[] = L"velGetActionState";

// The error-log texts show the action ID as a signed 32-bit number.
long Shown(DWORD id) noexcept { return static_cast<long>(id); }

void LogIfOn(const wchar_t* format, DWORD id) noexcept {
  if (g_bLogOnFail) crvLogError(format, Shown(id));
}

// The library of an action in the install folder: install folder + "\" +
// name, loaded only when the folder is absolute and the name stays inside
// it. hrSetup is E_FAIL when there is no such library.
class InstalledLibrary {
 public:
  explicit InstalledLibrary(const wchar_t* name) noexcept : action_(Path(name, path_)) {}
  CDllAction& get() noexcept { return action_; }

 private:
  static const wchar_t* Path(const wchar_t* name, wchar_t (&path)[MAX_PATH]) noexcept {
    // The folder's read status is not examined: the folder reads as empty
    // when nothing holds one.
    WCHAR folder[MAX_PATH];
    vel::host::GetInstallFolder(folder);
    const bool usable =
        vel::host::ComposeInstalledLibraryPath(folder, name, path, MAX_PATH) == vel::host::InstalledPath::kOk;
    return usable ? path : nullptr;
  }

  wchar_t path_[MAX_PATH] = L"";
  CDllAction action_;
};

// What velGetActionState loads for a record's name, into path: false when
// nothing may be loaded.
bool StateLibraryPath(const wchar_t* name, wchar_t (&path)[MAX_PATH]) noexcept {
  WCHAR folder[MAX_PATH];
  vel::host::GetInstallFolder(folder);
  const auto verdict = vel::actions::JudgeStateLibrary(folder, name, path);
  return verdict == vel::actions::StateLibrary::kBare || verdict == vel::actions::StateLibrary::kInside;
}

// A media-button press: the library of file name library_name in the install
// folder with a cleared record, without a database read.
HRESULT MediaButtonPath(PadButtonData padButtonData, const char* library_name) noexcept {
  wchar_t name[MAX_PATH];
  vel::text::CopyAscii(name, MAX_PATH, library_name);
  InstalledLibrary library(name);
  PadRegButtonData record;
  vel::actions::ClearRecord(record, padButtonData.ulButtonOrdinal, padButtonData.ulShiftFlags);
  CDllAction& action = library.get();
  if (SUCCEEDED(action.hrSetup)) {
    record.dwSize = PAD_REG_BUTTON_DATA_SIZE;
    return action.DoAction(&record, kExecAction);
  }
  // This path alone takes the logging switches afresh from the registry.
  crvUpdateGlobals();
  LogIfOn(kNoDoAction, padButtonData.ulButtonOrdinal);
  return E_FAIL;
}

} // namespace

extern "C" HRESULT WINAPI crvExecAction(PadButtonData padButtonData) noexcept {
  const DWORD id = padButtonData.ulButtonOrdinal;
  const DWORD flags = padButtonData.ulShiftFlags;
  // A press from inside an action library nests; too deep a nesting is
  // refused before anything is read or loaded.
  const vel::actions::PressDepth depth;
  if (!depth.entered()) {
    if (g_bLogOnFail) crvLogError(kNestedTooDeep, Shown(id), static_cast<unsigned long>(vel::actions::kMaxNestedPresses));
    return vel::actions::kPressNestedTooDeep;
  }
  // The library is chosen by the requested ID, also when the press follows an alias.
  const vel::actions::PressLibraryChoice choice = vel::actions::ChoosePressLibrary(id);
  if (choice.source == vel::actions::PressLibrarySource::kMediaButton) {
    return MediaButtonPath(padButtonData, choice.name);
  }

  PadRegButtonData record;
  const HRESULT read = vel::actions::ReadPressRecord(id, flags, record, [](PadRegButtonData& r) {
                         return velGetActionDataStruct(vel::store::kLocal, kDefaultSchemeW, &r);
                       }).status;
  if (choice.source == vel::actions::PressLibrarySource::kFixed) {
    vel::text::CopyAscii(record.padData.szActionDll, VEL_TEXT_CHARS, choice.name);
  }

  // When no library is called, a failed read answers for itself; after a
  // read that succeeded, E_FAIL says that the action was not carried out.
  const HRESULT not_called = FAILED(read) ? read : E_FAIL;
  const DWORD shown = record.padData.padButton.ulButtonOrdinal;
  if (record.padData.szActionDll[0] == L'\0') {
    LogIfOn(kNoActionDll, shown);
    return not_called;
  }
  InstalledLibrary library(record.padData.szActionDll);
  CDllAction& action = library.get();
  if (FAILED(action.hrSetup)) {
    LogIfOn(kNoDoAction, shown);
    return not_called;
  }
  record.dwSize = PAD_REG_BUTTON_DATA_SIZE;
  return action.DoAction(&record, kExecAction);
}

extern "C" HRESULT WINAPI crvExecActionEx(DWORD dwActionID, HANDLE RemoteHandle, DWORD dwParam) noexcept {
  wchar_t name[MAX_PATH];
  vel::text::CopyAscii(name, MAX_PATH, vel::actions::kKeyPushLibrary);
  // KeyPush.dll needs crvDoActionEx only, so it is loaded without CDllAction.
  vel::unique_hmodule library(vel::actions::LoadActionLibrary(name));
  const auto do_action_ex =
      library ? vel::actions::EntryPoint<PFN_CRV_DO_ACTION_EX>(library.get(), CRV_DO_ACTION_EX_NAME) : nullptr;
  PadRegButtonDataEx record;
  vel::actions::ClearRecord(record, dwActionID, 0);
  if (do_action_ex == nullptr) {
    LogIfOn(kExNoDoAction, dwActionID);
    return E_FAIL;
  }
  record.dwSize = PAD_REG_BUTTON_DATA_EX_SIZE;
  record.padData.dwHelpId = dwParam;
  record.dwIDS = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(RemoteHandle));
  return vel::actions::CallLibraryEntry(library.get(), CRV_DO_ACTION_EX_NAME, vel::actions::EntryAddress(do_action_ex),
                                        static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(&record)), kExecActionEx,
                                        dwActionID);
}

extern "C" HRESULT WINAPI velGetActionState(PadButtonData* lppadButtonData) noexcept {
  if (lppadButtonData == nullptr) return E_INVALIDARG;
  const DWORD id = lppadButtonData->ulButtonOrdinal;
  PadRegButtonData record;
  vel::actions::ClearRecord(record, id, 0);
  const HRESULT read = velGetActionDataStruct(vel::store::kLocal, kDefaultSchemeW, &record);
  if (read != S_OK) return read;
  if (record.padData.szActionDll[0] == L'\0') {
    LogIfOn(kStateNoActionDll, id);
    return E_FAIL;
  }
  // The name as stored: a bare name by the safe search; a full path only
  // when it lies inside the install folder, judged (and loaded) with its
  // short forms expanded; anything else is refused and nothing is loaded.
  wchar_t path[MAX_PATH];
  if (!StateLibraryPath(record.padData.szActionDll, path)) return E_FAIL;
  CDllAction action(path);
  if (FAILED(action.hrSetup) || FAILED(action.GetActionStateProcAddress())) return E_FAIL;
  return action.GetActionState(lppadButtonData, kGetActionState);
}
