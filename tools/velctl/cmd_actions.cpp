// velctl press, keypush, state, init: action execution through the library's
// exports, with the route of a press explained by the library's own rules.
#include <cwchar>
#include <string>

#include "actions/action_rules.h"
#include "actions/init_table.h"
#include "doctor/actions.h"
#include "doctor/examine.h"
#include "doctor/product_libraries.h"
#include "store/action_keys.h"
#include "velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;
namespace rules = vel::actions;
namespace doctor = velctl::doctor;

std::wstring Id(DWORD id) { return std::to_wstring(id); }

// ---- press ---------------------------------------------------------------------

// What crvExecAction will do with a press, worked out beforehand by the same
// rules, from the same record read and the same install folder; which file
// the press loads is the doctor's PressLibraryFor, the one copy of that route
// in velctl.
struct Route {
  // Stays S_OK for a media button, which reads no record, so a failed status here always comes
  // from a real read.
  HRESULT read = S_OK;
  bool alias_followed = false;
  // The action whose record was used: the pressed ID, or the alias target when an alias was
  // followed. Messages about a missing or empty record name this ID, not the pressed one.
  DWORD record_id = 0;
  doctor::PressLibrary press;
  std::wstring folder;
};

// Works out the route without calling the action's library. The two exports come in as parameters
// because Press has already resolved them and stopped if either was lacking.
Route PlanPress(DWORD id, DWORD flags, decltype(&velGetActionDataStruct) get,
                decltype(&velGetTargetDir) target_dir) {
  Route route;
  WCHAR folder[MAX_PATH] = L"";
  target_dir(folder);
  // The buffer starts empty and its last character is forced to a terminator, so a failed or
  // overlong folder read still gives a bounded string. An empty folder is kept as it is and
  // explained later by NotCalledReason.
  folder[MAX_PATH - 1] = L'\0';
  route.folder = folder;
  route.record_id = id;
  PadRegButtonData record = {};
  // A media button skips the read, so the record stays zeroed and the library name passed on below
  // is empty. PressLibraryFor then has only the ID to choose by.
  if (!rules::IsMediaButtonAction(id)) {
    // The dispatcher's own sequence of reads.
    const rules::PressRead read = rules::ReadPressRecord(
        id, flags, record, [get](PadRegButtonData& r) { return get(vel::store::kLocal, nullptr, &r); });
    route.read = read.status;
    route.alias_followed = read.alias_followed;
    route.record_id = read.record_id;
  }
  route.press = doctor::PressLibraryFor(id, TextOf(record.padData.szActionDll), route.folder);
  return route;
}

// The dispatcher, not the record, names the library (the media buttons are told apart).
bool DispatcherNamesLibrary(const Route& route) { return route.press.fixed && !route.press.media; }

// What velctl says of a call it did not make, after the library's fault.
constexpr wchar_t kNotPressed[] =
    L" (velctl did not call it: Windows refuses to load such a library, and the call answers 0x80004005; Wine "
    L"loads it with the function bound to a stub that ends the program when called)";

// Why no library was called, in words.
std::wstring NotCalledReason(const Route& route) {
  // The causes are tested in the order the route meets them: a name, a permitted name, a length
  // that fits, an install folder, and last the file itself. Moving a later test up would report a
  // consequence instead of the cause; a route without a name, for instance, would be blamed on the
  // folder.
  const doctor::PressLibrary& press = route.press;
  if (press.name.empty()) {
    return route.read == kMissingAction
               ? L"action " + Id(route.record_id) + L" is in neither database (scheme \"Default\")"
               : L"the record of action " + Id(route.record_id) + L" names no action library";
  }
  if (press.refused) return L"the library name \"" + press.name + L"\" would leave the install folder: refused";
  // 259 is MAX_PATH (260) less the terminator.
  if (press.too_long) return L"the install folder and \"" + press.name + L"\" are longer than 259 characters";
  if (press.path.empty()) {
    return route.folder.empty() ? L"no install folder is recorded (velctl install shows where it is looked for)"
                                : L"the install folder \"" + route.folder + L"\" is not an absolute path";
  }
  // Only a route with a full path gets this far, so what remains to explain is the file at that
  // path.
  return doctor::UnusableLibraryReason(press.path, doctor::Role::kActionLibrary);
}

