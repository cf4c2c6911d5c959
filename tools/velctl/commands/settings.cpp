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

std::wstring SchemesKey() { return std::wstring(vel::store::kProductKeyW) + L"\\Schemes"; }

// ---- Export: the Local keys as they are ----------------------------------------

struct Exported {
  std::wstring path;
  file::Settings settings;
  std::vector<std::wstring> skipped;  // what was left out, and why
};

// One value through the library's registry read, as the library reads it: a
// number of 4 bytes, or a text by the store's text read (260 bytes at most,
// terminated after what was read).
bool ReadValue(vel::store::RegistryRead read, const std::wstring& key, const ValueName& named, file::Kind kind,
               file::Value& value, std::wstring& why) {
  value.name = named.name;
  value.kind = kind;
  if (kind == file::Kind::kNumber) {
    DWORD number = 0;
    DWORD type = REG_NONE;
    DWORD size = 0;
    const LONG status =
        vel::store::ReadNumber(read, HKEY_CURRENT_USER, key.c_str(), named.name.c_str(), &number, &type, &size);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof number) {
      why = status != ERROR_SUCCESS ? file::ErrorText(static_cast<std::uint32_t>(status)) : L"not a 4-byte REG_DWORD";
      return false;
    }
    value.number = number;
    return true;
  }
  wchar_t text[vel::store::kTextFieldChars] = {};
  DWORD type = REG_NONE;
  const LONG status = vel::store::ReadText(read, HKEY_CURRENT_USER, key.c_str(), named.name.c_str(), text, &type);
  if (status != ERROR_SUCCESS || type != REG_SZ) {
    const std::wstring words = file::ErrorText(static_cast<std::uint32_t>(status));
    why = status == ERROR_MORE_DATA ? L"a text longer than the library reads: " + words
          : status != ERROR_SUCCESS ? words
                                    : L"not a REG_SZ text";
    return false;
  }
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

// The product key's values, each name judged as a file can carry it.
void GatherParameters(vel::store::RegistryRead read, Exported& out) {
  const std::wstring product = vel::store::kProductKeyW;
  const ValueListing listing = ListValues(HKEY_CURRENT_USER, product);
  out.settings.product_key = listing.present;
  for (const ValueName& named : listing.values) {
    const std::wstring refused = file::JudgeValueName(named.name);
    if (!refused.empty()) {
      out.skipped.push_back(L"the parameter \"" + file::Shown(named.name) + L"\": its name " + refused);
      continue;
    }
    if (IsMenuList(named.name)) {
      std::vector<std::uint32_t> ids;
      DWORD type = REG_NONE;
      DWORD size = 0;
      if (ReadMenuList(read, ids, type, size) != ERROR_SUCCESS || ids.size() > vel::menu::kMaxEntries) {
        out.skipped.push_back(L"the quick-menu list (" + std::to_wstring(size) + L" bytes): it cannot be read back");
        continue;
      }
      out.settings.has_menu = true;
      out.settings.menu_name = named.name;
      out.settings.menu.resize(ids.size() * vel::menu::kMenuListIdBytes);
      for (size_t i = 0; i < ids.size(); ++i) vel::menu::PutMenuListId(out.settings.menu.data(), i, ids[i]);
      if (size % vel::menu::kMenuListIdBytes != 0) {
        out.skipped.push_back(L"the last " + std::to_wstring(size % vel::menu::kMenuListIdBytes) +
                              L" bytes of the quick-menu list");
      }
      continue;
    }
    if (named.type != REG_DWORD && named.type != REG_SZ) {
      out.skipped.push_back(L"the parameter \"" + file::Shown(named.name) + L"\" (neither a number nor a text)");
      continue;
    }
    file::Value value;
    std::wstring why;
    if (ReadValue(read, product, named, named.type == REG_DWORD ? file::Kind::kNumber : file::Kind::kText, value,
                  why)) {
      out.settings.parameters.push_back(value);
    } else {
      out.skipped.push_back(L"the parameter \"" + file::Shown(named.name) + L"\": " + why);
    }
  }
}

// The Local action database, the keys as they are (an empty action key
// too), each scheme's and field's name judged as a file can carry it.
void GatherActions(vel::store::RegistryRead read, Exported& out) {
  const KeyListing schemes = ListSubKeys(HKEY_CURRENT_USER, SchemesKey());
  out.settings.schemes_key = schemes.present;
  for (const std::wstring& scheme : schemes.names) {
    const std::wstring refused = file::JudgeSchemeName(scheme);
    if (!refused.empty()) {
      out.skipped.push_back(L"the scheme \"" + file::Shown(scheme) + L"\": its name " + refused);
      continue;
    }
    out.settings.scheme_keys.push_back(scheme);
    const std::wstring scheme_key = SchemesKey() + L"\\" + scheme;
    for (const std::wstring& key : ListSubKeys(HKEY_CURRENT_USER, scheme_key).names) {
      file::Action action;
      action.scheme = scheme;
      if (!vel::store::ParseActionKey(key.c_str(), action.id)) {
        out.skipped.push_back(L"the key Schemes\\" + file::Shown(scheme + L"\\" + key) + L" (not an action ID)");
        continue;
      }
      const std::wstring action_key = scheme_key + L"\\" + key;
      for (const ValueName& named : ListValues(HKEY_CURRENT_USER, action_key).values) {
        file::Kind kind = file::Kind::kNumber;
        const std::wstring name_refused = file::JudgeValueName(named.name);
        if (!name_refused.empty() || !file::FieldKind(named.name, kind)) {
          out.skipped.push_back(L"\"" + file::Shown(named.name) + L"\" of action " + key + L" (" +
                                (name_refused.empty() ? std::wstring(L"not a field of the record")
                                                      : L"its name " + name_refused) +
                                L")");
          continue;
        }
        file::Value value;
        std::wstring why;
        if (ReadValue(read, action_key, named, kind, value, why)) {
          action.values.push_back(value);
        } else {
          out.skipped.push_back(L"\"" + file::Shown(named.name) + L"\" of action " + key + L": " + why);
        }
      }
      out.settings.actions.push_back(action);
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

// ---- Import: judged whole, then written through the library's exports -------------

// The library's exports the import writes through.
file::Writers WritersOf(const Exports& x) {
  file::Writers writers;
  writers.parameter_number = x.velSetParametersDword;
  writers.parameter_text = x.velSetParametersString;
  writers.action_number = x.velSetActionDataDword;
  writers.action_text = x.velSetActionDataString;
  writers.write = x.PadServrSetRegistry;
  return writers;
}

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
  const vel::store::RegistryRead read = invocation.exports().PadServrGetRegistry;
  GatherParameters(read, exported);
  GatherActions(read, exported);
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
  // too, with the file's other refused lines, in line order.
  reading.refused += RefuseLibraryNames(invocation.exports(), reading);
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
  const file::Applied applied = file::ApplySettings(WritersOf(invocation.exports()), facts.settings);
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
