// velctl action show|set|list|remove, velctl param get|set: the action database
// and the product's parameters, through the library's exports.
#include <algorithm>
#include <cwchar>

#include "doctor/actions.h"

#include "store/action_keys.h"
#include "cli/velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;

constexpr HRESULT kPathTooLong = static_cast<HRESULT>(0x8007007A);

// Which database, which scheme, and the form of a parameter, as the options chose.
struct Parsed {
  bool global = false;
  bool string = false;
  bool has_scheme = false;
  std::wstring scheme;
};

// The options as given; Parsed in the library's terms when the command runs.
struct Given {
  bool global = false;
  bool string = false;
  bool has_scheme = false;
  std::string scheme;
  Parsed Taken() const { return Parsed{global, string, has_scheme, FromUtf8(scheme)}; }
};

constexpr char kGlobalHelp[] = "the machine's (Global) database under HKEY_LOCAL_MACHINE; without it the user's (Local) one";
constexpr char kSchemeHelp[] = "the scheme of the records (without it \"Default\", which every caller of the library uses)";

DWORD Database(const Parsed& p) { return p.global ? vel::store::kGlobal : vel::store::kLocal; }
const wchar_t* DatabaseName(const Parsed& p) { return p.global ? L"Global" : L"Local"; }
const wchar_t* RootName(const Parsed& p) { return p.global ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER"; }
LPCWSTR SchemeArg(const Parsed& p) { return p.has_scheme ? p.scheme.c_str() : nullptr; }
std::wstring SchemeName(const Parsed& p) { return p.has_scheme ? p.scheme : L"Default"; }

// The action's key as the library forms it; empty when it does not fit.
std::wstring KeyPath(const Parsed& p, DWORD id) {
  wchar_t path[MAX_PATH];
  if (vel::store::FormatActionKeyPath(SchemeArg(p), id, path, MAX_PATH) != vel::kOk) return {};
  return std::wstring(RootName(p)) + L"\\" + path;
}

std::wstring RegistryError(LONG status) {
  wchar_t text[256] = L"";
  ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(status), 0,
                   text, 256, nullptr);
  std::wstring message = text;
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
    message.pop_back();
  }
  return L"error " + std::to_wstring(status) + (message.empty() ? L"" : L": " + message);
}

// Why a record operation failed, in words.
std::wstring RecordFailure(HRESULT hr, const Parsed& p, DWORD id) {
  if (hr == kMissingAction) {
    return L"action " + std::to_wstring(id) + L" is not in the " + DatabaseName(p) + L" database" +
           (p.global ? L"" : L" nor in the Global one") + L" (scheme \"" + SchemeName(p) + L"\")";
  }
  if (hr == kPathTooLong) return L"the key path of action " + std::to_wstring(id) + L" is longer than 259 characters";
  return L"the library answered " + Hex(static_cast<std::uint32_t>(hr));
}

// ---- The record's fields ---------------------------------------------------

struct TextField {
  const wchar_t* name;
  WCHAR (PadData::*field)[VEL_TEXT_CHARS];
};
constexpr TextField kTexts[] = {
    {L"Name", &PadData::szName},
    {L"Icon", &PadData::szIcon},
    {L"Assignment", &PadData::szAssignment},
    {L"AssignmentDisplay", &PadData::szAssignmentDisplay},
    {L"szActionDll", &PadData::szActionDll},
};
struct NumberField {
  const wchar_t* name;
  DWORD PadData::*field;
};
constexpr NumberField kNumbers[] = {
    {L"Alias", &PadData::dwAlias},
    {L"IconId", &PadData::dwIconId},
    {L"Flags", &PadData::dwFlags},
    {L"HelpId", &PadData::dwHelpId},
};
constexpr wchar_t kIds[] = L"IDS";

std::wstring Padded(const wchar_t* name) {
  std::wstring text = L"  ";
  text += name;
  text.resize(22, L' ');
  return text;
}

