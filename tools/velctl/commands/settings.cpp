// velctl export FILE, velctl import FILE [--dry-run], velctl reset --user
// --yes: the current user's settings (the product key's parameters and the
// quick-menu list, and the Local action database) written to a registry
// file, read back through the library's exports, or removed.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/commands.h"
#include "commands/library_names.h"
#include "commands/reads.h"
#include "menu/menu_list.h"
#include "menu/menu_rules.h"
#include "settings/settings_apply.h"
#include "settings/settings_file.h"
#include "store/action_keys.h"
#include "store/record_fields.h"
#include "store/store_reads.h"
#include "system/registry.h"
#include "text/words.h"

namespace velctl::commands {
namespace {

namespace file = velctl::settings;

// ---- Export: the Local keys as they are ----------------------------------------

struct Exported {
  std::wstring path;
  file::Settings settings;
  std::vector<std::wstring> skipped;  // what was left out, and why
};

// One value as the library reads it, from its enumeration with room for
// the store's text read limit (one registry call, where a read of each
// value would open its key again): a number of 4 bytes, or a text by the
// store's text rule (260 bytes at most, terminated after what was read).
bool ReadValue(const ValueRead& read, file::Kind kind, file::Value& value, std::wstring& why) {
  value.name = read.Name();
  value.kind = kind;
  if (kind == file::Kind::kNumber) {
    DWORD number = 0;
    const LONG status = read.StatusWithin(sizeof number);
    if (status != ERROR_SUCCESS || read.type != REG_DWORD || read.size != sizeof number) {
      why = status != ERROR_SUCCESS ? file::ErrorText(static_cast<std::uint32_t>(status)) : L"not a 4-byte REG_DWORD";
      return false;
    }
    vel::store::PlaceReadNumber(read.data, read.size, &number);
    value.number = number;
    return true;
  }
  const LONG status = read.StatusWithin(vel::store::kTextReadLimitBytes);
  if (status != ERROR_SUCCESS || read.type != REG_SZ) {
    const std::wstring words = file::ErrorText(static_cast<std::uint32_t>(status));
    why = status == ERROR_MORE_DATA ? L"a text longer than the library reads: " + words
          : status != ERROR_SUCCESS ? words
                                    : L"not a REG_SZ text";
    return false;
  }
  wchar_t text[vel::store::kTextFieldChars] = {};
  vel::store::PlaceReadText(read.data, read.size, text);
  value.text = TextOf(text);
  // Characters that fill the read limit were stored without a terminator
  // (with one they would not fit): the file carries them so, and an import
  // stores them so again.
  value.unterminated = value.text.size() == vel::store::kTextReadLimitChars;
  return true;
}

bool IsMenuList(const std::wstring& name) {
  return ::CompareStringOrdinal(name.c_str(), -1, vel::menu::kMenuListValue, -1, TRUE) == CSTR_EQUAL;
}

// The quick-menu list, read whole through the library's registry read.
void GatherMenu(vel::store::RegistryRead read, const std::wstring& name, Exported& out) {
  std::vector<std::uint32_t> ids;
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (ReadMenuList(read, ids, type, size) != ERROR_SUCCESS || ids.size() > vel::menu::kMaxEntries) {
    out.skipped.push_back(L"the quick-menu list (" + std::to_wstring(size) + L" bytes): it cannot be read back");
    return;
  }
  out.settings.has_menu = true;
  out.settings.menu_name = name;
  out.settings.menu.resize(ids.size() * vel::menu::kMenuListIdBytes);
  for (size_t i = 0; i < ids.size(); ++i) vel::menu::PutMenuListId(out.settings.menu.data(), i, ids[i]);
  if (size % vel::menu::kMenuListIdBytes != 0) {
    out.skipped.push_back(L"the last " + std::to_wstring(size % vel::menu::kMenuListIdBytes) +
                          L" bytes of the quick-menu list");
  }
}

// The product key's values, each name judged as a file can carry it.
void GatherParameters(vel::store::RegistryRead read, ValueReader& values, Exported& out) {
  const OpenedKey product = OpenKey(HKEY_CURRENT_USER, vel::store::kProductKeyW, KEY_QUERY_VALUE);
  out.settings.product_key = static_cast<bool>(product);
  if (!product) return;
  values.ForEach(product.key.get(), [&](const ValueRead& named) {
    const std::wstring name = named.Name();
    const std::wstring refused = file::JudgeValueName(name);
    if (!refused.empty()) {
      out.skipped.push_back(L"the parameter \"" + file::Shown(name) + L"\": its name " + refused);
      return;
    }
    if (IsMenuList(name)) {
      GatherMenu(read, name, out);
      return;
    }
    if (named.type != REG_DWORD && named.type != REG_SZ) {
      out.skipped.push_back(L"the parameter \"" + file::Shown(name) + L"\" (neither a number nor a text)");
      return;
    }
    file::Value value;
    std::wstring why;
    if (ReadValue(named, named.type == REG_DWORD ? file::Kind::kNumber : file::Kind::kText, value, why)) {
      out.settings.parameters.push_back(value);
    } else {
      out.skipped.push_back(L"the parameter \"" + file::Shown(name) + L"\": " + why);
    }
  });
}

// One action's key: its record fields, each name judged as a file can
// carry it; what is left out goes to skipped.
void GatherAction(ValueReader& values, HKEY key, const std::wstring& key_name, file::Action& action,
                  std::vector<std::wstring>& skipped) {
  values.ForEach(key, [&](const ValueRead& named) {
    const std::wstring name = named.Name();
    file::Kind kind = file::Kind::kNumber;
    const std::wstring name_refused = file::JudgeValueName(name);
    if (!name_refused.empty() || !file::FieldKind(name, kind)) {
      skipped.push_back(L"\"" + file::Shown(name) + L"\" of action " + key_name + L" (" +
                        (name_refused.empty() ? std::wstring(L"not a field of the record") : L"its name " + name_refused) +
                        L")");
      return;
    }
    file::Value value;
    std::wstring why;
    if (ReadValue(named, kind, value, why)) {
      action.values.push_back(value);
    } else {
      skipped.push_back(L"\"" + file::Shown(name) + L"\" of action " + key_name + L": " + why);
    }
  });
}

// One subkey of a scheme as the export reads it: an action, or a key left
// out, and what it leaves out.
struct SchemeSubKey {
  bool action = false;
  file::Action read;
  std::vector<std::wstring> skipped;
};

// The Local action database, the keys as they are (an empty action key
// too), each scheme's and field's name judged as a file can carry it. Each
// key is opened once, below the one above it, several at a time; what they
// give is put together in the registry's order.
void GatherActions(std::vector<ValueReader>& readers, Exported& out) {
  const OpenedKey schemes = OpenKey(HKEY_CURRENT_USER, vel::store::kSchemesKeyW, KEY_READ);
  out.settings.schemes_key = static_cast<bool>(schemes);
  for (const std::wstring& scheme : ListSubKeys(schemes).names) {
    const std::wstring refused = file::JudgeSchemeName(scheme);
    if (!refused.empty()) {
      out.skipped.push_back(L"the scheme \"" + file::Shown(scheme) + L"\": its name " + refused);
      continue;
    }
    out.settings.scheme_keys.push_back(scheme);
    const OpenedKey scheme_key = OpenKey(schemes.key.get(), scheme, KEY_READ);
    std::vector<SchemeSubKey> subkeys(scheme_key ? CountSubKeys(scheme_key.key.get()) : 0);
    ForEachKey(subkeys.size(), [&](std::size_t worker, std::size_t index) {
      SchemeSubKey& subkey = subkeys[index];
      std::wstring key;
      if (SubKeyAt(scheme_key.key.get(), static_cast<DWORD>(index), key) != ERROR_SUCCESS) return true;
      subkey.read.scheme = scheme;
      if (!vel::store::ParseActionKey(key.c_str(), subkey.read.id)) {
        subkey.skipped.push_back(L"the key Schemes\\" + file::Shown(scheme + L"\\" + key) + L" (not an action ID)");
        return true;
      }
      subkey.action = true;
      const OpenedKey action_key = OpenKey(scheme_key.key.get(), key, KEY_QUERY_VALUE);
      if (action_key) GatherAction(readers[worker], action_key.key.get(), key, subkey.read, subkey.skipped);
      return true;
    });
    for (SchemeSubKey& subkey : subkeys) {
      for (std::wstring& what : subkey.skipped) out.skipped.push_back(std::move(what));
      if (subkey.action) out.settings.actions.push_back(std::move(subkey.read));
    }
  }
}

Json ValuesJson(const std::vector<file::Value>& values) {
  Json json = Json::object();
  for (const file::Value& value : values) {
    json[ToUtf8(value.name)] = value.kind == file::Kind::kNumber ? Json(value.number) : Json(value.text);
  }
  return json;
}

std::vector<std::uint32_t> MenuIds(const file::Settings& settings) {
  std::vector<std::uint32_t> ids;
  for (size_t i = 0; i < vel::menu::MenuListCount(settings.menu.size()); ++i) {
    ids.push_back(vel::menu::MenuListId(settings.menu.data(), i));
  }
  return ids;
}

// The settings in JSON: the same content as the registry file.
Json SettingsJson(const file::Settings& settings) {
  Json actions = Json::array();
  for (const file::Action& action : settings.actions) {
    actions.push_back({{"scheme", action.scheme}, {"id", action.id}, {"values", ValuesJson(action.values)}});
  }
  return Json{{"parameters", ValuesJson(settings.parameters)},
              {"menu", settings.has_menu ? Json(MenuIds(settings)) : Json()},
              {"actions", actions}};
}

std::wstring Summary(const file::Settings& settings) {
  return file::Count(settings.parameters.size(), L"parameter", L"parameters") + L", " +
         (settings.has_menu ? L"the quick menu (" +
                                  file::Count(vel::menu::MenuListCount(settings.menu.size()), L"entry", L"entries") +
                                  L")"
                            : std::wstring(L"no quick menu")) +
         L", " + file::Count(settings.actions.size(), L"action", L"actions") + L" of the Local action database";
}

Json ExportJson(const Exported& e) {
  return Json{{"file", e.path}, {"settings", SettingsJson(e.settings)}, {"skipped", e.skipped}};
}

std::wstring ExportText(const Exported& e) {
  std::wstring text = L"Exported the current user's settings to " + e.path + L": " + Summary(e.settings) + L".";
  for (const std::wstring& what : e.skipped) text += L"\n  left out: " + what;
  return text;
}

// ---- Import: judged whole, then written as the library writes ------------------------

struct ImportFacts {
  std::wstring path;
  bool dry_run = false;
  file::Settings settings;
};

Json ImportJson(const ImportFacts& f) {
  return Json{{"file", f.path}, {"dryRun", f.dry_run}, {"settings", SettingsJson(f.settings)}};
}

struct Refused {
  std::wstring path;
  std::vector<file::Problem> problems;  // the first of them
  std::size_t lines = 0;                // how many lines were refused
  std::wstring message() const {
    return path + L": " + file::Count(lines, L"line is", L"lines are") + L" refused; nothing was changed";
  }
};

Outcome RefusedFile(Refused refused) {
  const std::wstring message = refused.message();
  Outcome outcome = Report(
      std::move(refused),
      [](const Refused& r) {
        Json lines = Json::array();
        for (const file::Problem& problem : r.problems) {
          lines.push_back({{"line", problem.line}, {"message", problem.message}});
        }
        return Json{{"file", r.path}, {"refused", lines}, {"refusedLines", r.lines}};
      },
      [](const Refused& r) {
        std::wstring lines;
        for (const file::Problem& problem : r.problems) {
          lines += L"\n  line " + std::to_wstring(problem.line) + L": " + problem.message;
        }
        if (r.lines > r.problems.size()) {
          lines += L"\n  and " + file::Count(r.lines - r.problems.size(), L"more line", L"more lines");
        }
        return L"velctl import: " + r.message() + L":" + lines;
      });
  return Failing(outcome, ERROR_INVALID_DATA, message);
}

struct ResetFacts {
  bool removed = false;
};

} // namespace

Outcome ExportSettings(const Invocation& invocation) {
  Exported exported;
  exported.path = invocation.Text("FILE");
  // A device is refused before anything is read: opening one can wait for it.
  const std::wstring device = file::DevicePath(exported.path);
  if (!device.empty()) {
    return Failure(ERROR_INVALID_NAME, L"cannot export to " + exported.path + L": " + device,
                   Json{{"file", exported.path}});
  }
  std::vector<ValueReader> readers(kKeyWorkers, ValueReader(vel::store::kTextReadLimitBytes));
  GatherParameters(vel::store::ReadRegistryValue, readers[0], exported);
  GatherActions(readers, exported);
  std::wstring why;
  const std::uint32_t error =
      file::ReplaceFileWhole(exported.path, file::EncodeUtf16(file::WriteRegFile(exported.settings)), why);
  if (error != 0) {
    return Failure(error, L"cannot export to " + exported.path + L": " + why, Json{{"file", exported.path}});
  }
  return Report(std::move(exported), ExportJson, ExportText);
}

Outcome ImportSettings(const Invocation& invocation) {
  ImportFacts facts;
  facts.path = invocation.Text("FILE");
  facts.dry_run = invocation.Flag("--dry-run");
  std::string bytes;
  std::wstring why;
  const std::uint32_t error = file::ReadSettingsFile(facts.path, bytes, why);
  if (error != 0) return Failure(error, L"cannot read " + facts.path + L": " + why, Json{{"file", facts.path}});
  const file::Decoded decoded = file::DecodeFile(bytes, file::DecodeAnsi);
  if (!decoded.ok) {
    return Failure(ERROR_INVALID_DATA, facts.path + L": " + decoded.why + L"; nothing was changed",
                   Json{{"file", facts.path}});
  }
  file::Reading reading = file::ReadRegFile(decoded.text, decoded.encoding, file::DecodeAnsi);
  // A record's library name that the library would refuse is refused here
  // too, with the file's other refused lines, in line order; the install
  // folder is read as the library reads it, without loading it.
  reading.refused += RefuseLibraryNames(vel::store::ReadRegistryValue, reading);
  if (reading.problems.size() > file::kMaxProblemsListed) {
    reading.problems.erase(reading.problems.begin() + file::kMaxProblemsListed, reading.problems.end());
  }
  if (reading.refused != 0) {
    return RefusedFile(Refused{facts.path, std::move(reading.problems), reading.refused});
  }
  facts.settings = std::move(reading.settings);
  if (facts.dry_run) {
    return Report(std::move(facts), ImportJson, [](const ImportFacts& f) {
      return L"Every line of " + f.path + L" can be imported: " + Summary(f.settings) +
             L". Nothing was changed (--dry-run).";
    });
  }
  const file::Applied applied = file::ApplySettings(facts.settings);
  Outcome outcome = Report(std::move(facts), ImportJson, [](const ImportFacts& f) {
    return L"Imported " + f.path + L": " + Summary(f.settings) + L".";
  });
  if (applied.status == 0) return outcome;
  outcome.text = nullptr;  // the message says what failed
  std::wstring undone = L"everything it had written was put back as it was";
  if (!applied.not_restored.empty()) {
    undone = L"what it had written was put back, except:";
    for (const std::wstring& what : applied.not_restored) undone += L"\n  " + what;
  }
  return Failing(outcome, applied.status,
                 L"the import stopped at " + applied.what + L", which could not be written: " +
                     file::ErrorText(applied.status) + L"; " + undone);
}

Outcome ResetSettings(const Invocation& invocation) {
  if (!invocation.Flag("--user")) {
    return Mistake(L"velctl reset needs --user: it removes the current user's settings, and only those");
  }
  if (!invocation.Flag("--yes")) {
    return Mistake(L"velctl reset --user removes the current user's Local action database, quick menu and "
                   L"parameters; give --yes as well to do so (velctl export FILE keeps a copy)",
                   L"--user");
  }
  const LONG status = ::RegDeleteTreeW(HKEY_CURRENT_USER, vel::store::kProductKeyW);
  const ResetFacts facts{status == ERROR_SUCCESS};
  if (!facts.removed && status != ERROR_FILE_NOT_FOUND) {
    return Failure(status, L"the current user's settings could not be removed (registry status " +
                               std::to_wstring(status) + L")");
  }
  return Report(
      facts, [](const ResetFacts& f) { return Json{{"removed", f.removed}}; },
      [](const ResetFacts& f) {
        return std::wstring(f.removed ? L"Removed the current user's settings (HKEY_CURRENT_USER\\"
                                      : L"The current user has no settings (HKEY_CURRENT_USER\\") +
               vel::store::kProductKeyW +
               L"). The next reads copy the records from the Global database, and the next read of the quick menu "
               L"stores the default list.";
      });
}

} // namespace velctl::commands
