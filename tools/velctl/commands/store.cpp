// velctl action show|set|list|remove, velctl param get|set: the action database
// and the product's parameters, through the library's exports. A record's
// fields are the store's one table (store/record_fields.h).
#include <algorithm>
#include <cwchar>

#include "cli/command.h"
#include "commands/commands.h"
#include "common/status.h"
#include "store/action_keys.h"
#include "store/record_access.h"
#include "store/store_reads.h"
#include "system/errors.h"
#include "system/registry.h"
#include "text/words.h"

namespace velctl::commands {
namespace {

using vel::store::FieldKind;
using vel::store::kRecordFields;
using vel::store::RecordField;

// Which database and scheme, as the options chose.
struct Place {
  bool global = false;
  // Kept apart from the name so that leaving out --scheme reaches the library as a null pointer,
  // not as an empty name.
  bool has_scheme = false;
  std::wstring scheme;

  static Place Of(const Invocation& invocation) {
    // Filled by position, so the order of these three must follow the order of the fields above.
    return Place{invocation.Flag("--global"), invocation.Given("--scheme"), invocation.Text("--scheme")};
  }
  DWORD database() const { return global ? vel::store::kGlobal : vel::store::kLocal; }
  const wchar_t* database_name() const { return global ? L"Global" : L"Local"; }
  const wchar_t* root_name() const { return global ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER"; }
  // The pointer leads into this object's own string: use it only while the Place lives and its
  // scheme is unchanged.
  LPCWSTR scheme_arg() const { return has_scheme ? scheme.c_str() : nullptr; }
  // For reports and for paths built in this tool, where the default scheme has to be spelled out.
  // Calls to the library take scheme_arg instead.
  std::wstring scheme_name() const { return has_scheme ? scheme : vel::store::kDefaultSchemeW; }

  // The action's key as the library forms it; empty when it does not fit.
  std::wstring KeyPath(DWORD id) const {
    wchar_t path[MAX_PATH];
    // The library's path starts below the root key, so the root's name is put in front for
    // display.
    if (vel::store::FormatActionKeyPath(scheme_arg(), id, path, MAX_PATH) != vel::kOk) return {};
    return std::wstring(root_name()) + L"\\" + path;
  }
};

// Why a record operation failed, in words.
std::wstring RecordFailure(HRESULT hr, const Place& p, DWORD id) {
  // A Local read that finds nothing has looked in the Global database as well, so only the Local
  // wording names both.
  if (hr == vel::store::kActionMissing) {
    return L"action " + std::to_wstring(id) + L" is not in the " + p.database_name() + L" database" +
           (p.global ? L"" : L" nor in the Global one") + L" (scheme \"" + p.scheme_name() + L"\")";
  }
  if (hr == vel::kInsufficientBuffer) {
    // One less than the limit, because the terminator takes a place.
    return L"the key path of action " + std::to_wstring(id) + L" is longer than " +
           std::to_wstring(vel::kMaxPath - 1) + L" characters";
  }
  return L"the library answered " + Hex(static_cast<std::uint32_t>(hr));
}

// Two spaces of indent and a name column of 20. "IDS" is followed by 17 spaces; a name longer than
// 20 characters would be cut by the resize, so widen the column before adding one.
std::wstring Padded(const wchar_t* name) {
  std::wstring text = L"  ";
  text += name;
  text.resize(22, L' ');
  return text;
}

// The trap of a Global change: once a user's Local copy exists (every press
// makes one), presses read that copy, not the Global record.
void NoteLocalCopy(Outcome& outcome, const Place& p, DWORD id, const wchar_t* what) {
  // Does nothing for a Local place. Only S_OK counts as a copy that exists, so a test that fails
  // for another reason adds no note.
  if (!p.global || vel::store::TestActionExists(vel::store::kLocal, p.scheme_arg(), id) != S_OK) return;
  const std::wstring global = p.KeyPath(id);
  // The path below the root is the same in both databases, so the Local key is the Global path
  // with its root name cut off at the first backslash. If the path is empty, find gives npos, the
  // addition wraps to 0, and substr still gets a valid start.
  outcome.notes.push_back(L"the current user has a Local copy of action " + std::to_wstring(id) +
                          L" (HKEY_CURRENT_USER\\" + global.substr(global.find(L'\\') + 1) +
                          L"): this user's presses and reads use that copy, so " + what +
                          L"; velctl action remove " + std::to_wstring(id) +
                          L" drops the copy, and the next read copies the Global record again");
}

// ---- action show ---------------------------------------------------------------

struct ShowFacts {
  Place place;
  DWORD id = 0;
  PadRegButtonDataEx record = {};
  bool has_ids = false;  // "IDS", of the Ex form, which the database may lack
};

// Walks the store's field table, so a field added there appears here without a change. Each field
// is one of three cases: a text, an Ex field that was not read, or a number.
Json ShowJson(const ShowFacts& f) {
  Json fields = Json::object();
  for (const RecordField& field : kRecordFields) {
    // The table can give one place in the record several names; only the first is shown, or the
    // same value would appear twice.
    if (!vel::store::IsFirstNameOfItsPlace(field)) continue;
    // TextIn gives null for a field that is not a text, which is how the kind is chosen here and
    // in ShowText and ActionSet.
    if (const WCHAR* text = vel::store::TextIn(f.record, field)) {
      // The length is bounded by the field's size, so a text that fills its field without a
      // terminator is not read past its end.
      fields[ToUtf8(field.name)] = std::wstring(text, wcsnlen(text, vel::store::kTextFieldChars));
    } else if (field.ex_only && !f.has_ids) {
      // A JSON null keeps "not in the database" apart from a stored 0.
      fields[ToUtf8(field.name)] = nullptr;
    } else {
      fields[ToUtf8(field.name)] = *vel::store::NumberIn(f.record, field);
    }
  }
  return Json{{"id", f.id},
              {"database", std::wstring(f.place.database_name())},
              {"scheme", f.place.scheme_name()},
              {"key", f.place.KeyPath(f.id)},
              {"record", fields}};
}

// Goes through the same three cases in the same order as ShowJson. Change the two together, or
// text and JSON will disagree about a record.
std::wstring ShowText(const ShowFacts& f) {
  std::wstring text = L"Action " + std::to_wstring(f.id) + L", " + f.place.database_name() + L" database, scheme \"" +
                      f.place.scheme_name() + L"\"\n  key " + f.place.KeyPath(f.id) + L"\n";
  for (const RecordField& field : kRecordFields) {
    if (!vel::store::IsFirstNameOfItsPlace(field)) continue;
    text += Padded(field.name);
    if (const WCHAR* value = vel::store::TextIn(f.record, field)) {
      text += L"\"" + std::wstring(value, wcsnlen(value, vel::store::kTextFieldChars)) + L"\"\n";
      continue;
    }
    if (field.ex_only && !f.has_ids) {
      text += L"(not set)\n";
      continue;
    }
    const DWORD value = *vel::store::NumberIn(f.record, field);
    text += std::to_wstring(value);
    // Compared by place and not by name, so the match holds whichever of a place's names the table
    // lists first. Flags get a hex form beside the decimal one because single bits are easier to
    // see there.
    if (field.offset == vel::store::kFlagsField.offset) text += L" (" + Hex(value) + L")";
    if (field.offset == vel::store::kAliasField.offset && value == 0) text += L" (none)";
    text += L"\n";
  }
  return text;
}

// ---- action set ----------------------------------------------------------------

struct Assigned {
  // Never null in a finished plan: JudgeAssignments returns a mistake before it adds a step
  // without a field.
  const RecordField* field = nullptr;
  std::wstring text;
  std::uint32_t number = 0;
};

struct SetFacts {
  Place place;
  DWORD id = 0;
  // Set when the read found the action in neither database; it chooses between "Created" and
  // "Wrote" in the report.
  bool created = false;
  std::vector<std::wstring> changed;  // the fields, by their names in the table
};

// Every assignment judged before anything is read or written: a field of
// the table by its name in any case, a text that fits, a number. A mistake
// or nothing.
Outcome JudgeAssignments(const std::vector<std::wstring>& assignments, std::vector<Assigned>& plan,
                         std::vector<std::wstring>& notes) {
  // Stops at the first mistake, which may leave the plan and the notes partly filled. ActionSet
  // returns at once in that case and uses neither.
  for (const std::wstring& assignment : assignments) {
    // Only the first equals sign divides, so a value may contain more of them: "A=B=C" is field A
    // with the text "B=C".
    const size_t equals = assignment.find(L'=');
    if (equals == std::wstring::npos) return Mistake(L"expected FIELD=VALUE, not '" + assignment + L"'", assignment);
    const std::wstring name = assignment.substr(0, equals);
    Assigned step;
    step.field = vel::store::FindRecordField(name.data(), name.size());
    step.text = assignment.substr(equals + 1);
    // Must come before the field's name and kind are used below.
    if (step.field == nullptr) {
      return Mistake(L"no field named '" + name + L"'; velctl action set --help lists the fields", name);
    }
    const std::wstring field = step.field->name;
    // The limit leaves a place for the terminator. It is also what keeps the wcscpy_s in ActionSet
    // within bounds, since that function treats a text that does not fit as an invalid parameter
    // and does not shorten it.
    if (step.field->kind == FieldKind::kText && step.text.size() >= vel::store::kTextFieldChars) {
      return Mistake(field + L" holds at most " + std::to_wstring(vel::store::kTextFieldChars - 1) + L" characters",
                     assignment);
    }
    if (step.field->kind == FieldKind::kNumber && !ParseNumber(step.text, step.number)) {
      return Mistake(field + L" takes a number, not '" + step.text + L"'", step.text);
    }
    // A note and not a mistake, because the field has room for the text. With 129 characters and
    // the terminator it is exactly 260 bytes and draws no note; with 130 it is 262.
    if (step.field->kind == FieldKind::kText && step.text.size() >= vel::store::kTextReadLimitChars) {
      // Stored with its terminator, a text of 130 characters is already
      // longer than the 260 bytes a reader takes.
      notes.push_back(field + L" has " + std::to_wstring(step.text.size()) +
                      L" characters; it is stored, but the library reads texts of fewer than " +
                      std::to_wstring(vel::store::kTextReadLimitChars) +
                      L" characters only and will treat it as missing");
    }
    plan.push_back(step);
  }
  // The caller tests for a mistake only; reaching this point means that every assignment is in the
  // plan, in the order given.
  return Outcome();
}

// ---- action list ---------------------------------------------------------------

struct Listed {
  std::uint32_t id;
  std::wstring name;
  std::wstring library;
  DWORD alias;
};

struct ListFacts {
  Place place;
  // Tells a scheme whose key is not there from one that is there without actions; both give an
  // empty list.
  bool present = false;
  std::vector<Listed> actions;
  // Subkeys whose names are not action IDs. JSON lists them, the text does not.
  std::vector<std::wstring> other_keys;
};

Json ListJson(const ListFacts& f) {
  Json actions = Json::array();
  for (const Listed& a : f.actions) {
    actions.push_back({{"id", a.id},
                       {ToUtf8(vel::store::kNameField.name), a.name},
                       {ToUtf8(vel::store::kActionDllField.name), a.library},
                       {ToUtf8(vel::store::kAliasField.name), a.alias}});
  }
  return Json{{"database", std::wstring(f.place.database_name())},
              {"scheme", f.place.scheme_name()},
              {"present", f.present},
              {"actions", actions},
              {"otherKeys", f.other_keys}};
}

std::wstring ListText(const ListFacts& f) {
  std::wstring text = std::to_wstring(f.actions.size()) + L" actions in the " + f.place.database_name() +
                      L" database, scheme \"" + f.place.scheme_name() + L"\"" +
                      (f.present ? L"" : L" (the scheme's key is not there)") + L"\n";
  if (!f.actions.empty()) text += L"  ID          name                            library              alias\n";
  for (const Listed& a : f.actions) {
    std::wstring line = L"  " + std::to_wstring(a.id);
    // The columns start at 14, 46 and 67, matching the heading above. A 32-bit ID has at most 10
    // digits, so with the indent it takes 12 places and this resize never cuts it.
    line.resize(14, L' ');
    line += L"\"" + a.name + L"\"";
    // Grows past the column when the name is long, so nothing is cut and one space always remains.
    // A name of 40 characters ends at 56 with its quotes, and the library then starts at 57
    // instead of 46.
    line.resize(std::max<size_t>(line.size() + 1, 46), L' ');
    line += a.library.empty() ? L"(none)" : a.library;
    line.resize(std::max<size_t>(line.size() + 1, 67), L' ');
    text += line + (a.alias ? std::to_wstring(a.alias) : std::wstring(L"-")) + L"\n";
  }
  // The hint concerns the Local copies, so it is left out for --global and when nothing is listed.
  if (!f.place.global && !f.actions.empty()) {
    text += L"Presses and reads use these Local copies; an action only in the Global database is copied on its first "
            L"read (velctl action list --global lists those).";
  }
  return text;
}

// ---- param -----------------------------------------------------------------------

struct ParamFacts {
  // ParamGet and ParamSet fill these fields by position, so a new one in between has to be added
  // to both.
  std::wstring name;
  bool global = false;
  // Says which of the two values below counts; the other keeps its empty start.
  bool text = false;
  std::wstring value_text;
  DWORD value = 0;
};

const wchar_t* DatabaseOf(const ParamFacts& f) { return f.global ? L"Global" : L"Local"; }

Json ParamJson(const ParamFacts& f) {
  return Json{{"name", f.name},
              {"database", std::wstring(DatabaseOf(f))},
              {"value", f.text ? Json(f.value_text) : Json(f.value)}};
}

} // namespace

Outcome ActionShow(const Invocation& invocation) {
  const Exports& x = invocation.exports();
  ShowFacts facts;
  facts.place = Place::Of(invocation);
  facts.id = invocation.Number("ID");
  PadRegButtonData record = {};
  // The export has no argument for the ID: it finds the action by the ordinal already in the
  // record, so this must be set before the call.
  record.padData.padButton.ulButtonOrdinal = facts.id;
  const HRESULT hr = x.velGetActionDataStruct(facts.place.database(), facts.place.scheme_arg(), &record);
  // Anything other than S_OK is a failure, other success codes included.
  if (hr != S_OK) return Failure(hr, RecordFailure(hr, facts.place, facts.id), Json{{"id", facts.id}});
  facts.record.padData = record.padData;
  // The Ex form's own fields, which the plain record read leaves out.
  for (const RecordField& field : kRecordFields) {
    if (!field.ex_only) continue;
    // A failed read does not end the command. It leaves has_ids false, and the reports then show
    // the field as null or "(not set)".
    facts.has_ids = x.velGetActionDataDword(facts.id, facts.place.database(), facts.place.scheme_arg(), field.name,
                                            vel::store::NumberIn(facts.record, field)) == S_OK;
  }
  Outcome outcome = Report(facts, ShowJson, ShowText);
  NoteLocalCopy(outcome, facts.place, facts.id, L"this Global record is not what a press of it does for this user");
  return outcome;
}

// Reads the record, changes only the assigned fields and writes it back whole, so fields that were
// not named keep their values.
Outcome ActionSet(const Invocation& invocation) {
  const Exports& x = invocation.exports();
  SetFacts facts;
  facts.place = Place::Of(invocation);
  facts.id = invocation.Number("ID");
  std::vector<Assigned> plan;
  std::vector<std::wstring> notes;
  Outcome judged = JudgeAssignments(invocation.Texts("FIELD=VALUE"), plan, notes);
  // Returns before the library is called, so one bad assignment among several good ones changes
  // nothing.
  if (judged.kind == Outcome::Kind::kMistake) return judged;

  // The record as it stands (a Local read copies the Global record first);
  // an action in neither database starts empty.
  PadRegButtonData plain = {};
  plain.padData.padButton.ulButtonOrdinal = facts.id;
  const HRESULT read = x.velGetActionDataStruct(facts.place.database(), facts.place.scheme_arg(), &plain);
  // Only a missing action may go on with an empty record. After any other failure, writing would
  // replace the fields that were not named with zeros.
  if (read != S_OK && read != vel::store::kActionMissing) {
    return Failure(read, RecordFailure(read, facts.place, facts.id), Json{{"id", facts.id}});
  }
  facts.created = read == vel::store::kActionMissing;
  // The table's fields are placed in the Ex form, so all edits are made in it, whichever form is
  // written afterwards.
  PadRegButtonDataEx record = {};
  record.padData = plain.padData;
  bool ex_form = false;
  for (const Assigned& step : plan) {
    // Steps apply in the order given: a field assigned twice keeps its last value, and its name
    // appears twice among the changed ones.
    if (WCHAR* text = vel::store::TextIn(record, *step.field)) {
      wcscpy_s(text, vel::store::kTextFieldChars, step.text.c_str());
    } else {
      *vel::store::NumberIn(record, *step.field) = step.number;
    }
    // One Ex-only field is enough to require the Ex write.
    ex_form = ex_form || step.field->ex_only;
    facts.changed.push_back(step.field->name);
  }
  // Brings the edits back into the plain record, which would otherwise be written as it was read.
  plain.padData = record.padData;
  // The plain form cannot carry the Ex-only field, so the Ex export is used when that field was
  // assigned and only then.
  const HRESULT hr = ex_form ? x.velSetActionDataStructEx(facts.place.database(), facts.place.scheme_arg(), &record)
                             : x.velSetActionDataStruct(facts.place.database(), facts.place.scheme_arg(), &plain);
  if (hr != S_OK) {
    return Failure(hr,
                   L"action " + std::to_wstring(facts.id) + L" could not be written whole to the " +
                       facts.place.database_name() + L" database: " + RecordFailure(hr, facts.place, facts.id) +
                       (facts.place.global ? L"; writing the Global database needs administrator rights" : L""),
                   Json{{"id", facts.id}});
  }
  Outcome outcome = Report(
      facts,
      [](const SetFacts& f) {
        return Json{{"id", f.id},
                    {"database", std::wstring(f.place.database_name())},
                    {"scheme", f.place.scheme_name()},
                    {"created", f.created},
                    {"changed", f.changed}};
      },
      [](const SetFacts& f) {
        std::wstring names;
        for (const std::wstring& name : f.changed) names += (names.empty() ? L"" : L", ") + name;
        return std::wstring(f.created ? L"Created" : L"Wrote") + L" action " + std::to_wstring(f.id) + L" in the " +
               f.place.database_name() + L" database (" + names + L" changed).";
      });
  // Must come before NoteLocalCopy: this assignment replaces the outcome's notes, while that call
  // adds to them.
  outcome.notes = notes;
  NoteLocalCopy(outcome, facts.place, facts.id,
                L"this change of the Global record does not change what a press of it does for this user");
  return outcome;
}

Outcome ActionRemove(const Invocation& invocation) {
  const DWORD id = invocation.Number("ID");
  // The export takes nothing but the ID, so this command has no choice of database or scheme.
  const HRESULT hr = invocation.exports().velRemoveActionStruct(id);
  const Json fields = {{"id", id}};
  if (hr == vel::store::kActionMissing) {
    return Failure(hr, L"action " + std::to_wstring(id) + L" is not in the Local database", fields);
  }
  if (hr != S_OK) {
    return Failure(hr, L"action " + std::to_wstring(id) + L" could not be removed (" +
                           Hex(static_cast<std::uint32_t>(hr)) + L")",
                   fields);
  }
  return Report(
      id, [](DWORD i) { return Json{{"id", i}, {"removed", true}}; },
      [](DWORD i) {
        return L"Removed action " + std::to_wstring(i) +
               L" from the Local database. If the Global database has it, the next read copies it back.";
      });
}

// The fields of one action that the list shows, read as the library's
// single-value reads (velGetActionDataString, velGetActionDataDword) read
// them, which copy nothing: the key the library forms for the action, opened
// once for the three reads. A key path that does not fit is not read, as
// the library reads nothing then.
Listed ListedAction(const Place& place, std::uint32_t id) {
  // The early returns give this row as it is, so an action whose key cannot be opened is still
  // listed by its ID, with no name, library or alias.
  Listed listed{id, {}, {}, 0};
  wchar_t path[MAX_PATH];
  if (vel::store::FormatActionKeyPath(place.scheme_arg(), id, path, MAX_PATH) != vel::kOk) return listed;
  const OpenedKey key = OpenKey(vel::store::RootFor(place.database()), path, KEY_READ);
  if (!key) return listed;
  wchar_t name[VEL_TEXT_CHARS] = L"";
  wchar_t library[VEL_TEXT_CHARS] = L"";
  DWORD alias = 0;
  // The open key stands in for the root and the null for the subkey, so no path is opened again.
  // The statuses are not looked at: the buffers start empty and the alias at 0, which the list
  // shows as missing values.
  vel::store::ReadText(ReadOpenKey, key.key.get(), nullptr, vel::store::kNameField.name, name);
  vel::store::ReadText(ReadOpenKey, key.key.get(), nullptr, vel::store::kActionDllField.name, library);
  vel::store::ReadNumber(ReadOpenKey, key.key.get(), nullptr, vel::store::kAliasField.name, &alias);
  listed.name = TextOf(name);
  listed.library = TextOf(library);
  listed.alias = alias;
  return listed;
}

// The actions of one database and scheme, from its keys.
Outcome ActionList(const Invocation& invocation) {
  ListFacts facts;
  facts.place = Place::Of(invocation);
  // This path is built here and not by the library, so it needs the scheme's real name and cannot
  // use null for the default.
  const KeyListing keys =
      ListSubKeys(vel::store::RootFor(facts.place.database()),
                  std::wstring(vel::store::kSchemesKeyW) + L"\\" + facts.place.scheme_name());
  facts.present = keys.present;
  std::vector<std::uint32_t> ids;
  for (const std::wstring& key : keys.names) {
    std::uint32_t id = 0;
    if (vel::store::ParseActionKey(key.c_str(), id)) {
      ids.push_back(id);
    } else {
      facts.other_keys.push_back(key);
    }
  }
  // Puts the list in numeric order, whatever order the registry gave the keys in.
  std::sort(ids.begin(), ids.end());
  for (std::uint32_t id : ids) facts.actions.push_back(ListedAction(facts.place, id));
  return Report(std::move(facts), ListJson, ListText);
}

Outcome ParamGet(const Invocation& invocation) {
  const Exports& x = invocation.exports();
  ParamFacts facts{invocation.Text("NAME"), invocation.Flag("--global"), invocation.Flag("--string"), {}, 0};
  const DWORD database = facts.global ? vel::store::kGlobal : vel::store::kLocal;
  LONG rc;
  // --string alone decides which export is asked; the type of the stored value is not looked up
  // first.
  if (facts.text) {
    wchar_t text[VEL_TEXT_CHARS] = L"";
    rc = x.velGetParametersString(database, facts.name.c_str(), text);
    facts.value_text = TextOf(text);
  } else {
    rc = x.velGetParametersDword(database, facts.name.c_str(), &facts.value);
  }
  // These exports answer with registry statuses, not HRESULTs, so the message is made by
  // ErrorInWords and not by RecordFailure.
  if (rc != ERROR_SUCCESS) {
    return Failure(rc,
                   L"parameter \"" + facts.name + L"\" could not be read from the " + DatabaseOf(facts) + L" database" +
                       (facts.global ? L"" : L" (nor from the Global one)") + L": " + ErrorInWords(rc),
                   Json{{"name", facts.name}, {"database", std::wstring(DatabaseOf(facts))}});
  }
  return Report(std::move(facts), ParamJson, [](const ParamFacts& f) {
    return f.name + L" = " +
           (f.text ? L"\"" + f.value_text + L"\"" : std::to_wstring(f.value) + L" (" + Hex(f.value) + L")");
  });
}

Outcome ParamSet(const Invocation& invocation) {
  const Exports& x = invocation.exports();
  ParamFacts facts{invocation.Text("NAME"), invocation.Flag("--global"), invocation.Flag("--string"), {}, 0};
  const DWORD database = facts.global ? vel::store::kGlobal : vel::store::kLocal;
  const std::wstring value = invocation.Text("VALUE");
  LONG rc;
  if (facts.text) {
    // Checked before the write. The bound leaves a place for the terminator, as in
    // JudgeAssignments.
    if (value.size() >= vel::store::kTextFieldChars) {
      return Mistake(L"a text parameter holds at most " + std::to_wstring(vel::store::kTextFieldChars - 1) +
                         L" characters",
                     value);
    }
    facts.value_text = value;
    rc = x.velSetParametersString(database, facts.name.c_str(), value.c_str());
  } else {
    // ParseNumber needs a std::uint32_t to fill. DWORD is a different type of the same size, so
    // the result is copied into the facts afterwards.
    std::uint32_t number = 0;
    // Also reached when a text is given without --string, which is why the message names that
    // option. Nothing has been written by then.
    if (!ParseNumber(value, number)) return Mistake(L"'" + value + L"' is not a number; text takes --string", value);
    facts.value = number;
    rc = x.velSetParametersDword(database, facts.name.c_str(), facts.value);
  }
  if (rc != ERROR_SUCCESS) {
    return Failure(rc,
                   L"parameter \"" + facts.name + L"\" could not be written to the " + DatabaseOf(facts) +
                       L" database: " + ErrorInWords(rc) +
                       (facts.global ? L"; writing it needs administrator rights" : L""),
                   Json{{"name", facts.name}, {"database", std::wstring(DatabaseOf(facts))}});
  }
  return Report(std::move(facts), ParamJson, [](const ParamFacts& f) {
    return L"Set " + f.name + L" in the " + DatabaseOf(f) + L" database.";
  });
}

} // namespace velctl::commands