// Whether the user's database holds its own copy of the action (its key is
// there); looked at read-only, so that nothing is copied.
bool HasLocalCopy(const Parsed& p, DWORD id) {
  wchar_t path[MAX_PATH];
  if (vel::store::FormatActionKeyPath(SchemeArg(p), id, path, MAX_PATH) != vel::kOk) return false;
  vel::unique_hkey key;
  return ::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// The trap of a Global change: once a user's Local copy exists (every press
// makes one), presses read that copy, not the Global record.
void NoteLocalCopy(const Context& ctx, const Parsed& p, DWORD id, const wchar_t* what) {
  if (!p.global || !HasLocalCopy(p, id)) return;
  ctx.Note(L"the current user has a Local copy of action " + std::to_wstring(id) +
           L" (HKEY_CURRENT_USER\\" + KeyPath(p, id).substr(std::wcslen(L"HKEY_LOCAL_MACHINE\\")) +
           L"): this user's presses and reads use that copy, so " + what +
           L"; velctl action remove " + std::to_wstring(id) +
           L" drops the copy, and the next read copies the Global record again");
}

// ---- action ------------------------------------------------------------------

int ActionShow(Context& ctx, const Parsed& p, DWORD id) {
  auto get = ctx.Need<decltype(&velGetActionDataStruct)>("velGetActionDataStruct");
  auto get_number = ctx.Need<decltype(&velGetActionDataDword)>("velGetActionDataDword");
  if (get == nullptr || get_number == nullptr) return kExitFailure;
  PadRegButtonData record = {};
  record.padData.padButton.ulButtonOrdinal = id;
  const HRESULT hr = get(Database(p), SchemeArg(p), &record);
  if (hr != S_OK) return ctx.Fail(hr, RecordFailure(hr, p, id), Json::Object().Set("id", id));
  // "IDS" belongs to the Ex form of the record; the database may lack it.
  DWORD ids = 0;
  const bool has_ids = get_number(id, Database(p), SchemeArg(p), kIds, &ids) == S_OK;

  const PadData& d = record.padData;
  Json fields = Json::Object();
  std::wstring text = L"Action " + std::to_wstring(id) + L", " + DatabaseName(p) + L" database, scheme \"" +
                      SchemeName(p) + L"\"\n  key " + KeyPath(p, id) + L"\n";
  for (const auto& t : kTexts) {
    fields.Set(ToUtf8(t.name), TextOf(d.*t.field));
    text += Padded(t.name) + L"\"" + TextOf(d.*t.field) + L"\"\n";
  }
  for (const auto& n : kNumbers) {
    const DWORD value = d.*n.field;
    fields.Set(ToUtf8(n.name), value);
    text += Padded(n.name) + std::to_wstring(value);
    if (n.field == &PadData::dwFlags) text += L" (" + Hex(value) + L")";
    if (n.field == &PadData::dwAlias && value == 0) text += L" (none)";
    text += L"\n";
  }
  fields.Set("IDS", has_ids ? Json(ids) : Json());
  text += Padded(kIds) + (has_ids ? std::to_wstring(ids) : std::wstring(L"(not set)")) + L"\n";
  NoteLocalCopy(ctx, p, id, L"this Global record is not what a press of it does for this user");
  ctx.Emit(Json::Object()
               .Set("id", id)
               .Set("database", DatabaseName(p))
               .Set("scheme", SchemeName(p))
               .Set("key", KeyPath(p, id))
               .Set("record", fields),
           text);
  return kExitOk;
}

int ActionSet(Context& ctx, const Parsed& p, DWORD id, const Args& assignments) {
  // Every assignment is checked before anything is read or written.
  PadRegButtonDataEx wanted = {};
  bool ids_given = false;
  Json changed = Json::Array();
  std::wstring names;
  struct Assigned {
    const TextField* text = nullptr;
    const NumberField* number = nullptr;
    std::wstring value;
    std::uint32_t number_value = 0;
  };
  std::vector<Assigned> plan;
  for (const std::wstring& assignment : assignments) {
    const size_t equals = assignment.find(L'=');
    if (equals == std::wstring::npos) return ctx.Usage(L"expected FIELD=VALUE, not '" + assignment + L"'", assignment);
    const std::wstring name = assignment.substr(0, equals);
    const std::wstring value = assignment.substr(equals + 1);
    Assigned step;
    step.value = value;
    for (const auto& t : kTexts) {
      if (name == t.name) step.text = &t;
    }
    for (const auto& n : kNumbers) {
      if (name == n.name) step.number = &n;
    }
    const bool is_ids = name == kIds;
    if (step.text == nullptr && step.number == nullptr && !is_ids) {
      return ctx.Usage(L"no field named '" + name + L"'; velctl action set --help lists the fields", name);
    }
    if (step.text != nullptr && value.size() >= VEL_TEXT_CHARS) {
      return ctx.Usage(name + L" holds at most " + std::to_wstring(VEL_TEXT_CHARS - 1) + L" characters", assignment);
    }
    if ((step.number != nullptr || is_ids) && !ParseNumber(value, step.number_value)) {
      return ctx.Usage(name + L" takes a number, not '" + value + L"'", value);
    }
    if (step.text != nullptr && value.size() >= vel::store::kTextReadLimitChars) {
      // Stored with its terminator, a text of 130 characters is already
      // longer than the 260 bytes a reader takes.
      ctx.Note(name + L" has " + std::to_wstring(value.size()) +
               L" characters; it is stored, but the library reads texts of fewer than " +
               std::to_wstring(vel::store::kTextReadLimitChars) + L" characters only and will treat it as missing");
    }
    if (is_ids) {
      ids_given = true;
      wanted.dwIDS = step.number_value;
    }
    plan.push_back(step);
    changed.Push(name);
    names += (names.empty() ? L"" : L", ") + name;
  }

  auto get = ctx.Need<decltype(&velGetActionDataStruct)>("velGetActionDataStruct");
  auto set = ctx.Need<decltype(&velSetActionDataStruct)>("velSetActionDataStruct");
  auto set_ex = ctx.Need<decltype(&velSetActionDataStructEx)>("velSetActionDataStructEx");
  if (get == nullptr || set == nullptr || set_ex == nullptr) return kExitFailure;

  // The record as it stands (a Local read copies the Global record first);
  // an action in neither database starts empty.
  PadRegButtonDataEx record = {};
  record.padData.padButton.ulButtonOrdinal = id;
  PadRegButtonData plain = {};
  plain.padData = record.padData;
  const HRESULT read = get(Database(p), SchemeArg(p), &plain);
  if (read != S_OK && read != kMissingAction) {
    return ctx.Fail(read, RecordFailure(read, p, id), Json::Object().Set("id", id));
  }
  record.padData = plain.padData;
  record.dwIDS = wanted.dwIDS;
  const bool created = read == kMissingAction;
  for (const Assigned& step : plan) {
    if (step.text != nullptr) wcscpy_s(record.padData.*(step.text->field), step.value.c_str());
    if (step.number != nullptr) record.padData.*(step.number->field) = step.number_value;
  }

  HRESULT hr;
  if (ids_given) {
    hr = set_ex(Database(p), SchemeArg(p), &record);
  } else {
    plain.padData = record.padData;
    hr = set(Database(p), SchemeArg(p), &plain);
  }
  if (hr != S_OK) {
    return ctx.Fail(hr,
                    L"action " + std::to_wstring(id) + L" could not be written whole to the " + DatabaseName(p) +
                        L" database: " + RecordFailure(hr, p, id) +
                        (p.global ? L"; writing the Global database needs administrator rights" : L""),
                    Json::Object().Set("id", id));
  }
  NoteLocalCopy(ctx, p, id, L"this change of the Global record does not change what a press of it does for this user");
  ctx.Emit(Json::Object()
               .Set("id", id)
               .Set("database", DatabaseName(p))
               .Set("scheme", SchemeName(p))
               .Set("created", created)
               .Set("changed", changed),
           std::wstring(created ? L"Created" : L"Wrote") + L" action " + std::to_wstring(id) + L" in the " +
               DatabaseName(p) + L" database (" + names + L" changed).");
  return kExitOk;
}

int ActionRemove(Context& ctx, DWORD id) {
  auto remove = ctx.Need<decltype(&velRemoveActionStruct)>("velRemoveActionStruct");
  if (remove == nullptr) return kExitFailure;
  const HRESULT hr = remove(id);
  const Json fields = Json::Object().Set("id", id);
  if (hr == kMissingAction) return ctx.Fail(hr, L"action " + std::to_wstring(id) + L" is not in the Local database", fields);
  if (hr != S_OK) {
    return ctx.Fail(hr, L"action " + std::to_wstring(id) + L" could not be removed (" +
                            Hex(static_cast<std::uint32_t>(hr)) + L")", fields);
  }
  ctx.Emit(Json::Object().Set("id", id).Set("removed", true),
           L"Removed action " + std::to_wstring(id) +
               L" from the Local database. If the Global database has it, the next read copies it back.");
  return kExitOk;
}

// The actions of one database and scheme, from its keys, each read through
// the library's single-value reads (which copy nothing).
int ActionList(Context& ctx, const Parsed& p) {
  auto text_of = ctx.Need<decltype(&velGetActionDataString)>("velGetActionDataString");
  auto number_of = ctx.Need<decltype(&velGetActionDataDword)>("velGetActionDataDword");
  if (text_of == nullptr || number_of == nullptr) return kExitFailure;
  const std::wstring scheme_key =
      std::wstring(vel::store::kProductKeyW) + L"\\Schemes\\" + (p.has_scheme ? p.scheme : L"Default");
  bool present = false;
  std::vector<std::uint32_t> ids;
  Json skipped = Json::Array();
  for (const std::wstring& key : SubKeyNames(p.global ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, scheme_key, &present)) {
    std::uint32_t id = 0;
    if (doctor::ParseActionKey(key, id)) {
      ids.push_back(id);
    } else {
      skipped.Push(key);
    }
  }
  std::sort(ids.begin(), ids.end());
  Json actions = Json::Array();
  std::wstring text = std::to_wstring(ids.size()) + L" actions in the " + DatabaseName(p) + L" database, scheme \"" +
                      SchemeName(p) + L"\"" + (present ? L"" : L" (the scheme's key is not there)") + L"\n";
  if (!ids.empty()) text += L"  ID          name                            library              alias\n";
  for (std::uint32_t id : ids) {
    wchar_t name[VEL_TEXT_CHARS] = L"";
    wchar_t library[VEL_TEXT_CHARS] = L"";
    DWORD alias = 0;
    text_of(id, Database(p), SchemeArg(p), L"Name", name);
    text_of(id, Database(p), SchemeArg(p), L"szActionDll", library);
    number_of(id, Database(p), SchemeArg(p), L"Alias", &alias);
    name[VEL_TEXT_CHARS - 1] = library[VEL_TEXT_CHARS - 1] = L'\0';
    actions.Push(Json::Object().Set("id", id).Set("Name", name).Set("szActionDll", library).Set("Alias", alias));
    std::wstring line = L"  " + std::to_wstring(id);
    line.resize(14, L' ');
    line += L"\"" + std::wstring(name) + L"\"";
    line.resize(std::max<size_t>(line.size() + 1, 46), L' ');
    line += library[0] ? library : L"(none)";
    line.resize(std::max<size_t>(line.size() + 1, 67), L' ');
    text += line + (alias ? std::to_wstring(alias) : std::wstring(L"-")) + L"\n";
  }
  if (!p.global && !ids.empty()) {
    text += L"Presses and reads use these Local copies; an action only in the Global database is copied on its first "
            L"read (velctl action list --global lists those).";
  }
  ctx.Emit(Json::Object()
               .Set("database", DatabaseName(p))
               .Set("scheme", SchemeName(p))
               .Set("present", present)
               .Set("actions", actions)
               .Set("otherKeys", skipped),
           text);
  return kExitOk;
}

constexpr char kFieldsHelp[] =
    "fields:\n"
    "  texts (at most 259 characters; the library reads fewer than 130):\n"
    "    Name, Icon, Assignment, AssignmentDisplay, szActionDll\n"
    "  numbers (decimal or 0x-prefixed):\n"
    "    Alias, IconId, Flags, HelpId, IDS\n"
    "example: velctl action set 9100 Name=Camera \"Assignment=Fn+F10\" szActionDll=CAMOPS.DLL";

void DefineAction(Words& command) {
  {
    struct State {
      Given given;
      std::uint32_t id = 0;
    };
    auto state = std::make_shared<State>();
    command.Sub("show", "an action's record, as the library reads it (a Local read copies the Global record first)")
        .Number("ID", state->id, "the action's ID")
        .Flag("--global", state->given.global, kGlobalHelp)
        .Text("--scheme=NAME", state->given.scheme, kSchemeHelp, &state->given.has_scheme)
        .Runs([state](Context& ctx) { return ActionShow(ctx, state->given.Taken(), state->id); });
  }
  {
    struct State {
      Given given;
      std::uint32_t id = 0;
      std::vector<std::string> assignments;
    };
    auto state = std::make_shared<State>();
    command.Sub("set", "changes fields of an action's record and writes it back whole")
        .Number("ID", state->id, "the action's ID")
        .Texts("FIELD=VALUE", state->assignments, "a field and its new value (fields below)")
        .Flag("--global", state->given.global, kGlobalHelp)
        .Text("--scheme=NAME", state->given.scheme, kSchemeHelp, &state->given.has_scheme)
        .Footer(kFieldsHelp)
        .Runs([state](Context& ctx) {
          Args assignments;
          for (const std::string& a : state->assignments) assignments.push_back(FromUtf8(a));
          return ActionSet(ctx, state->given.Taken(), state->id, assignments);
        });
  }
  {
    auto given = std::make_shared<Given>();
    command.Sub("list", "the actions of a database: ID, name, library and alias of each (nothing is copied)")
        .Flag("--global", given->global, kGlobalHelp)
        .Text("--scheme=NAME", given->scheme, kSchemeHelp, &given->has_scheme)
        .Runs([given](Context& ctx) { return ActionList(ctx, given->Taken()); });
  }
  {
    auto id = std::make_shared<std::uint32_t>();
    command
        .Sub("remove", "removes the user's (Local) copy of an action, scheme \"Default\"; the Global record stays")
        .Number("ID", *id, "the action's ID")
        .Runs([id](Context& ctx) { return ActionRemove(ctx, *id); });
  }
}

// ---- param ---------------------------------------------------------------------

int ParamGet(Context& ctx, const Parsed& p, const std::wstring& name) {
  Json result = Json::Object().Set("name", name).Set("database", DatabaseName(p));
  LONG rc;
  std::wstring shown;
  if (p.string) {
    auto get = ctx.Need<decltype(&velGetParametersString)>("velGetParametersString");
    if (get == nullptr) return kExitFailure;
    wchar_t text[VEL_TEXT_CHARS] = L"";
    rc = get(Database(p), name.c_str(), text);
    text[VEL_TEXT_CHARS - 1] = L'\0';
    result.Set("value", text);
    shown = L"\"" + std::wstring(text) + L"\"";
  } else {
    auto get = ctx.Need<decltype(&velGetParametersDword)>("velGetParametersDword");
    if (get == nullptr) return kExitFailure;
    DWORD value = 0;
    rc = get(Database(p), name.c_str(), &value);
    result.Set("value", value);
    shown = std::to_wstring(value) + L" (" + Hex(value) + L")";
  }
  if (rc != ERROR_SUCCESS) {
    return ctx.Fail(rc,
                    L"parameter \"" + name + L"\" could not be read from the " + DatabaseName(p) + L" database" +
                        (p.global ? L"" : L" (nor from the Global one)") + L": " + RegistryError(rc),
                    Json::Object().Set("name", name).Set("database", DatabaseName(p)));
  }
  ctx.Emit(result, name + L" = " + shown);
  return kExitOk;
}

int ParamSet(Context& ctx, const Parsed& p, const std::wstring& name, const std::wstring& value) {
  LONG rc;
  Json result = Json::Object().Set("name", name).Set("database", DatabaseName(p));
  if (p.string) {
    if (value.size() >= VEL_TEXT_CHARS) {
      return ctx.Usage(L"a text parameter holds at most " + std::to_wstring(VEL_TEXT_CHARS - 1) + L" characters",
                       value);
    }
    auto set = ctx.Need<decltype(&velSetParametersString)>("velSetParametersString");
    if (set == nullptr) return kExitFailure;
    rc = set(Database(p), name.c_str(), value.c_str());
    result.Set("value", value);
  } else {
    std::uint32_t number = 0;
    if (!ParseNumber(value, number)) return ctx.Usage(L"'" + value + L"' is not a number; text takes --string", value);
    auto set = ctx.Need<decltype(&velSetParametersDword)>("velSetParametersDword");
    if (set == nullptr) return kExitFailure;
    rc = set(Database(p), name.c_str(), number);
    result.Set("value", number);
  }
  if (rc != ERROR_SUCCESS) {
    return ctx.Fail(rc,
                    L"parameter \"" + name + L"\" could not be written to the " + DatabaseName(p) + L" database: " +
                        RegistryError(rc) + (p.global ? L"; writing it needs administrator rights" : L""),
                    Json::Object().Set("name", name).Set("database", DatabaseName(p)));
  }
  ctx.Emit(result, L"Set " + name + L" in the " + DatabaseName(p) + L" database.");
  return kExitOk;
}

void DefineParam(Words& command) {
  constexpr char kStringHelp[] = "a text parameter (without it a number)";
  struct State {
    Given given;
    std::string name;
    std::string value;
  };
  {
    auto state = std::make_shared<State>();
    command.Sub("get", "a parameter's value (a Local read copies the Global value when the user has none)")
        .Text("NAME", state->name, "the parameter's name, a value of the product key")
        .Flag("--global", state->given.global, kGlobalHelp)
        .Flag("--string", state->given.string, kStringHelp)
        .Runs([state](Context& ctx) { return ParamGet(ctx, state->given.Taken(), FromUtf8(state->name)); });
  }
  {
    auto state = std::make_shared<State>();
    command.Sub("set", "stores a parameter's value")
        .Text("NAME", state->name, "the parameter's name, a value of the product key")
        .Text("VALUE", state->value, "a number (decimal or 0x-prefixed), or with --string a text")
        .Flag("--global", state->given.global, kGlobalHelp)
        .Flag("--string", state->given.string, kStringHelp)
        .Runs([state](Context& ctx) {
          return ParamSet(ctx, state->given.Taken(), FromUtf8(state->name), FromUtf8(state->value));
        });
  }
}

} // namespace

VELCTL_COMMAND("action", "an action's record: show it, change fields, remove the Local copy, list the actions",
               DefineAction);
VELCTL_COMMAND("param", "a number (or, with --string, text) parameter of the product", DefineParam);
