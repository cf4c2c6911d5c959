// velctl press, keypush, state, init: action execution through the library's
// exports, with the route of a press explained by the library's own rules.
#include <cwchar>
#include <string>

#include "actions/action_rules.h"
#include "actions/init_table.h"
#include "actions/state_library.h"
#include "cli/command.h"
#include "commands/commands.h"
#include "doctor/actions.h"
#include "doctor/examine.h"
#include "doctor/product_libraries.h"
#include "library/library.h"
#include "store/action_keys.h"
#include "system/files.h"
#include "text/words.h"

namespace velctl::commands {
namespace {

namespace rules = vel::actions;

std::wstring Id(DWORD id) { return std::to_wstring(id); }

// What the library does with a name its rules refuse, after the reason.
constexpr wchar_t kLibraryRefuses[] = L": the library refuses it and loads nothing";

// ---- press ---------------------------------------------------------------------

// What crvExecAction does with a press, worked out beforehand by the same
// rules, from the same record read and the same install folder, and what it
// answered.
struct PressFacts {
  DWORD id = 0;
  DWORD flags = 0;
  HRESULT read = S_OK;
  bool alias_followed = false;
  DWORD record_id = 0;
  doctor::PressLibrary press;
  std::wstring folder;
  // Why Windows would refuse the library for a function or ordinal that a
  // library it needs lacks; crvExecAction is then not called.
  std::wstring refused;
  HRESULT result = E_FAIL;
  std::wstring not_called;  // why no library was called; empty when one was
  // When the library was called: its crvDoAction does not use the WINAPI
  // calling convention, as its code shows (empty when that is not certain).
  std::wstring convention;

