// velctl action show|set|remove, velctl param get|set: the action database
// and the product's parameters, through the library's exports.
#include <cwchar>

#include "store/action_keys.h"
#include "velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;

constexpr wchar_t kActionUsage[] =
    L"usage: velctl action show ID [--global] [--scheme NAME]\n"
    L"       velctl action set ID FIELD=VALUE... [--global] [--scheme NAME]\n"
    L"       velctl action remove ID\n"
    L"fields: Name Icon Assignment AssignmentDisplay szActionDll (texts), Alias IconId Flags HelpId IDS (numbers)";
constexpr wchar_t kParamUsage[] =
    L"usage: velctl param get NAME [--global] [--string]\n"
    L"       velctl param set NAME VALUE [--global] [--string]";

// The HRESULT form of the Win32 error ERROR_INSUFFICIENT_BUFFER (122, 0x7A). RecordFailure turns
// it into words about the key path, so a caller reads of a length and not of a code.
constexpr HRESULT kPathTooLong = static_cast<HRESULT>(0x8007007A);

// The words of a command line with its options taken out.
struct Parsed {
  Args words;
  bool global = false;
  bool string = false;
  bool has_scheme = false;
  std::wstring scheme;
  bool ok = true;
};

Parsed Parse(const Args& args, bool allow_scheme, bool allow_string) {
  Parsed p;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--global") {
      p.global = true;
    } else if (allow_string && args[i] == L"--string") {
      p.string = true;
    } else if (allow_scheme && args[i] == L"--scheme" && i + 1 < args.size()) {
      p.has_scheme = true;
      p.scheme = args[++i];
    } else if (args[i].rfind(L"--", 0) == 0) {
      p.ok = false;
    } else {
      p.words.push_back(args[i]);
    }
  }
  return p;
}

DWORD Database(const Parsed& p) { return p.global ? vel::store::kGlobal : vel::store::kLocal; }
const wchar_t* DatabaseName(const Parsed& p) { return p.global ? L"Global" : L"Local"; }
const wchar_t* RootName(const Parsed& p) { return p.global ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER"; }
// The pointer borrows from p.scheme and is valid only as long as p lives and is not changed. Null
// asks the library for its own default scheme.
LPCWSTR SchemeArg(const Parsed& p) { return p.has_scheme ? p.scheme.c_str() : nullptr; }
// The scheme as shown to the user; calls into the library take SchemeArg, which keeps null for the
// default.
std::wstring SchemeName(const Parsed& p) { return p.has_scheme ? p.scheme : L"Default"; }

// The action's key as the library forms it; empty when it does not fit.
std::wstring KeyPath(const Parsed& p, DWORD id) {
  // MAX_PATH is 260 with the terminator, hence the 259 characters that RecordFailure speaks of.
  wchar_t path[MAX_PATH];
  if (vel::store::FormatActionKeyPath(SchemeArg(p), id, path, MAX_PATH) != vel::kOk) return {};
  // The root's name is there for display only. The registry functions take the root as a handle,
  // so this text cannot be passed to them as a subkey; HasLocalCopy therefore formats the path for
  // itself.
  return std::wstring(RootName(p)) + L"\\" + path;
}

std::wstring RegistryError(LONG status) {
  // Starts empty so that a status without a system text leaves an empty message, and the answer is
  // then the bare number.
  wchar_t text[256] = L"";
  ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(status), 0,
                   text, 256, nullptr);
  std::wstring message = text;
  // System messages end in a full stop and a line break, which would split the sentence this text
  // is put into. Error 5, "Access is denied." with its line break, comes out as "error 5: Access
  // is denied" on an English system.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
    message.pop_back();
  }
  return L"error " + std::to_wstring(status) + (message.empty() ? L"" : L": " + message);
}

// Why a record operation failed, in words.
std::wstring RecordFailure(HRESULT hr, const Parsed& p, DWORD id) {
  // A Local read falls back to the Global record, so a Local miss means that neither database has
  // the action; a Global miss speaks for the Global one alone.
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
  // The array's size is part of the member's type, so only texts of exactly VEL_TEXT_CHARS fit
  // this table. ActionSet relies on that for its one length check and for the copy that deduces
  // the size.
  WCHAR (PadData::*field)[VEL_TEXT_CHARS];
};
// One table serves three uses: the labels of show, the keys of its JSON and the FIELD names that
// set accepts. Renaming an entry changes all three, and its place here is its place in the output.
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
// Stands outside kNumbers because its value is dwIDS of the Ex record and not a member of PadData,
// so no PadData member pointer can reach it.
constexpr wchar_t kIds[] = L"IDS";