int Press(Context& ctx, std::uint32_t id, std::uint32_t flags) {
  auto exec = ctx.Need<decltype(&crvExecAction)>("crvExecAction");
  auto get = ctx.Need<decltype(&velGetActionDataStruct)>("velGetActionDataStruct");
  auto target_dir = ctx.Need<decltype(&velGetTargetDir)>("velGetTargetDir");
  if (exec == nullptr || get == nullptr || target_dir == nullptr) return kExitFailure;

  const Route route = PlanPress(id, flags, get, target_dir);
  // The file the library is loaded from, when the route leads to one.
  const bool reachable = !route.press.path.empty();
  // A library that Windows refuses for a function its dependency lacks is
  // not pressed: Wine would load it with a stub that ends velctl.
  const std::wstring refused =
      reachable ? doctor::RefusedForAFunction(route.press.path, doctor::Role::kActionLibrary) : std::wstring();
  const HRESULT hr = refused.empty() ? exec(PadButtonData{id, flags}) : E_FAIL;
  // crvExecAction answers E_FAIL, or the status of a failed read, when it
  // called no library.
  const bool not_called = hr == E_FAIL || (FAILED(route.read) && hr == route.read);
  const std::wstring why = refused.empty() ? NotCalledReason(route) : refused + kNotPressed;

  std::wstring text = L"Action " + Id(id) + L", flag word " + Hex(flags) + L" (press code " +
                      std::to_wstring(rules::PressCode(flags)) + L")\n";
  if (route.press.media) {
    text += L"  media-button action: " + route.press.name + L" with a cleared record, no database read\n";
  } else {
    text += route.alias_followed ? L"  alias followed: the record of action " + Id(route.record_id) +
                                       L" is used, with flag word " + std::to_wstring(rules::kAliasShiftFlags) + L"\n"
                                 : L"  the action's own record is used\n";
    if (DispatcherNamesLibrary(route)) text += L"  the library is fixed for this action: " + route.press.name + L"\n";
  }
  if (reachable) text += L"  library: " + route.press.path + L"\n";
  std::wstring outcome;
  if (not_called) {
    outcome = L"No action library was called: " + why + L".";
  } else {
    outcome = L"The action library answered " + Hex(static_cast<std::uint32_t>(hr)) + L".";
  }
  text += (refused.empty() ? L"crvExecAction answered " + Hex(static_cast<std::uint32_t>(hr)) + L". "
                           : std::wstring(L"crvExecAction was not called. ")) +
          outcome;

  const Json json = Json::Object()
                        .Set("id", id)
                        .Set("flags", flags)
                        .Set("pressCode", rules::PressCode(flags))
                        .Set("mediaButton", route.press.media)
                        .Set("aliasFollowed", route.alias_followed)
                        .Set("recordId", route.record_id)
                        .Set("fixedLibrary", DispatcherNamesLibrary(route))
                        .Set("library", route.press.name.empty() ? Json() : Json(route.press.name))
                        .Set("path", reachable ? Json(route.press.path) : Json())
                        .Set("notCalled", not_called ? Json(why) : Json())
                        .Set("result", StatusJson(hr));
  if (FAILED(hr)) return ctx.Fail(hr, outcome, json, text);
  ctx.Emit(json, text);
  return kExitOk;
}

// ---- keypush ---------------------------------------------------------------------