  // The file the library is loaded from, when the route leads to one.
  bool reachable() const { return !press.path.empty(); }
  // The dispatcher, not the record, names the library (the media buttons are told apart).
  bool dispatcher_names() const { return press.fixed && !press.media; }
};

void PlanPress(const Exports& x, PressFacts& facts) {
  WCHAR folder[MAX_PATH] = L"";
  x.velGetTargetDir(folder);
  folder[MAX_PATH - 1] = L'\0';
  facts.folder = folder;
  facts.record_id = facts.id;
  PadRegButtonData record = {};
  if (!rules::IsMediaButtonAction(facts.id)) {
    // The dispatcher's own sequence of reads.
    const rules::PressRead read = rules::ReadPressRecord(facts.id, facts.flags, record, [&x](PadRegButtonData& r) {
      return x.velGetActionDataStruct(vel::store::kLocal, nullptr, &r);
    });
    facts.read = read.status;
    facts.alias_followed = read.alias_followed;
    facts.record_id = read.record_id;
  }
  facts.press = doctor::PressLibraryFor(facts.id, TextOf(record.padData.szActionDll), facts.folder);
}

// What velctl says of a call it did not make, after the library's fault.
constexpr wchar_t kNotPressed[] =
    L" (velctl did not call it: Windows refuses to load such a library, and the call answers 0x80004005; Wine "
    L"loads it with the function bound to a stub that ends the program when called)";

// Why no library was called, in words.
std::wstring NotCalledReason(const PressFacts& f) {
  if (!f.refused.empty()) return f.refused + kNotPressed;
  const doctor::PressLibrary& press = f.press;
  if (press.name.empty()) {
    return f.read == vel::store::kActionMissing
               ? L"action " + Id(f.record_id) + L" is in neither database (scheme \"" + vel::store::kDefaultSchemeW +
                     L"\")"
               : L"the record of action " + Id(f.record_id) + L" names no action library";
  }
  if (press.refused) return L"the library name \"" + press.name + L"\" would leave the install folder" + kLibraryRefuses;
  if (press.too_long) {
    return L"the install folder and \"" + press.name + L"\" are longer than " + std::to_wstring(vel::kMaxPath - 1) +
           L" characters";
  }
  if (press.path.empty()) {
    return f.folder.empty() ? L"no install folder is recorded (velctl install shows where it is looked for)"
                            : L"the install folder \"" + f.folder + L"\" is not an absolute path";
  }
  return doctor::UnusableLibraryReason(press.path, doctor::Role::kActionLibrary);
}

std::wstring PressOutcome(const PressFacts& f) {
  return f.not_called.empty() ? L"The action library answered " + Hex(static_cast<std::uint32_t>(f.result)) + L"."
                              : L"No action library was called: " + f.not_called + L".";
}

Json PressJson(const PressFacts& f) {
  return Json{{"id", f.id},
              {"flags", f.flags},
              {"pressCode", rules::PressCode(f.flags)},
              {"mediaButton", f.press.media},
              {"aliasFollowed", f.alias_followed},
              {"recordId", f.record_id},
              {"fixedLibrary", f.dispatcher_names()},
              {"library", TextOrNull(f.press.name)},
              {"path", f.reachable() ? Json(f.press.path) : Json()},
              {"notCalled", TextOrNull(f.not_called)},
              {"conventionMismatch", TextOrNull(f.convention)},
              {"result", StatusJson(f.result)}};
}

// The library's fault that a call went through, in a line of its own.
std::wstring AtFault(const std::wstring& convention) {
  return convention.empty() ? std::wstring() : L"\n  the library is at fault: " + convention + L".";
}

std::wstring PressText(const PressFacts& f) {
  std::wstring text = L"Action " + Id(f.id) + L", flag word " + Hex(f.flags) + L" (press code " +
                      std::to_wstring(rules::PressCode(f.flags)) + L")\n";
  if (f.press.media) {
    text += L"  media-button action: " + f.press.name + L" with a cleared record, no database read\n";
  } else {
    text += f.alias_followed ? L"  alias followed: the record of action " + Id(f.record_id) +
                                   L" is used, with flag word " + std::to_wstring(rules::kAliasShiftFlags) + L"\n"
                             : L"  the action's own record is used\n";
    if (f.dispatcher_names()) text += L"  the library is fixed for this action: " + f.press.name + L"\n";
  }
  if (f.reachable()) text += L"  library: " + f.press.path + L"\n";
  text += f.refused.empty() ? L"crvExecAction answered " + Hex(static_cast<std::uint32_t>(f.result)) + L". "
                            : std::wstring(L"crvExecAction was not called. ");
  return text + PressOutcome(f) + AtFault(f.convention);
}

// ---- keypush ---------------------------------------------------------------------

struct KeyPushFacts {
  DWORD id;
  DWORD handle;
  DWORD param;
  HRESULT result;
  std::wstring convention;  // KeyPush.dll's crvDoActionEx is not WINAPI, as its code shows
};

// ---- state -------------------------------------------------------------------------

struct StateFacts {
  DWORD id = 0;
  bool called = true;  // false when velctl did not call velGetActionState
  HRESULT result = E_FAIL;
  PadButtonData data = {};
  std::wstring why;  // why no state was asked, when the library says so
  std::wstring convention;  // the library's crvGetActionState is not WINAPI, as its code shows
};

// What velGetActionState loads for action id, worked out beforehand from
// the same record read and the same install folder by the library's own
// judgement (actions/state_library.h).
struct StateRoute {
  bool read = false;    // the record was read
  std::wstring name;    // the library name it holds
  std::wstring folder;  // the install folder
  rules::StateLibrary verdict = rules::StateLibrary::kRefused;
  std::wstring path;  // what is loaded: the bare name, or the full path inside the folder