std::wstring Padded(const wchar_t* name) {
  std::wstring text = L"  ";
  text += name;
  // The longest label, AssignmentDisplay, takes 2 + 17 = 19 of the 22 columns. A name of more than
  // 20 characters would be cut here, so a longer field needs a wider column.
  text.resize(22, L' ');
  return text;
}

// ---- action ------------------------------------------------------------------

int ActionShow(Context& ctx, const Parsed& p, DWORD id) {
  auto get = ctx.Need<decltype(&velGetActionDataStruct)>("velGetActionDataStruct");
  auto get_number = ctx.Need<decltype(&velGetActionDataDword)>("velGetActionDataDword");
  if (get == nullptr || get_number == nullptr) return kExitFailure;
  PadRegButtonData record = {};
  record.padData.padButton.ulButtonOrdinal = id;
  const HRESULT hr = get(Database(p), SchemeArg(p), &record);
  if (hr != S_OK) return ctx.Fail(RecordFailure(hr, p, id));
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
  if (assignments.empty()) return ctx.Fail(kActionUsage, kExitUsage);
  auto get = ctx.Need<decltype(&velGetActionDataStruct)>("velGetActionDataStruct");
  auto get_number = ctx.Need<decltype(&velGetActionDataDword)>("velGetActionDataDword");
  auto set = ctx.Need<decltype(&velSetActionDataStruct)>("velSetActionDataStruct");
  auto set_ex = ctx.Need<decltype(&velSetActionDataStructEx)>("velSetActionDataStructEx");
  if (get == nullptr || get_number == nullptr || set == nullptr || set_ex == nullptr) return kExitFailure;

  // The record as it stands (a Local read copies the Global record first);
  // an action in neither database starts empty.
  PadRegButtonDataEx record = {};
  record.padData.padButton.ulButtonOrdinal = id;
  PadRegButtonData plain = {};
  plain.padData = record.padData;
  const HRESULT read = get(Database(p), SchemeArg(p), &plain);
  if (read != S_OK && read != kMissingAction) return ctx.Fail(RecordFailure(read, p, id));
  record.padData = plain.padData;
  const bool created = read == kMissingAction;

  bool ids_given = false;
  Json changed = Json::Array();
  std::wstring names;
  for (const std::wstring& assignment : assignments) {
    const size_t equals = assignment.find(L'=');
    if (equals == std::wstring::npos) return ctx.Fail(L"expected FIELD=VALUE, not '" + assignment + L"'", kExitUsage);
    const std::wstring name = assignment.substr(0, equals);
    const std::wstring value = assignment.substr(equals + 1);
    bool known = false;
    for (const auto& t : kTexts) {
      if (name != t.name) continue;
      known = true;
      if (value.size() >= VEL_TEXT_CHARS) {
        return ctx.Fail(name + L" holds at most " + std::to_wstring(VEL_TEXT_CHARS - 1) + L" characters", kExitUsage);
      }
      wcscpy_s(record.padData.*t.field, value.c_str());
      if (value.size() >= vel::store::kTextReadLimitChars) {
        // Stored with its terminator, a text of 130 characters is already
        // longer than the 260 bytes a reader takes.
        ctx.Fail(L"note: " + name + L" has " + std::to_wstring(value.size()) +
                 L" characters; it is stored, but the library reads texts of fewer than " +
                 std::to_wstring(vel::store::kTextReadLimitChars) + L" characters only and will treat it as missing");
      }
    }
    for (const auto& n : kNumbers) {
      if (name != n.name) continue;
      known = true;
      std::uint32_t number = 0;
      if (!ParseNumber(value, number)) return ctx.Fail(name + L" takes a number, not '" + value + L"'", kExitUsage);
      record.padData.*n.field = number;
    }
    if (name == kIds) {
      known = true;
      std::uint32_t number = 0;
      if (!ParseNumber(value, number)) return ctx.Fail(name + L" takes a number, not '" + value + L"'", kExitUsage);
      ids_given = true;
      record.dwIDS = number;
    }
    if (!known) return ctx.Fail(L"no field named '" + name + L"'\n" + kActionUsage, kExitUsage);
    changed.Push(name);
    names += (names.empty() ? L"" : L", ") + name;
  }

  HRESULT hr;
  if (ids_given) {
    hr = set_ex(Database(p), SchemeArg(p), &record);
  } else {
    plain.padData = record.padData;
    hr = set(Database(p), SchemeArg(p), &plain);
  }
  if (hr != S_OK) {
    return ctx.Fail(L"action " + std::to_wstring(id) + L" could not be written whole to the " + DatabaseName(p) +
                    L" database: " + RecordFailure(hr, p, id) +
                    (p.global ? L"; writing the Global database needs administrator rights" : L""));
  }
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

int ActionRemove(Context& ctx, const Parsed& p, DWORD id) {
  if (p.global || p.has_scheme) {
    return ctx.Fail(L"velctl action remove takes neither --global nor --scheme: the library removes actions from the "
                    L"Local database, scheme \"Default\", only",
                    kExitUsage);
  }
  auto remove = ctx.Need<decltype(&velRemoveActionStruct)>("velRemoveActionStruct");
  if (remove == nullptr) return kExitFailure;
  const HRESULT hr = remove(id);
  if (hr == kMissingAction) return ctx.Fail(L"action " + std::to_wstring(id) + L" is not in the Local database");
  if (hr != S_OK) {
    return ctx.Fail(L"action " + std::to_wstring(id) + L" could not be removed (" +
                    Hex(static_cast<std::uint32_t>(hr)) + L")");
  }
  ctx.Emit(Json::Object().Set("id", id).Set("removed", true),
           L"Removed action " + std::to_wstring(id) +
               L" from the Local database. If the Global database has it, the next read copies it back.");
  return kExitOk;
}

int Action(Context& ctx, const Args& args) {
  const Parsed p = Parse(args, true, false);
  std::uint32_t id = 0;
  if (!p.ok || p.words.size() < 2 || !ParseNumber(p.words[1], id)) return ctx.Fail(kActionUsage, kExitUsage);
  const std::wstring& what = p.words[0];
  if (what == L"show" && p.words.size() == 2) return ActionShow(ctx, p, id);
  if (what == L"set") return ActionSet(ctx, p, id, Args(p.words.begin() + 2, p.words.end()));
  if (what == L"remove" && p.words.size() == 2) return ActionRemove(ctx, p, id);
  return ctx.Fail(kActionUsage, kExitUsage);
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
    return ctx.Fail(L"parameter \"" + name + L"\" could not be read from the " + DatabaseName(p) + L" database" +
                    (p.global ? L"" : L" (nor from the Global one)") + L": " + RegistryError(rc));
  }
  ctx.Emit(result, name + L" = " + shown);
  return kExitOk;
}

