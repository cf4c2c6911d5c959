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
#include "common/owners.h"
#include "menu/menu_list.h"
#include "menu/menu_rules.h"
#include "settings/settings_file.h"
#include "store/action_keys.h"
#include "store/record_fields.h"
#include "store/store_reads.h"
#include "system/files.h"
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
      why = status != ERROR_SUCCESS ? L"registry status " + std::to_wstring(status) : L"not a 4-byte REG_DWORD";
      return false;
    }
    value.number = number;
    return true;
  }
  wchar_t text[vel::store::kTextFieldChars] = {};
  DWORD type = REG_NONE;
  const LONG status = vel::store::ReadText(read, HKEY_CURRENT_USER, key.c_str(), named.name.c_str(), text, &type);
  if (status != ERROR_SUCCESS || type != REG_SZ) {
    why = status == ERROR_MORE_DATA ? L"a text longer than the library reads (error 234)"
          : status != ERROR_SUCCESS ? L"registry status " + std::to_wstring(status)
                                    : L"not a REG_SZ text";
    return false;
  }
  value.text = TextOf(text);
  return true;
}

void GatherParameters(vel::store::RegistryRead read, Exported& out) {
  const std::wstring product = vel::store::kProductKeyW;
  for (const ValueName& named : ListValues(HKEY_CURRENT_USER, product).values) {
    if (named.name == vel::menu::kMenuListValue) {
      std::vector<std::uint32_t> ids;
      DWORD type = REG_NONE;
      DWORD size = 0;
      if (ReadMenuList(read, ids, type, size) != ERROR_SUCCESS || ids.size() > vel::menu::kMaxEntries) {
        out.skipped.push_back(L"the quick-menu list (" + std::to_wstring(size) + L" bytes): it cannot be read back");
        continue;
      }
      out.settings.has_menu = true;
      out.settings.menu.resize(ids.size() * vel::menu::kMenuListIdBytes);
      for (size_t i = 0; i < ids.size(); ++i) vel::menu::PutMenuListId(out.settings.menu.data(), i, ids[i]);
      if (size % vel::menu::kMenuListIdBytes != 0) {
        out.skipped.push_back(L"the last " + std::to_wstring(size % vel::menu::kMenuListIdBytes) +
                              L" bytes of the quick-menu list");
      }
      continue;
    }
    if (named.type != REG_DWORD && named.type != REG_SZ) {
      out.skipped.push_back(L"the parameter \"" + named.name + L"\" (neither a number nor a text)");
      continue;
    }
    file::Value value;
    std::wstring why;
    if (ReadValue(read, product, named, named.type == REG_DWORD ? file::Kind::kNumber : file::Kind::kText, value,
                  why)) {
      out.settings.parameters.push_back(value);
    } else {
      out.skipped.push_back(L"the parameter \"" + named.name + L"\": " + why);
    }
  }
}