  bool loads() const { return verdict == rules::StateLibrary::kBare || verdict == rules::StateLibrary::kInside; }
};

StateRoute PlanState(const Exports& x, DWORD id) {
  StateRoute route;
  PadRegButtonData record = {};
  record.padData.padButton.ulButtonOrdinal = id;
  route.read = x.velGetActionDataStruct(vel::store::kLocal, nullptr, &record) == S_OK;
  if (!route.read) return route;
  route.name = TextOf(record.padData.szActionDll);
  WCHAR folder[MAX_PATH] = L"";
  x.velGetTargetDir(folder);
  folder[MAX_PATH - 1] = L'\0';
  route.folder = folder;
  wchar_t path[MAX_PATH];
  route.verdict = rules::JudgeStateLibrary(folder, route.name.c_str(), path);
  route.path = path;
  return route;
}

// Why Windows would refuse the library a state loads for a function or
// ordinal that a library it needs lacks; empty otherwise, and when the
// library loads nothing.
std::wstring StateRefused(const StateRoute& route) {
  return route.loads() ? doctor::RefusedForAFunction(route.path, doctor::Role::kState) : std::wstring();
}

std::wstring StateFailure(const StateRoute& route, HRESULT hr, DWORD id) {
  if (hr == vel::store::kActionMissing) {
    return L"action " + Id(id) + L" is in neither database (scheme \"" + vel::store::kDefaultSchemeW + L"\")";
  }
  if (hr != E_FAIL || !route.read) return L"";
  const std::wstring& name = route.name;
  if (name.empty()) return L"the record of action " + Id(id) + L" names no action library";
  switch (route.verdict) {
    case rules::StateLibrary::kBare:
    case rules::StateLibrary::kInside:
      return doctor::UnusableLibraryReason(route.path, doctor::Role::kState);
    case rules::StateLibrary::kOutside:
      return L"the full path \"" + name + L"\" lies outside the install folder \"" + route.folder + L"\"" + kLibraryRefuses;
    case rules::StateLibrary::kNoInstallFolder:
      return route.folder.empty()
                 ? L"\"" + name + L"\" is a full path, and no install folder is recorded" + std::wstring(kLibraryRefuses)
                 : L"\"" + name + L"\" is a full path, and the install folder \"" + route.folder +
                       L"\" is no absolute path" + kLibraryRefuses;
    case rules::StateLibrary::kRefused:
      break;
  }
  if (rules::ClassifyLibraryName(name.c_str()) == rules::LibraryName::kFullPath) {
    return L"the full path \"" + name + L"\" is malformed or too long" + kLibraryRefuses;
  }
  return L"\"" + name + L"\" is neither a bare file name nor a full path" + kLibraryRefuses;
}

// ---- init ----------------------------------------------------------------------------

struct InitLibraryFacts {
  std::wstring name;
  int rows = 0;
  std::wstring found;  // where the safe search finds it for velctl; empty when nowhere
  // Why Windows refuses to load it for a function or ordinal a library it
  // needs lacks (then velctl does not walk the table); empty otherwise.
  std::wstring refused;
  std::wstring convention;  // its crvInitAction is not WINAPI, as its code shows
};

struct InitFacts {
  bool called = true;  // false when velctl did not call velInitActions
  HRESULT result = E_FAIL;
  std::vector<InitLibraryFacts> libraries;
  bool present = false;  // VelInitActionsFailed is set
  std::wstring failure;
  bool changed = false;  // written by this walk
};

std::wstring ReadFailure(const Exports& x, bool& present) {
  WCHAR text[MAX_PATH] = L"";
  present = x.velGetParametersString(vel::store::kGlobal, VEL_INIT_ACTIONS_FAILED, text) == ERROR_SUCCESS;
  text[MAX_PATH - 1] = L'\0';
  return present ? text : L"";
}

// Where the safe search finds a library for velctl: beside velctl.exe or in
// the system folder; empty when in neither.
std::wstring FoundAt(const std::wstring& name) {
  for (const std::wstring& place : {OwnFolder(), SystemFolder()}) {
    if (place.empty()) continue;
    const std::wstring path = place + L"\\" + name;
    if (KindAt(path) != PathKind::kNone) return path;
  }
  return L"";
}

std::wstring Shown(const std::wstring& failure) {
  std::wstring text = failure;
  if (!text.empty() && text.back() == L'\n') text.pop_back();
  return L"\"" + text + L"\"";
}

// Why velctl did not walk the table: the libraries Windows refuses for a
// function their dependencies lack.
std::wstring InitNotCalled(const InitFacts& f) {
  std::wstring names;
  for (const InitLibraryFacts& library : f.libraries) {
    if (!library.refused.empty()) names += (names.empty() ? L"" : L", ") + library.name;
  }
  return names + L" of the table " +
         L"would be loaded with a function its dependency lacks (below): Windows refuses such a load and the walk "
         L"records its rows as failed; Wine loads it with the function bound to a stub that ends the program when "
         L"called, so velctl walks no row";
}

std::wstring InitText(const InitFacts& f) {
  std::wstring listing;
  for (const InitLibraryFacts& library : f.libraries) {
    std::wstring padded = library.name;
    padded.resize(12, L' ');
    listing += L"  " + padded + std::to_wstring(library.rows) + (library.rows == 1 ? L" row,  " : L" rows, ") +
               (library.found.empty() ? std::wstring(L"not found") : library.found) + L"\n";
    if (!library.refused.empty()) listing += L"    refused by Windows: " + library.refused + L"\n";
    if (!library.convention.empty()) listing += L"    the library is at fault: " + library.convention + L"\n";
  }
  std::wstring text =
      f.called ? L"velInitActions answered " + Hex(static_cast<std::uint32_t>(f.result)) +
                     (f.result == E_FAIL ? L" (no row's library could be used)" : L"") + L".\n"
               : L"velInitActions was not called: " + InitNotCalled(f) + L".\n";
  text += L"Libraries of the " + std::to_wstring(rules::kInitRowCount) +
          L" rows (looked for beside velctl.exe, then in the system folder):\n" + listing;
  if (!f.present) return text + VEL_INIT_ACTIONS_FAILED + L" is not set: no walk has failed.";
  return text + VEL_INIT_ACTIONS_FAILED + L": " + Shown(f.failure) + L"\n" +
         (f.changed ? L"  written by this walk" : L"  as before this walk: the last failure of any walk");
}

Json InitJson(const InitFacts& f) {
  Json libraries = Json::array();
  for (const InitLibraryFacts& library : f.libraries) {
    libraries.push_back({{"name", library.name},
                         {"rows", library.rows},
                         {"found", TextOrNull(library.found)},
                         {"refused", TextOrNull(library.refused)},
                         {"conventionMismatch", TextOrNull(library.convention)}});
  }
  return Json{{"called", f.called},
              {"result", StatusJson(f.result)},
              {"libraries", libraries},
              {"velInitActionsFailed", f.present ? Json(f.failure) : Json()},
              {"writtenByThisWalk", f.changed}};
}

} // namespace

Outcome Press(const Invocation& invocation) {
  const Exports& x = invocation.exports();
  PressFacts facts;
  facts.id = invocation.Number("ID");
  facts.flags = invocation.Number("--flags");
  PlanPress(x, facts);
  // A library that Windows refuses for a function its dependency lacks is
  // not pressed: Wine would load it with a stub that ends velctl.
  if (facts.reachable()) facts.refused = doctor::RefusedForAFunction(facts.press.path, doctor::Role::kActionLibrary);
  facts.result = facts.refused.empty() ? x.crvExecAction(PadButtonData{facts.id, facts.flags}) : E_FAIL;
  // crvExecAction answers E_FAIL, or the status of a failed read, when it
  // called no library.
  if (facts.result == E_FAIL || (FAILED(facts.read) && facts.result == facts.read)) {
    facts.not_called = NotCalledReason(facts);
  }
  if (facts.reachable() && facts.refused.empty()) {
    facts.convention = doctor::ConventionMismatchText(facts.press.path, doctor::Role::kActionLibrary, "crvDoAction");
  }
  const HRESULT result = facts.result;
  const std::wstring outcome = PressOutcome(facts);
  const Outcome report = Report(std::move(facts), PressJson, PressText);
  return FAILED(result) ? Failing(report, result, outcome) : report;
}

Outcome KeyPush(const Invocation& invocation) {
  KeyPushFacts facts{invocation.Number("ID"), invocation.Number("HANDLE"), invocation.Number("PARAM"), E_FAIL, L""};
  facts.result = invocation.exports().crvExecActionEx(
      facts.id, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(facts.handle)), facts.param);
  facts.convention = doctor::ConventionMismatchText(Widen(rules::kKeyPushLibrary), doctor::Role::kKeyPush, "crvDoActionEx");
  const Outcome report = Report(
      facts,
      [](const KeyPushFacts& f) {
        return Json{{"id", f.id},
                    {"handle", f.handle},
                    {"param", f.param},
                    {"conventionMismatch", TextOrNull(f.convention)},
                    {"result", StatusJson(f.result)}};
      },
      [](const KeyPushFacts& f) {
        std::wstring text = L"crvExecActionEx answered " + Hex(static_cast<std::uint32_t>(f.result)) + L".";
        if (f.result == E_FAIL) {
          text += L" " + doctor::UnusableLibraryReason(Widen(rules::kKeyPushLibrary), doctor::Role::kKeyPush) + L".";
        }
        return text + AtFault(f.convention);
      });
  if (SUCCEEDED(facts.result)) return report;
  return Failing(report, facts.result, L"crvExecActionEx answered " + Hex(static_cast<std::uint32_t>(facts.result)));
}