int KeyPush(Context& ctx, std::uint32_t id, std::uint32_t handle, std::uint32_t param) {
  auto exec_ex = ctx.Need<decltype(&crvExecActionEx)>("crvExecActionEx");
  if (exec_ex == nullptr) return kExitFailure;
  // The number is widened as unsigned before it becomes a handle, so in a 64-bit build 0xFFFFFFFF
  // arrives as 0x00000000FFFFFFFF and is not sign-extended to INVALID_HANDLE_VALUE.
  const HRESULT hr = exec_ex(id, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle)), param);
  std::wstring text = L"crvExecActionEx answered " + Hex(static_cast<std::uint32_t>(hr)) + L".";
  // Only E_FAIL is put down to the library file; any other failure is reported by its number
  // alone.
  if (hr == E_FAIL) {
    text += L" " + doctor::UnusableLibraryReason(Widen(rules::kKeyPushLibrary), doctor::Role::kKeyPush) + L".";
  }
  const Json json =
      Json::Object().Set("id", id).Set("handle", handle).Set("param", param).Set("result", StatusJson(hr));
  if (FAILED(hr)) return ctx.Fail(hr, L"crvExecActionEx answered " + Hex(static_cast<std::uint32_t>(hr)), json, text);
  ctx.Emit(json, text);
  return kExitOk;
}

// ---- state -------------------------------------------------------------------------

// The library the record of action id names for a state, when it is one
// the library would load (as velGetActionState reads the record).
std::wstring StateLibrary(decltype(&velGetActionDataStruct) get, DWORD id) {
  PadRegButtonData record = {};
  record.padData.padButton.ulButtonOrdinal = id;
  if (get(vel::store::kLocal, nullptr, &record) != S_OK) return L"";
  const std::wstring name = TextOf(record.padData.szActionDll);
  return rules::ClassifyLibraryName(name.c_str()) == rules::LibraryName::kRefused ? L"" : name;
}

std::wstring StateFailure(HRESULT hr, decltype(&velGetActionDataStruct) get, DWORD id) {
  if (hr == kMissingAction) return L"action " + Id(id) + L" is in neither database (scheme \"Default\")";
  // An empty answer means no reason is known; State then reports the bare status.
  if (hr != E_FAIL) return L"";
  PadRegButtonData record = {};
  // The ordinal is the request as well as a field of the answer: it tells the read which action is
  // wanted, so it must be set before the call.
  record.padData.padButton.ulButtonOrdinal = id;
  // This is a second read, made after the failure, just to learn the library name. If it does not
  // answer S_OK, no reason is guessed.
  if (get(vel::store::kLocal, nullptr, &record) != S_OK) return L"";
  const std::wstring name = TextOf(record.padData.szActionDll);
  if (name.empty()) return L"the record of action " + Id(id) + L" names no action library";
  // The name is judged before the file is looked at, so a refused name is reported as refused and
  // not as a missing file.
  if (rules::ClassifyLibraryName(name.c_str()) == rules::LibraryName::kRefused) {
    return L"\"" + name + L"\" is neither a bare file name nor a full path: refused";
  }
  return doctor::UnusableLibraryReason(name, doctor::Role::kState);
}

int State(Context& ctx, std::uint32_t id) {
  auto state = ctx.Need<decltype(&velGetActionState)>("velGetActionState");
  auto get = ctx.Need<decltype(&velGetActionDataStruct)>("velGetActionDataStruct");
  if (state == nullptr || get == nullptr) return kExitFailure;
  PadButtonData data = {id, 0};
  const std::wstring library = StateLibrary(get, id);
  const std::wstring refused =
      library.empty() ? std::wstring() : doctor::RefusedForAFunction(library, doctor::Role::kState);
  const HRESULT hr = refused.empty() ? state(&data) : E_FAIL;
  std::wstring text = refused.empty() ? L"velGetActionState answered " + Hex(static_cast<std::uint32_t>(hr)) + L"."
                                      : L"velGetActionState was not called.";
  const std::wstring why = !refused.empty() ? refused + kNotPressed : FAILED(hr) ? StateFailure(hr, get, id) : L"";
  if (!why.empty()) text += L" No state was asked: " + why + L".";
  // What the library wrote into the record is agreed between it and its callers.
  text += L"\n  ulButtonOrdinal " + Id(data.ulButtonOrdinal) + L", ulShiftFlags " + Hex(data.ulShiftFlags);
  const Json json = Json::Object()
                        .Set("id", id)
                        .Set("result", StatusJson(hr))
                        .Set("ulButtonOrdinal", data.ulButtonOrdinal)
                        .Set("ulShiftFlags", data.ulShiftFlags);
  if (FAILED(hr)) {
    return ctx.Fail(hr, why.empty() ? L"velGetActionState answered " + Hex(static_cast<std::uint32_t>(hr)) : why, json,
                    text);
  }
  ctx.Emit(json, text);
  return kExitOk;
}