int ParamSet(Context& ctx, const Parsed& p, const std::wstring& name, const std::wstring& value) {
  LONG rc;
  Json result = Json::Object().Set("name", name).Set("database", DatabaseName(p));
  if (p.string) {
    if (value.size() >= VEL_TEXT_CHARS) {
      return ctx.Fail(L"a text parameter holds at most " + std::to_wstring(VEL_TEXT_CHARS - 1) + L" characters",
                      kExitUsage);
    }
    auto set = ctx.Need<decltype(&velSetParametersString)>("velSetParametersString");
    if (set == nullptr) return kExitFailure;
    rc = set(Database(p), name.c_str(), value.c_str());
    result.Set("value", value);
  } else {
    std::uint32_t number = 0;
    if (!ParseNumber(value, number)) return ctx.Fail(L"'" + value + L"' is not a number; text takes --string", kExitUsage);
    auto set = ctx.Need<decltype(&velSetParametersDword)>("velSetParametersDword");
    if (set == nullptr) return kExitFailure;
    rc = set(Database(p), name.c_str(), number);
    result.Set("value", number);
  }
  if (rc != ERROR_SUCCESS) {
    return ctx.Fail(L"parameter \"" + name + L"\" could not be written to the " + DatabaseName(p) + L" database: " +
                    RegistryError(rc) + (p.global ? L"; writing it needs administrator rights" : L""));
  }
  ctx.Emit(result, L"Set " + name + L" in the " + DatabaseName(p) + L" database.");
  return kExitOk;
}

int Param(Context& ctx, const Args& args) {
  const Parsed p = Parse(args, false, true);
  if (!p.ok || p.words.size() < 2) return ctx.Fail(kParamUsage, kExitUsage);
  if (p.words[0] == L"get" && p.words.size() == 2) return ParamGet(ctx, p, p.words[1]);
  if (p.words[0] == L"set" && p.words.size() == 3) return ParamSet(ctx, p, p.words[1], p.words[2]);
  return ctx.Fail(kParamUsage, kExitUsage);
}

} // namespace

VELCTL_COMMAND(L"action", L"action show|set|remove ID",
               L"an action's record: show it, change fields, remove the Local copy", Action);
VELCTL_COMMAND(L"param", L"param get|set NAME [VALUE]", L"a number (or, with --string, text) parameter of the product",
               Param);