Outcome State(const Invocation& invocation) {
  const Exports& x = invocation.exports();
  StateFacts facts;
  facts.id = invocation.Number("ID");
  facts.data = PadButtonData{facts.id, 0};
  // As a press: a library that Windows refuses for a function its
  // dependency lacks is not asked.
  const StateRoute route = PlanState(x, facts.id);
  const std::wstring refused = StateRefused(route);
  facts.called = refused.empty();
  facts.result = facts.called ? x.velGetActionState(&facts.data) : E_FAIL;
  if (!facts.called) {
    facts.why = refused + kNotPressed;
  } else if (FAILED(facts.result)) {
    facts.why = StateFailure(route, facts.result, facts.id);
  }
  if (facts.called && route.loads()) {
    facts.convention = doctor::ConventionMismatchText(route.path, doctor::Role::kState, "crvGetActionState");
  }
  const HRESULT result = facts.result;
  const std::wstring message =
      facts.why.empty() ? L"velGetActionState answered " + Hex(static_cast<std::uint32_t>(result)) : facts.why;
  const Outcome report = Report(
      std::move(facts),
      [](const StateFacts& f) {
        return Json{{"id", f.id},
                    {"result", StatusJson(f.result)},
                    {"ulButtonOrdinal", f.data.ulButtonOrdinal},
                    {"ulShiftFlags", f.data.ulShiftFlags},
                    {"conventionMismatch", TextOrNull(f.convention)}};
      },
      [](const StateFacts& f) {
        std::wstring text = f.called ? L"velGetActionState answered " + Hex(static_cast<std::uint32_t>(f.result)) + L"."
                                     : std::wstring(L"velGetActionState was not called.");
        if (!f.why.empty()) text += L" No state was asked: " + f.why + L".";
        // What the library wrote into the record is agreed between it and its callers.
        return text + L"\n  ulButtonOrdinal " + Id(f.data.ulButtonOrdinal) + L", ulShiftFlags " +
               Hex(f.data.ulShiftFlags) + AtFault(f.convention);
      });
  return FAILED(result) ? Failing(report, result, message) : report;
}