// ---- init ----------------------------------------------------------------------------

std::wstring ReadFailure(decltype(&velGetParametersString) get, bool& present) {
  WCHAR text[MAX_PATH] = L"";
  // The flag is what tells a missing value from one that is there but empty; both come back as an
  // empty string.
  present = get(vel::store::kGlobal, VEL_INIT_ACTIONS_FAILED, text) == ERROR_SUCCESS;
  text[MAX_PATH - 1] = L'\0';
  return present ? text : L"";
}

// Where the safe search finds a library for velctl: beside velctl.exe or in
// the system folder; empty when in neither.
std::wstring FoundAt(const std::wstring& name) {
  WCHAR program[MAX_PATH];
  WCHAR folder[MAX_PATH];
  // A return of 0 is a failure, and a return equal to the buffer size means the path was cut. Both
  // are ruled out below, since a cut path would yield the wrong folder.
  const DWORD n = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  WCHAR system[MAX_PATH] = L"";
  ::GetSystemDirectoryW(system, MAX_PATH);
  // The order of this list is the search order, and the first hit is returned.
  for (const std::wstring& place :
       {n > 0 && n < MAX_PATH && rules::FolderOf(program, folder, MAX_PATH) ? std::wstring(folder) : std::wstring(),
        std::wstring(system)}) {
    // Without this an unknown folder would turn into "\name", which points at the root of the
    // current drive.
    if (place.empty()) continue;
    const std::wstring path = place + L"\\" + name;
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  }
  return L"";
}

std::wstring Shown(const std::wstring& failure) {
  std::wstring text = failure;
  // Takes off one closing line break so that the end quote stays on the same line. The JSON output
  // keeps the text unaltered.
  if (!text.empty() && text.back() == L'\n') text.pop_back();
  return L"\"" + text + L"\"";
}