void GatherActions(vel::store::RegistryRead read, Exported& out) {
  for (const std::wstring& scheme : ListSubKeys(HKEY_CURRENT_USER, SchemesKey()).names) {
    const std::wstring scheme_key = SchemesKey() + L"\\" + scheme;
    for (const std::wstring& key : ListSubKeys(HKEY_CURRENT_USER, scheme_key).names) {
      file::Action action;
      action.scheme = scheme;
      if (!vel::store::ParseActionKey(key.c_str(), action.id)) {
        out.skipped.push_back(L"the key Schemes\\" + scheme + L"\\" + key + L" (not an action ID)");
        continue;
      }
      const std::wstring action_key = scheme_key + L"\\" + key;
      for (const ValueName& named : ListValues(HKEY_CURRENT_USER, action_key).values) {
        file::Kind kind = file::Kind::kNumber;
        if (!file::FieldKind(named.name, kind)) {
          out.skipped.push_back(L"\"" + named.name + L"\" of action " + key + L" (not a field of the record)");
          continue;
        }
        file::Value value;
        std::wstring why;
        if (ReadValue(read, action_key, named, kind, value, why)) {
          action.values.push_back(value);
        } else {
          out.skipped.push_back(L"\"" + named.name + L"\" of action " + key + L": " + why);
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
  return std::to_wstring(settings.parameters.size()) + L" parameters, " +
         (settings.has_menu
              ? L"the quick menu (" + std::to_wstring(vel::menu::MenuListCount(settings.menu.size())) + L" entries)"
              : std::wstring(L"no quick menu")) +
         L", " + std::to_wstring(settings.actions.size()) + L" actions of the Local action database";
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

// Writes the settings; the first failure (0 when none), and what failed.
std::uint32_t Write(const Exports& x, const file::Settings& settings, std::wstring& what) {
  for (const file::Value& value : settings.parameters) {
    const LONG status = value.kind == file::Kind::kNumber
                            ? x.velSetParametersDword(VEL_DATABASE_LOCAL, value.name.c_str(), value.number)
                            : x.velSetParametersString(VEL_DATABASE_LOCAL, value.name.c_str(), value.text.c_str());
    if (status != ERROR_SUCCESS) {
      what = L"the parameter \"" + value.name + L"\" (line " + std::to_wstring(value.line) + L")";
      return static_cast<std::uint32_t>(status);
    }
  }
  for (const file::Action& action : settings.actions) {
    for (const file::Value& value : action.values) {
      const HRESULT hr =
          value.kind == file::Kind::kNumber
              ? x.velSetActionDataDword(action.id, VEL_DATABASE_LOCAL, action.scheme.c_str(), value.name.c_str(),
                                        value.number)
              : x.velSetActionDataString(action.id, VEL_DATABASE_LOCAL, action.scheme.c_str(), value.name.c_str(),
                                         value.text.c_str());
      if (hr != S_OK) {
        what = L"\"" + value.name + L"\" of action " + std::to_wstring(action.id) + L" (line " +
               std::to_wstring(value.line) + L")";
        return static_cast<std::uint32_t>(hr);
      }
    }
  }
  if (settings.has_menu) {
    // The list as the file has it: WriteVMenuData would also write a record
    // for every entry (a blanked entry 0 too) and "LastUserActionID" to
    // HKEY_LOCAL_MACHINE.
    const LONG status = x.PadServrSetRegistry(HKEY_CURRENT_USER, vel::store::kProductKeyW, vel::menu::kMenuListValue,
                                              REG_BINARY, settings.menu.data(),
                                              static_cast<DWORD>(settings.menu.size()));
    if (status != ERROR_SUCCESS) {
      what = L"the quick-menu list (line " + std::to_wstring(settings.menu_line) + L")";
      return static_cast<std::uint32_t>(status);
    }
  }
  return 0;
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
  std::vector<file::Problem> problems;
  std::wstring message() const {
    return path + L": " + std::to_wstring(problems.size()) + (problems.size() == 1 ? L" line is" : L" lines are") +
           L" refused; nothing was changed";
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
        return Json{{"file", r.path}, {"refused", lines}};
      },
      [](const Refused& r) {
        std::wstring lines;
        for (const file::Problem& problem : r.problems) {
          lines += L"\n  line " + std::to_wstring(problem.line) + L": " + problem.message;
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
  const vel::store::RegistryRead read = invocation.exports().PadServrGetRegistry;
  GatherParameters(read, exported);
  GatherActions(read, exported);
  const std::string bytes = file::EncodeUtf16(file::WriteRegFile(exported.settings));
  const vel::unique_hfile out(::CreateFileW(exported.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!out || !::WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    const DWORD error = ::GetLastError();
    return Failure(error, L"cannot write " + exported.path + L" (error " + std::to_wstring(error) + L")",
                   Json{{"file", exported.path}});
  }
  return Report(std::move(exported), ExportJson, ExportText);
}

Outcome ImportSettings(const Invocation& invocation) {
  ImportFacts facts;
  facts.path = invocation.Text("FILE");
  facts.dry_run = invocation.Flag("--dry-run");
  std::string bytes;
  if (!ReadFileBytes(facts.path, bytes)) {
    const DWORD error = ::GetLastError();
    return Failure(error, L"cannot read " + facts.path + L" (error " + std::to_wstring(error) + L")",
                   Json{{"file", facts.path}});
  }
  std::wstring text;
  if (!file::DecodeFile(bytes, text)) {
    return Failure(ERROR_INVALID_DATA, facts.path + L" is neither UTF-16 nor UTF-8 text; nothing was changed",
                   Json{{"file", facts.path}});
  }
  file::Reading reading = file::ReadRegFile(text);
  RefuseLibraryNames(invocation.exports(), reading);
  if (!reading.problems.empty()) return RefusedFile(Refused{facts.path, std::move(reading.problems)});
  facts.settings = std::move(reading.settings);
  if (facts.dry_run) {
    return Report(std::move(facts), ImportJson, [](const ImportFacts& f) {
      return L"Every line of " + f.path + L" can be imported: " + Summary(f.settings) +
             L". Nothing was changed (--dry-run).";
    });
  }
  std::wstring what;
  const std::uint32_t status = Write(invocation.exports(), facts.settings, what);
  Outcome outcome = Report(std::move(facts), ImportJson, [](const ImportFacts& f) {
    return L"Imported " + f.path + L": " + Summary(f.settings) + L".";
  });
  if (status == 0) return outcome;
  outcome.text = nullptr;  // the message says what failed
  return Failing(outcome, status,
                 L"the import stopped at " + what + L", which could not be written (" + Hex(status) +
                     L"); the lines before it were written");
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