Outcome Init(const Invocation& invocation) {
  const Exports& x = invocation.exports();
  InitFacts facts;
  // The table's libraries, each with its number of rows and where it is
  // found. As for a press: when Windows would refuse one for a function its
  // dependency lacks, the table is not walked, as Wine would end velctl.
  for (const doctor::InitLibrary& library : doctor::InitTableLibraries()) {
    InitLibraryFacts found;
    found.name = library.name;
    found.rows = static_cast<int>(library.ids.size());
    found.found = FoundAt(library.name);
    found.refused = doctor::RefusedForAFunction(library.name, doctor::Role::kActionLibrary);
    if (!found.refused.empty()) facts.called = false;
    facts.libraries.push_back(std::move(found));
  }
  bool had = false;
  const std::wstring before = ReadFailure(x, had);
  if (facts.called) {
    facts.result = x.velInitActions();
    for (InitLibraryFacts& library : facts.libraries) {
      library.convention = doctor::ConventionMismatchText(library.name, doctor::Role::kActionLibrary, "crvInitAction");
    }
  }
  facts.failure = ReadFailure(x, facts.present);
  facts.changed = facts.present && (!had || facts.failure != before);
  const HRESULT result = facts.result;
  const std::wstring message =
      facts.called ? L"velInitActions answered " + Hex(static_cast<std::uint32_t>(result)) +
                         (facts.present ? L": " + Shown(facts.failure) : std::wstring())
                   : L"velInitActions was not called: " + InitNotCalled(facts);
  const Outcome report = Report(std::move(facts), InitJson, InitText);
  return FAILED(result) ? Failing(report, result, message) : report;
}

} // namespace velctl::commands