int Init(Context& ctx) {
  auto init = ctx.Need<decltype(&velInitActions)>("velInitActions");
  auto get = ctx.Need<decltype(&velGetParametersString)>("velGetParametersString");
  if (init == nullptr || get == nullptr) return kExitFailure;

  bool had = false;
  // The value outlasts a single walk, so it is read on both sides of the call; the comparison is
  // the only sign of whether this walk wrote it.
  const std::wstring before = ReadFailure(get, had);
  const HRESULT hr = init();
  bool present = false;
  const std::wstring after = ReadFailure(get, present);
  // A value that was absent before counts as written even when its text is empty, which is why had
  // is tested and not just the text. If the text was there before and is the same now, it is
  // reported as left from before.
  const bool changed = present && (!had || after != before);

  // The table's libraries, each with its number of rows and where it is found.
  Json libraries = Json::Array();
  std::wstring listing;
  for (const doctor::InitLibrary& library : doctor::InitTableLibraries()) {
    const std::wstring& name = library.name;
    const int rows = static_cast<int>(library.ids.size());
    const std::wstring at = FoundAt(name);
    libraries.Push(Json::Object().Set("name", name).Set("rows", rows).Set("found", at.empty() ? Json() : Json(at)));
    std::wstring padded = name;
    // Resizing pads a short name to 12 columns and cuts a longer one, in the text listing only;
    // the JSON above has the full name. "KeyPush.dll", with 11 characters, would get one space.
    padded.resize(12, L' ');
    // The second space after "row," makes it as wide as "rows, ", so the locations line up.
    listing += L"  " + padded + std::to_wstring(rows) + (rows == 1 ? L" row,  " : L" rows, ") +
               (at.empty() ? std::wstring(L"not found") : at) + L"\n";
  }

  std::wstring text = L"velInitActions answered " + Hex(static_cast<std::uint32_t>(hr)) +
                      (hr == E_FAIL ? L" (no row's library could be used)" : L"") + L".\n";
  text += L"Libraries of the " + std::to_wstring(rules::kInitRowCount) +
          L" rows (looked for beside velctl.exe, then in the system folder):\n" + listing;
  if (!present) {
    text += L"VelInitActionsFailed is not set: no walk has failed.";
  } else {
    text += L"VelInitActionsFailed: " + Shown(after) + L"\n" +
            (changed ? L"  written by this walk" : L"  as before this walk: the last failure of any walk");
  }
  const Json json = Json::Object()
                        .Set("result", StatusJson(hr))
                        .Set("libraries", libraries)
                        .Set("velInitActionsFailed", present ? Json(after) : Json())
                        .Set("writtenByThisWalk", changed);
  if (FAILED(hr)) {
    // The recorded text is quoted whenever it is present, including one that an earlier walk left;
    // the report text says which of the two it is.
    return ctx.Fail(hr, present ? L"velInitActions answered " + Hex(static_cast<std::uint32_t>(hr)) + L": " + Shown(after)
                                : L"velInitActions answered " + Hex(static_cast<std::uint32_t>(hr)),
                    json, text);
  }
  ctx.Emit(json, text);
  return kExitOk;
}

void DefinePress(Words& command) {
  struct State {
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
  };
  // The parsed values have to outlive this function, because the command runs after it has
  // returned. The lambda holds a share of the block, which keeps the fields given to Number valid
  // until then.
  auto state = std::make_shared<State>();
  // The whole flag word is passed on, not just the press code: --flags=65539 (0x10003) has press
  // code 3, and the high bits still reach crvExecAction.
  command.Number("ID", state->id, "the action's ID")
      .Number("--flags=N", state->flags,
              "the button event's flag word (default 0); its low 16 bits are the press code, and codes 1 and 3 use "
              "the action's own record instead of its alias")
      .Runs([state](Context& ctx) { return Press(ctx, state->id, state->flags); });
}

void DefineKeyPush(Words& command) {
  struct State {
    std::uint32_t id = 0;
    std::uint32_t handle = 0;
    std::uint32_t param = 0;
  };
  auto state = std::make_shared<State>();
  command.Number("ID", state->id, "the action's ID")
      .Number("HANDLE", state->handle, "a handle value, passed on untouched (in the record's IDS field)")
      .Number("PARAM", state->param, "a number, passed on untouched (in the record's HelpId field)")
      .Runs([state](Context& ctx) { return KeyPush(ctx, state->id, state->handle, state->param); });
}

void DefineState(Words& command) {
  // A single value needs no struct, but it is shared with the lambda for the same reason as in
  // DefinePress.
  auto id = std::make_shared<std::uint32_t>();
  command.Number("ID", *id, "the action's ID").Runs([id](Context& ctx) { return State(ctx, *id); });
}

} // namespace

VELCTL_COMMAND("press", "carry out an action as a button press does (crvExecAction)", DefinePress);
VELCTL_COMMAND("keypush", "a key-push action through KeyPush.dll (crvExecActionEx)", DefineKeyPush);
VELCTL_COMMAND("state", "ask an action's library for its state (velGetActionState)", DefineState);
// Init takes no words of its own, so Plain wraps it directly and there is no Define function.
VELCTL_COMMAND("init", "initialise the 87 actions of the built-in table (velInitActions)", Plain<Init>);
