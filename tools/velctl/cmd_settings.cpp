// velctl export FILE, velctl import FILE [--dry-run], velctl reset --user
// --yes: the current user's settings (the product key's parameters and the
// quick-menu list, and the Local action database) written to a registry
// file, read back through the library's exports, or removed.
#include <windows.h>

#include <string>
#include <vector>

#include "common/owners.h"
#include "host/install_lookup.h"
#include "doctor/actions.h"
#include "settings_apply.h"
#include "settings_file.h"
#include "store/action_keys.h"
#include "velctl.h"
#include "velservice.h"

namespace {

using namespace velctl;
namespace file = velctl::settings;

// Lies below the product key, so Reset removes it along with that key's tree and Gather walks it
// separately from the parameters. Its subkeys are the schemes, and theirs are the actions.
constexpr wchar_t kSchemesKey[] = L"Software\\Corvane\\Corvane Vel\\Schemes";

// ---- Export: the Local keys as they are ----------------------------------------

struct Named {
  // Only the name and type are collected while enumerating; the data is read later through the
  // library's export, so that the export sees what the library would see.
  std::wstring name;
  DWORD type = REG_NONE;
};

// The values of a key, names and types, read-only; present false when the key is not there.
std::vector<Named> ValuesOf(const std::wstring& path, bool& present) {
  std::vector<Named> values;
  vel::unique_hkey key;
  present = ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS;
  // With the key missing, present is false and the loop never starts. Otherwise it runs until the
  // first status that is not a success, which at the end of the list is ERROR_NO_MORE_ITEMS.
  for (DWORD i = 0; present; ++i) {
    // A registry value name has at most 16,383 characters, so this size always holds it with its
    // terminator. The count is set anew in each round because the call overwrites it with the
    // length of the name found.
    std::vector<wchar_t> name(16384);
    DWORD chars = static_cast<DWORD>(name.size());
    DWORD type = REG_NONE;
    const LONG status = ::RegEnumValueW(key.get(), i, name.data(), &chars, nullptr, &type, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    // The count leaves out the terminator. Building the string from pointer and length keeps a
    // name with U+0000 inside it whole instead of cutting it there.
    values.push_back({std::wstring(name.data(), chars), type});
  }
  return values;
}

struct Exported {
  file::Settings settings;
  std::vector<std::wstring> skipped;  // what was left out, and why
};

// One value through the library's registry read: a number of 4 bytes, or a
// text as the library reads texts (260 bytes at most, terminated within
// them; one that fills them unterminated counts as too long).
bool ReadValue(vel::host::RegistryRead read, const std::wstring& key, const Named& named, file::Kind kind,
               file::Value& value, std::wstring& why) {
  value.name = named.name;
  value.kind = kind;
  // The kind is what the caller expects, not what is stored, so the type that comes back is
  // checked in both branches. An action's number field stored as REG_SZ is refused here and ends
  // up in the skipped list.
  if (kind == file::Kind::kNumber) {
    DWORD number = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof number;
    const LONG status =
        read(HKEY_CURRENT_USER, key.c_str(), named.name.c_str(), &type, reinterpret_cast<BYTE*>(&number), &size);
    // The size is checked too, because the registry does not force a REG_DWORD to hold 4 bytes.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof number) {
      why = status != ERROR_SUCCESS ? file::ErrorText(status) : L"not a 4-byte REG_DWORD";
      return false;
    }
    value.number = number;
    return true;
  }
  // One character more than the read limit and zeroed, so the text stays terminated even when the
  // data fills the whole limit. The size passed below is the limit, not the buffer's size, which
  // keeps that last character untouched.
  wchar_t text[vel::host::kSourceReadLimitChars + 1] = {};
  DWORD type = REG_NONE;
  DWORD size = vel::host::kSourceReadLimitBytes;
  LONG status = read(HKEY_CURRENT_USER, key.c_str(), named.name.c_str(), &type, reinterpret_cast<BYTE*>(text), &size);
  // The raw status is not enough: JudgeRead also weighs the size and the text, and its verdict
  // replaces the status for the checks that follow.
  status = vel::host::JudgeRead(status, size, text).status;
  if (status != ERROR_SUCCESS || type != REG_SZ) {
    why = status == ERROR_MORE_DATA ? L"a text longer than the library reads: " + file::ErrorText(status)
          : status != ERROR_SUCCESS ? file::ErrorText(status)
                                    : L"not a REG_SZ text";
    return false;
  }
  // The size counts bytes, and an odd one is rounded up to whole characters: 7 bytes allow at most
  // 4. The scan stops at the first terminator, so "abc" stored in 8 bytes gives 3 characters.
  value.text.assign(text, wcsnlen(text, (size + 1) / 2));
  return true;
}

// Reads the parameters and the menu list first, then each scheme's actions. A value that cannot be
// exported does not stop the run: it is noted in skipped with its reason, and the rest goes on.
Exported Gather(vel::host::RegistryRead read) {
  Exported out;
  const std::wstring product = vel::store::kProductKeyW;
  bool present = false;
  for (const Named& named : ValuesOf(product, present)) {
    // Names are judged before any read, because the reads below pass them as terminated strings
    // and a name with U+0000 inside would reach a different value.
    const std::wstring refused = file::JudgeValueName(named.name);
    if (!refused.empty()) {
      out.skipped.push_back(L"the parameter \"" + file::Shown(named.name) + L"\": its name " + refused);
      continue;
    }
    // Registry value names ignore case, so the menu list is recognised in any spelling. The
    // spelling found is kept in menu_name.
    if (::CompareStringOrdinal(named.name.c_str(), -1, file::kMenuListValue, -1, TRUE) == CSTR_EQUAL) {
      std::vector<std::uint32_t> ids;
      DWORD type = REG_NONE;
      DWORD size = 0;
      // The list goes through its own reader, since it is neither a number nor a text. One with
      // more than kMaxMenuEntries entries is left out whole, not cut short.
      if (ReadMenuList(read, ids, type, size) != ERROR_SUCCESS || ids.size() > file::kMaxMenuEntries) {
        out.skipped.push_back(L"the quick-menu list (" + std::to_wstring(size) + L" bytes): it cannot be read back");
        continue;
      }
      out.settings.has_menu = true;
      out.settings.menu_name = named.name;
      for (std::uint32_t id : ids) {
        // Each ID is stored as four bytes, lowest first: 258, which is 0x00000102, becomes 02 01
        // 00 00. MenuIds puts them together again in the same order.
        for (int shift = 0; shift < 32; shift += 8) out.settings.menu.push_back(static_cast<std::uint8_t>(id >> shift));
      }
      // The size is in bytes and an entry takes four, so a list of 10 bytes has its first 8
      // exported as two entries and its last 2 noted as left out.
      if (size % 4 != 0) out.skipped.push_back(L"the last " + std::to_wstring(size % 4) + L" bytes of the quick-menu list");
      continue;
    }
    if (named.type != REG_DWORD && named.type != REG_SZ) {
      out.skipped.push_back(L"the parameter \"" + file::Shown(named.name) + L"\" (neither a number nor a text)");
      continue;
    }
    file::Value value;
    std::wstring why;
    // A parameter has no fixed kind, so the stored type decides: REG_DWORD is read as a number,
    // and REG_SZ, the only other type that gets this far, as a text.
    if (ReadValue(read, product, named, named.type == REG_DWORD ? file::Kind::kNumber : file::Kind::kText, value, why)) {
      out.settings.parameters.push_back(value);
    } else {
      out.skipped.push_back(L"the parameter \"" + file::Shown(named.name) + L"\": " + why);
    }
  }
  // Still the answer for the product key from the loop's ValuesOf call. It keeps a key without
  // values distinct from a key that is not there.
  out.settings.product_key = present;
  for (const std::wstring& scheme : SubKeyNames(HKEY_CURRENT_USER, kSchemesKey, &out.settings.schemes_key)) {
    const std::wstring refused = file::JudgeSchemeName(scheme);
    if (!refused.empty()) {
      out.skipped.push_back(L"the scheme \"" + file::Shown(scheme) + L"\": its name " + refused);
      continue;
    }
    // The scheme is recorded before its actions are looked at, so one without any usable action
    // still appears in the settings.
    out.settings.scheme_keys.push_back(scheme);
    const std::wstring scheme_key = std::wstring(kSchemesKey) + L"\\" + scheme;
    for (const std::wstring& key : SubKeyNames(HKEY_CURRENT_USER, scheme_key)) {
      file::Action action;
      action.scheme = scheme;
      // A successful parse also fills action.id. A key that is not an action ID is dropped with
      // everything in it, before any of its values are read.
      if (!velctl::doctor::ParseActionKey(key, action.id)) {
        out.skipped.push_back(L"the key Schemes\\" + file::Shown(scheme + L"\\" + key) + L" (not an action ID)");
        continue;
      }
      const std::wstring action_key = scheme_key + L"\\" + key;
      // Needed only because ValuesOf reports through it. A key that cannot be opened simply yields
      // no values.
      bool opened = false;
      for (const Named& named : ValuesOf(action_key, opened)) {
        file::Kind kind = file::Kind::kNumber;
        const std::wstring refused = file::JudgeValueName(named.name);
        // Here the field's name decides the kind, not the stored type as for parameters; kNumber
        // above is only a starting value. FieldKind is not asked about a name that was already
        // refused, and the message below uses that to pick its reason.
        if (!refused.empty() || !file::FieldKind(named.name, kind)) {
          out.skipped.push_back(L"\"" + file::Shown(named.name) + L"\" of action " + key + L" (" +
                                (refused.empty() ? std::wstring(L"not a field of the record") : L"its name " + refused) +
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
      // The action is kept even when none of its values could be read, so its key is not lost from
      // the export.
      out.settings.actions.push_back(action);
    }
  }
  return out;
}

Json ValuesJson(const std::vector<file::Value>& values) {
  Json json = Json::Object();
  for (const file::Value& value : values) {
    json.Set(ToUtf8(value.name), value.kind == file::Kind::kNumber ? Json(value.number) : Json(value.text));
  }
  return json;
}

// The reverse of the byte split in Gather, used for JSON. The bytes 02 01 00 00 give 258, and
// fewer than four bytes left at the end are ignored.
std::vector<std::uint32_t> MenuIds(const file::Settings& settings) {
  std::vector<std::uint32_t> ids;
  for (size_t at = 0; at + 4 <= settings.menu.size(); at += 4) {
    // The top byte is widened to unsigned before its shift: as an int, a byte of 0x80 or more
    // moved up by 24 would run into the sign bit. The lower three fit in an int.
    ids.push_back(static_cast<std::uint32_t>(settings.menu[at]) | (settings.menu[at + 1] << 8) |
                  (settings.menu[at + 2] << 16) | (static_cast<std::uint32_t>(settings.menu[at + 3]) << 24));
  }
  return ids;
}

// The settings in JSON: the same content as the registry file.
Json SettingsJson(const file::Settings& settings) {
  // The menu array is built in any case but used only when has_menu is set, so an empty menu gives
  // an empty array and a missing one an empty Json.
  Json menu = Json::Array();
  for (std::uint32_t id : MenuIds(settings)) menu.Push(id);
  Json actions = Json::Array();
  for (const file::Action& action : settings.actions) {
    actions.Push(Json::Object().Set("scheme", action.scheme).Set("id", action.id).Set("values", ValuesJson(action.values)));
  }
  return Json::Object()
      .Set("parameters", ValuesJson(settings.parameters))
      .Set("menu", settings.has_menu ? menu : Json())
      .Set("actions", actions);
}

// Shared by Export and Import, so that both describe the same settings in the same words. The menu
// is held as bytes, hence the division by 4 to count entries.
std::wstring Summary(const file::Settings& settings) {
  return file::Count(settings.parameters.size(), L"parameter", L"parameters") + L", " +
         (settings.has_menu ? L"the quick menu (" + file::Count(settings.menu.size() / 4, L"entry", L"entries") + L")"
                            : std::wstring(L"no quick menu")) +
         L", " + file::Count(settings.actions.size(), L"action", L"actions") + L" of the Local action database";
}

// Values that were left out do not make the export fail: they are listed in the text and under
// "skipped", and the exit code is still kExitOk. A script that needs a complete copy has to look
// at that list.
int Export(Context& ctx, const std::wstring& path) {
  // An empty result means that the path can be used; otherwise it is the reason for the refusal.
  // The check comes first, so a bad path ends the command before the registry is read.
  const std::wstring device = file::DevicePath(path);
  if (!device.empty()) {
    return ctx.Fail(ERROR_INVALID_NAME, L"cannot export to " + path + L": " + device, Json::Object().Set("file", path));
  }
  auto read = ctx.Need<decltype(&PadServrGetRegistry)>("PadServrGetRegistry");
  if (read == nullptr) return kExitFailure;
  const Exported exported = Gather(read);
  std::wstring why;
  // The settings are gathered, written out as text and encoded before the file is touched, so
  // nothing in those steps can leave a half-written file.
  const std::uint32_t error =
      file::ReplaceFileWhole(path, file::EncodeUtf16(file::WriteRegFile(exported.settings)), why);
  if (error != 0) return ctx.Fail(error, L"cannot export to " + path + L": " + why, Json::Object().Set("file", path));
  Json skipped = Json::Array();
  std::wstring text = L"Exported the current user's settings to " + path + L": " + Summary(exported.settings) + L".";
  for (const std::wstring& what : exported.skipped) {
    skipped.Push(what);
    text += L"\n  left out: " + what;
  }
  ctx.Emit(Json::Object()
               .Set("file", path)
               .Set("settings", SettingsJson(exported.settings))
               .Set("skipped", skipped),
           text);
  return kExitOk;
}

// ---- Import: judged whole, then written through the library's exports -------------

int Import(Context& ctx, const std::wstring& path, bool dry_run) {
  std::string bytes;
  std::wstring why;
  const std::uint32_t error = file::ReadSettingsFile(path, bytes, why);
  if (error != 0) return ctx.Fail(error, L"cannot read " + path + L": " + why, Json::Object().Set("file", path));
  const file::Decoded decoded = file::DecodeFile(bytes, file::DecodeAnsi);
  if (!decoded.ok) {
    return ctx.Fail(ERROR_INVALID_DATA, path + L": " + decoded.why + L"; nothing was changed",
                    Json::Object().Set("file", path));
  }
  const file::Reading reading = file::ReadRegFile(decoded.text, decoded.encoding, file::DecodeAnsi);
  // A single refused line rejects the whole file, including the lines that were in order.
  if (reading.refused != 0) {
    Json refused = Json::Array();
    std::wstring lines;
    for (const file::Problem& problem : reading.problems) {
      refused.Push(Json::Object().Set("line", static_cast<unsigned long>(problem.line)).Set("message", problem.message));
      lines += L"\n  line " + std::to_wstring(problem.line) + L": " + problem.message;
    }
    // The refused count can be higher than the number of problems kept. With 30 refused lines and
    // 20 problems listed, the text ends with "and 10 more lines", and refusedLines carries the
    // full 30.
    if (reading.refused > reading.problems.size()) {
      lines += L"\n  and " + file::Count(reading.refused - reading.problems.size(), L"more line", L"more lines");
    }
    const std::wstring message = path + L": " + file::Count(reading.refused, L"line is", L"lines are") +
                                 L" refused; nothing was changed";
    return ctx.Fail(ERROR_INVALID_DATA, message,
                    Json::Object()
                        .Set("file", path)
                        .Set("refused", refused)
                        .Set("refusedLines", static_cast<unsigned long>(reading.refused)),
                    L"velctl import: " + message + L":" + lines);
  }
  // Built once before the paths part, so a dry run, a finished import and a failed write all carry
  // the same fields. On failure, settings is therefore what the file asked for, not what is
  // stored.
  const Json fields = Json::Object()
                          .Set("file", path)
                          .Set("dryRun", dry_run)
                          .Set("settings", SettingsJson(reading.settings));
  // Returns before any export is looked up, so a dry run judges the file alone and says nothing
  // about whether the library can be written through.
  if (dry_run) {
    ctx.Emit(fields, L"Every line of " + path + L" can be imported: " + Summary(reading.settings) +
                         L". Nothing was changed (--dry-run).");
    return kExitOk;
  }
  // All five exports are looked up before the first write, so a library that lacks one of them
  // cannot stop an import halfway.
  file::Writers x;
  x.parameter_number = ctx.Need<decltype(x.parameter_number)>("velSetParametersDword");
  x.parameter_text = ctx.Need<decltype(x.parameter_text)>("velSetParametersString");
  x.action_number = ctx.Need<decltype(x.action_number)>("velSetActionDataDword");
  x.action_text = ctx.Need<decltype(x.action_text)>("velSetActionDataString");
  x.write = ctx.Need<decltype(x.write)>("PadServrSetRegistry");
  if (!x.parameter_number || !x.parameter_text || !x.action_number || !x.action_text || !x.write) return kExitFailure;
  const file::Applied applied = file::ApplySettings(x, reading.settings);
  // By the time ApplySettings reports a failure it has already tried to undo its own writes. What
  // could not be put back is named in not_restored, and those entries are the ones the user has to
  // look at by hand.
  if (applied.status != 0) {
    std::wstring undone = L"everything it had written was put back as it was";
    if (!applied.not_restored.empty()) {
      undone = L"what it had written was put back, except:";
      for (const std::wstring& what : applied.not_restored) undone += L"\n  " + what;
    }
    return ctx.Fail(applied.status, L"the import stopped at " + applied.what + L", which could not be written: " +
                                        file::ErrorText(applied.status) + L"; " + undone,
                    fields);
  }
  ctx.Emit(fields, L"Imported " + path + L": " + Summary(reading.settings) + L".");
  return kExitOk;
}

// ---- Reset ------------------------------------------------------------------------

int Reset(Context& ctx, bool user, bool yes) {
  if (!user) return ctx.Usage(L"velctl reset needs --user: it removes the current user's settings, and only those");
  if (!yes) {
    return ctx.Usage(L"velctl reset --user removes the current user's Local action database, quick menu and "
                     L"parameters; give --yes as well to do so (velctl export FILE keeps a copy)",
                     L"--user");
  }
  // Given a subkey, this call deletes that key itself with its values and everything below it, so
  // the parameters, the menu list and Schemes go together. It works on the registry directly and
  // keeps nothing to put back.
  const LONG status = ::RegDeleteTreeW(HKEY_CURRENT_USER, vel::store::kProductKeyW);
  const bool removed = status == ERROR_SUCCESS;
  // A missing key is not an error: the command succeeds with removed set to false, so running it
  // twice does no harm.
  if (!removed && status != ERROR_FILE_NOT_FOUND) {
    return ctx.Fail(status, L"the current user's settings could not be removed (registry status " +
                                std::to_wstring(status) + L")");
  }
  ctx.Emit(Json::Object().Set("removed", removed),
           std::wstring(removed ? L"Removed the current user's settings (HKEY_CURRENT_USER\\"
                                : L"The current user has no settings (HKEY_CURRENT_USER\\") +
               vel::store::kProductKeyW +
               L"). The next reads copy the records from the Global database, and the next read of the quick menu "
               L"stores the default list.");
  return kExitOk;
}

// The path is held by a shared pointer because it outlives this function: the command fills it
// when its words are parsed, and the handler, which holds its own reference, reads it after that.
void DefineExport(Words& command) {
  auto path = std::make_shared<std::string>();
  command.Text("FILE", *path, "the registry file to write (UTF-16, as regedit writes it; reg import reads it)")
      .Footer("The current user's settings as they are stored (nothing is copied from the Global database): the\n"
              "parameters and the quick-menu list of HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel and the\n"
              "records of its Local action database (Schemes). With --json the outcome carries them as well.")
      .Runs([path](Context& ctx) { return Export(ctx, FromUtf8(*path)); });
}

void DefineImport(Words& command) {
  struct State {
    std::string path;
    bool dry_run = false;
  };
  // Both words live in one shared block, so the handler has a single pointer to keep alive and the
  // references given to Text and Flag stay valid as long as it does.
  auto state = std::make_shared<State>();
  command.Text("FILE", state->path, "a registry file as velctl export writes it")
      .Flag("--dry-run", state->dry_run, "judge every line and say what would be written; write nothing")
      .Footer("The file is read as reg import reads it (UTF-16 or the ANSI code page; \"Windows Registry Editor\n"
              "Version 5.00\" or REGEDIT4), or refused whole: every line is judged before the first write, against\n"
              "the file's form and the library's limits, and a key outside the user's product key, a value that is\n"
              "not one of the settings or of an unexpected type or size, U+0000, a name or text longer than the\n"
              "library takes and a quick menu of more than 64 entries are refused with their line numbers, and then\n"
              "nothing is changed. The values are written through the library's exports, over what the user has;\n"
              "when a write fails, what was written is put back. velctl reset --user --yes first gives a clean start.")
      .Runs([state](Context& ctx) { return Import(ctx, FromUtf8(state->path), state->dry_run); });
}

void DefineReset(Words& command) {
  struct State {
    bool user = false;
    bool yes = false;
  };
  // Both flags start as false, so a bare "velctl reset" reaches Reset and is answered there with a
  // usage message.
  auto state = std::make_shared<State>();
  command.Flag("--user", state->user, "the current user's settings (the Local action database, quick menu, parameters)")
      .Flag("--yes", state->yes, "do it: without it nothing is removed")
      .Runs([state](Context& ctx) { return Reset(ctx, state->user, state->yes); });
}

} // namespace

// These commands register a function that declares their words and handler, in place of a handler
// that takes the raw arguments and checks them itself.
VELCTL_COMMAND("export", "the current user's settings to a registry file (reg import reads it)", DefineExport);
VELCTL_COMMAND("import", "a registry file of velctl export read back through the library's exports", DefineImport);
VELCTL_COMMAND("reset", "removes the current user's settings, so that the Global ones are copied afresh",
               DefineReset);
