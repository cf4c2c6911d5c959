// velctl's command line, parsed by CLI11: the commands' definitions (Words),
// where options may stand, the help of every command (also as JSON),
// --version, and mistakes told with the wrong word and exit code 2.
#include <windows.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "cli/velctl.h"

namespace velctl {
namespace {

// ---- What the definitions leave for the run -----------------------------------

std::map<const CLI::App*, Runner>& Runners() {
  // Filled by Words::Runs while the commands are defined, and read by UsageOf and RunCommandLine.
  // The keys are addresses of CLI::App objects owned by the root app, so an entry has a meaning
  // only while that root lives. A command without an entry merely leads to further words.
  static std::map<const CLI::App*, Runner> runners;
  return runners;
}

// The word a number or list check refused, for the error's "word".
std::string& RefusedWord() {
  // Written by the validator in NumberCheck and read by Mistake, because CLI11's ValidationError
  // carries a finished message and not the refused word on its own.
  static std::string word;
  return word;
}

// "--scheme=NAME" gives the option "--scheme" and its value's name "NAME".
struct Spec {
  std::string name;
  std::string value;
};
Spec Split(const char* spec) {
  const std::string text = spec;
  const size_t equals = text.find('=');
  // Only a spec that starts with "--" is divided, so an argument named "FIELD=VALUE" stays whole.
  // "--global" has no equals sign and gives an empty value name.
  if (text.rfind("--", 0) != 0 || equals == std::string::npos) return {text, ""};
  return {text.substr(0, equals), text.substr(equals + 1)};
}

CLI::Validator NumberCheck() {
  return CLI::Validator(
      [](std::string& word) -> std::string {
        std::uint32_t value = 0;
        // An empty string tells CLI11 that the word is accepted; any other text becomes the error
        // message. The parsed value is dropped here, and the option's callback parses the word
        // again.
        if (ParseNumber(FromUtf8(word), value)) return {};
        RefusedWord() = word;
        return "takes a decimal or 0x-prefixed number of 32 bits, not '" + word + "'";
      },
      "");
}

} // namespace

// ---- Words ------------------------------------------------------------------

Words Words::Sub(const char* name, const char* summary) {
  CLI::App* sub = app_->add_subcommand(name, summary);
  // Options this subcommand does not know are handed up to its parent, which is how --json still
  // reaches the root after the command's words.
  sub->fallthrough();
  return Words(sub);
}

Words& Words::Flag(const char* spec, bool& value, const char* description) {
  // CLI11 keeps a reference to value and writes it during the parse, so the variable must live at
  // least that long.
  app_->add_flag(spec, value, description);
  return *this;
}

Words& Words::Number(const char* spec, std::uint32_t& value, const char* description, bool* given) {
  const Spec s = Split(spec);
  // Taken as a string so that ParseNumber, and not CLI11's own conversion, decides what a number
  // is. The callback runs during the parse, so value and given must still exist then.
  CLI::Option* option = app_->add_option_function<std::string>(
      s.name,
      [&value, given](const std::string& word) {
        // The result needs no test: the check attached below has already refused a word that does
        // not parse.
        ParseNumber(FromUtf8(word), value);
        if (given != nullptr) *given = true;
      },
      description);
  option->check(NumberCheck())->type_name(s.value.empty() ? s.name : s.value);
  // A name without a leading dash is a positional argument. It is required unless the caller
  // passes given, which is how a command learns that an optional one was left out; "--" options
  // are never required.
  if (s.name.rfind("-", 0) != 0 && given == nullptr) option->required();
  return *this;
}

Words& Words::Text(const char* spec, std::string& value, const char* description, bool* given) {
  const Spec s = Split(spec);
  // The callback form is used so that given can be set along with value.
  CLI::Option* option = app_->add_option_function<std::string>(
      s.name,
      [&value, given](const std::string& word) {
        value = word;
        if (given != nullptr) *given = true;
      },
      description);
  option->type_name(s.value.empty() ? s.name : s.value);
  // The rule of Number holds here too: a positional without given is required.
  if (s.name.rfind("-", 0) != 0 && given == nullptr) option->required();
  return *this;
}

Words& Words::Numbers(const char* spec, std::vector<std::uint32_t>& values, const char* description, int min) {
  // The spec is used whole as the name and is not divided at an equals sign, as it is in Number
  // and Text.
  CLI::Option* option = app_->add_option_function<std::vector<std::string>>(
      spec,
      [&values](const std::vector<std::string>& words) {
        // Whatever the vector held before the parse is replaced, not added to.
        values.clear();
        for (const std::string& word : words) {
          std::uint32_t value = 0;
          ParseNumber(FromUtf8(word), value);
          values.push_back(value);
        }
      },
      description);
  // The check is applied to each word by itself, so one bad number in a list is refused and named.
  // The upper bound is CLI11's largest vector size, in effect no bound.
  option->check(NumberCheck())->expected(min, CLI::detail::expected_max_vector_size)->type_name(spec);
  if (min > 0) option->required();
  return *this;
}

Words& Words::Texts(const char* spec, std::vector<std::string>& values, const char* description, int min) {
  // Strings need no conversion, so CLI11 fills the vector directly.
  CLI::Option* option = app_->add_option(spec, values, description);
  option->expected(min, CLI::detail::expected_max_vector_size)->type_name(spec);
  // With min 0 the list may be left out, and its usage is shown in brackets.
  if (min > 0) option->required();
  return *this;
}

Words& Words::Footer(const char* text) {
  // HelpText prints this after the options, and HelpJson gives it as "details".
  app_->footer(text);
  return *this;
}

Words& Words::Runs(Runner run) {
  // A second call for the same command replaces its runner.
  Runners()[app_] = std::move(run);
  return *this;
}

namespace {

// ---- Help ---------------------------------------------------------------------

std::vector<CLI::App*> SubsOf(const CLI::App& app) {
  // Given a filter, CLI11 looks through the defined subcommands; the overload without one, which
  // Chosen uses, returns only those met in the parse. Help needs the defined ones, since it also
  // describes commands that were not given.
  return const_cast<CLI::App&>(app).get_subcommands([](CLI::App*) { return true; });
}

CLI::App* SubNamed(const CLI::App& app, const std::string& name) {
  for (CLI::App* sub : SubsOf(app)) {
    if (sub->get_name() == name) return sub;
  }
  return nullptr;
}

bool IsHelp(const CLI::App& app, const CLI::Option* option) { return option == app.get_help_ptr(); }

std::vector<const CLI::Option*> OptionsOf(const CLI::App& app, bool positional) {
  std::vector<const CLI::Option*> list;
  for (const CLI::Option* option : app.get_options()) {
    // The help flag is left out because HelpText adds it from kCommonOptions, with all its
    // spellings in one row.
    if (!IsHelp(app, option) && option->get_positional() == positional) list.push_back(option);
  }
  return list;
}

// A flag expects at most 0 values, which is what tells it from an option with a value.
bool TakesValue(const CLI::Option* option) { return option->get_expected_max() > 0; }

std::string OptionWords(const CLI::Option* option) {
  const std::string name = option->get_name();
  return TakesValue(option) ? name + " " + option->get_type_name() : name;
}

std::string ArgumentWords(const CLI::Option* option) {
  std::string text = option->get_name(true);
  // One required item gives "ID"; an optional argument that repeats gives "[ID...]".
  if (option->get_items_expected_max() > 1) text += "...";
  return option->get_required() ? text : "[" + text + "]";
}

// The command's words from the program's name on: "velctl action show".
std::string PathOf(const CLI::App& app) {
  std::string path = app.get_name();
  // Walks up to the root and puts each parent's name in front, so "show" becomes "action show" and
  // then "velctl action show".
  for (const CLI::App* up = app.get_parent(); up != nullptr; up = up->get_parent()) path = up->get_name() + " " + path;
  return path;
}

std::string UsageOf(const CLI::App& app) {
  std::string usage = PathOf(app);
  const std::vector<CLI::App*> subs = SubsOf(app);
  if (!subs.empty()) {
    std::string words;
    for (const CLI::App* sub : subs) words += (words.empty() ? "" : "|") + sub->get_name();
    // Brackets say that the words may be left out, which holds only when the command has a runner
    // of its own.
    usage += Runners().count(&app) ? " [" + words + "]" : " " + words;
    if (app.get_parent() != nullptr) return usage + " ...";
    return usage + " [ARGS...]";
  }
  for (const CLI::Option* option : OptionsOf(app, true)) usage += " " + ArgumentWords(option);
  for (const CLI::Option* option : OptionsOf(app, false)) usage += " [" + OptionWords(option) + "]";
  return usage;
}

std::string Padded(std::string text, size_t width) {
  // A text longer than width is not cut; the two spaces added below still separate it from the
  // next column.
  if (text.size() < width) text.resize(width, ' ');
  return text + "  ";
}

// The options every command takes, from the program's own command line.
struct Common {
  const char* words;
  const char* description;
};
constexpr Common kCommonOptions[] = {
    {"--json", "one JSON object on standard output, for every outcome"},
    {"-h, --help, /?", "this help"},
};

std::string HelpText(const CLI::App& app) {
  const bool root = app.get_parent() == nullptr;
  std::string text;
  if (root) {
    text = app.get_description() + "\n\nusage: velctl [--json] COMMAND [ARGS...]\n       velctl --version\n"
                                   "       velctl COMMAND --help\n\ncommands:\n";
  } else {
    text = "usage: " + UsageOf(app) + "\n\n" + app.get_description() + "\n";
  }
  const std::vector<CLI::App*> subs = SubsOf(app);
  if (!root && !subs.empty()) text += "\ncommands:\n";
  size_t width = 0;
  // The width is measured on what the row will show, the usage without the parent's path and one
  // space: "velctl action show ID" under "velctl action" is 21 - 13 - 1 = 7 characters, "show ID".
  for (const CLI::App* sub : subs) width = std::max(width, UsageOf(*sub).size() - PathOf(app).size() - 1);
  for (const CLI::App* sub : subs) {
    text += "  " + Padded(UsageOf(*sub).substr(PathOf(app).size() + 1), width) + sub->get_description() + "\n";
  }
  const auto arguments = OptionsOf(app, true);
  width = 0;
  for (const CLI::Option* option : arguments) width = std::max(width, option->get_name(true).size());
  if (!arguments.empty()) text += "\narguments:\n";
  for (const CLI::Option* option : arguments) {
    text += "  " + Padded(option->get_name(true), width) + option->get_description() + "\n";
  }
  const auto options = OptionsOf(app, false);
  // Starts at the length of "-h, --help, /?", which comes from kCommonOptions and is not measured
  // by the loop; a smaller start could push its description out of the column.
  width = 14;
  for (const CLI::Option* option : options) width = std::max(width, OptionWords(option).size());
  text += "\noptions:\n";
  for (const CLI::Option* option : options) {
    text += "  " + Padded(OptionWords(option), width) + option->get_description() + "\n";
  }
  for (const Common& common : kCommonOptions) {
    if (root && std::string(common.words) == "--json") continue;  // the program's own, listed above
    text += "  " + Padded(common.words, width) + common.description + "\n";
  }
  if (!app.get_footer().empty()) text += "\n" + app.get_footer() + "\n";
  if (root) {
    text += "\nexit codes: 0 success, 1 the library or the machine reported a failure, 2 a wrong command line\n";
  }
  return text;
}

Json HelpJson(const CLI::App& app) {
  Json commands = Json::Array();
  for (const CLI::App* sub : SubsOf(app)) {
    commands.Push(Json::Object()
                      .Set("name", FromUtf8(sub->get_name()))
                      .Set("usage", FromUtf8(UsageOf(*sub)))
                      .Set("summary", FromUtf8(sub->get_description())));
  }
  Json arguments = Json::Array();
  for (const CLI::Option* option : OptionsOf(app, true)) {
    arguments.Push(Json::Object()
                       .Set("name", FromUtf8(option->get_name(true)))
                       .Set("required", option->get_required())
                       .Set("repeats", option->get_items_expected_max() > 1)
                       .Set("description", FromUtf8(option->get_description())));
  }
  Json options = Json::Array();
  // These are the options defined on this command itself; unlike HelpText, the JSON does not add
  // the rows of kCommonOptions.
  for (const CLI::Option* option : OptionsOf(app, false)) {
    options.Push(Json::Object()
                     .Set("name", FromUtf8(option->get_name()))
                     .Set("value", TakesValue(option) ? Json(FromUtf8(option->get_type_name())) : Json())
                     .Set("description", FromUtf8(option->get_description())));
  }
  return Json::Object()
      .Set("command", FromUtf8(PathOf(app)))
      .Set("usage", FromUtf8(app.get_parent() == nullptr ? "velctl [--json] COMMAND [ARGS...]" : UsageOf(app)))
      .Set("summary", FromUtf8(app.get_description()))
      .Set("commands", commands)
      .Set("arguments", arguments)
      .Set("options", options)
      .Set("details", app.get_footer().empty() ? Json() : Json(FromUtf8(app.get_footer())));
}

int ShowHelp(const Context& ctx, const CLI::App& app) {
  ctx.Emit(HelpJson(app), FromUtf8(HelpText(app)));
  return kExitOk;
}

// The deepest command whose words were given.
const CLI::App* Chosen(const CLI::App& root) {
  const CLI::App* app = &root;
  for (;;) {
    // Without a filter this returns the subcommands the parse has met. At most one is allowed at a
    // level by require_subcommand(0, 1), so the front one is the choice. With no command given,
    // the root itself is returned; after a failed parse it is the deepest command reached, which
    // Mistake relies on.
    const std::vector<CLI::App*> parsed = const_cast<CLI::App*>(app)->get_subcommands();
    if (parsed.empty()) return app;
    app = parsed.front();
  }
}

// ---- --version ------------------------------------------------------------------

struct FileVersion {
  std::wstring file;     // "1.0.0.1", empty when the file has no version block
  std::wstring product;  // its product version
};

FileVersion VersionOf(const std::wstring& path) {
  FileVersion version;
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  // A size of 0 means that the file cannot be read or has no version block; both fields then stay
  // empty and are shown as "(none)" or null.
  if (size == 0) return version;
  std::vector<BYTE> block(size);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return version;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // info is set to point into block, so block has to stay alive while it is read. A block shorter
  // than the structure is treated as no version.
  if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
      length < sizeof *info) {
    return version;
  }
  auto dotted = [](DWORD high, DWORD low) {
    return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." + std::to_wstring(HIWORD(low)) +
           L"." + std::to_wstring(LOWORD(low));
  };
  version.file = dotted(info->dwFileVersionMS, info->dwFileVersionLS);
  version.product = dotted(info->dwProductVersionMS, info->dwProductVersionLS);
  return version;
}

std::wstring OwnPath() {
  wchar_t self[MAX_PATH * 2];
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
  // GetModuleFileNameW returns the buffer's size when the path was cut and 0 when it failed; both
  // end as an empty path rather than a partial one.
  return std::wstring(self, n < MAX_PATH * 2 ? n : 0);
}

Json OrNull(const std::wstring& text) { return text.empty() ? Json() : Json(text); }

int ShowVersion(Context& ctx) {
  // The installed version is the library's answer; its start-up leaves the log alone.
  Library library(Library::StartUp::kLeaveLogAlone);
  const FileVersion own = VersionOf(OwnPath());
  // Read from the file on disk, so it does not depend on whether the library could be loaded.
  const FileVersion dll = VersionOf(library.Path());
  std::wstring installed;
  // This status is reported when velGetVELVersion cannot be had, as no call is then made that
  // could give another.
  LONG installed_status = ERROR_MOD_NOT_FOUND;
  if (auto version = library.Get<LONG(WINAPI*)(LPWSTR)>("velGetVELVersion")) {
    wchar_t text[MAX_PATH] = L"";
    installed_status = version(text);
    text[MAX_PATH - 1] = L'\0';
    // installed stays empty on any other status, and the output then says that none is recorded
    // and gives the status.
    if (installed_status == ERROR_SUCCESS) installed = text;
  }
  auto shown = [](const std::wstring& text) { return text.empty() ? std::wstring(L"(none)") : text; };
  std::wstring text = L"velctl " + shown(own.file) + L"\n";
  text += L"VELSERVICE.dll " + shown(dll.file) + L" (" + library.Path() + L")" +
          (library.Loaded() ? L""
                            : L"; it cannot be loaded (error " + std::to_wstring(library.LoadError()) + L")") +
          L"\n";
  text += L"product version " + shown(dll.product) + L" (the library's)\n";
  text += installed.empty() ? L"installed version: none recorded (status " + std::to_wstring(installed_status) + L")"
                            : L"installed version " + installed + L" (the installer's record, velGetVELVersion)";
  ctx.Emit(Json::Object()
               .Set("velctl", Json::Object().Set("path", OwnPath()).Set("fileVersion", OrNull(own.file)))
               .Set("library", Json::Object()
                                   .Set("path", library.Path())
                                   .Set("loaded", library.Loaded())
                                   .Set("fileVersion", OrNull(dll.file))
                                   .Set("productVersion", OrNull(dll.product)))
               .Set("installedVersion", OrNull(installed))
               .Set("installedVersionStatus", StatusJson(installed_status)),
           text);
  return kExitOk;
}

// ---- Where options may stand ------------------------------------------------------

bool IsOptionWord(const std::string& word) {
  // "-h" and "--scheme=NAME" are options, while "-" alone and "-5" are arguments, so negative
  // numbers are not taken for options. "--" would pass as an option too, which is why Arrange
  // stops at it before asking.
  return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

// Without an equals sign find gives npos and the word is returned whole.
std::string OptionName(const std::string& word) { return word.substr(0, word.find('=')); }

void GatherOptions(const CLI::App& app, std::set<std::string>& names, std::set<std::string>& with_value) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional()) continue;
    // CLI11 stores the names without their dashes, so they are put back here to compare with words
    // as typed.
    for (const std::string& name : option->get_lnames()) {
      names.insert("--" + name);
      if (TakesValue(option)) with_value.insert("--" + name);
    }
    for (const std::string& name : option->get_snames()) {
      names.insert("-" + name);
      if (TakesValue(option)) with_value.insert("-" + name);
    }
  }
  // The whole tree is gathered because an option may stand before the command that defines it.
  // Names are pooled, so an option has to take a value either in each command that has it or in
  // none: Arrange cannot yet know which command is meant.
  for (const CLI::App* sub : SubsOf(app)) GatherOptions(*sub, names, with_value);
}

// An option may stand before the command or between its words: such options
// are moved after the command's last word, where the command takes them
// ("--global action show 8549" is "action show --global 8549"). The
// program's own options stay in front. "/?" is "--help"; after "--" every
// word is an argument.
struct Arranged {
  std::vector<std::string> words;
  std::string unknown;  // the word that stands where a command belongs and is none
};

Arranged Arrange(const CLI::App& root, std::vector<std::string> words) {
  std::set<std::string> names;
  std::set<std::string> with_value;
  GatherOptions(root, names, with_value);
  for (std::string& word : words) {
    // From "--" on the words are arguments, so a "/?" there keeps its spelling.
    if (word == "--") break;
    if (word == "/?") word = "--help";
  }
  std::vector<std::string> front;
  std::vector<std::string> command;
  std::vector<std::string> moved;
  const CLI::App* at = &root;
  size_t i = 0;
  // With --scheme taking a value, "--json --scheme NAME action show 5" puts --json into front,
  // --scheme NAME into moved and action show into command, and stops at 5. The result is "--json
  // action show --scheme NAME 5".
  while (i < words.size() && words[i] != "--") {
    const std::string& word = words[i];
    if (IsOptionWord(word)) {
      const bool own = root.get_option_no_throw(OptionName(word)) != nullptr || word == "-h" || word == "--help";
      // The program's own options go in front only until the first command word; after it they are
      // moved with the rest and reach the root through fallthrough.
      std::vector<std::string>& into = own && command.empty() ? front : moved;
      into.push_back(word);
      ++i;
      // The option's value has to travel with it, or NAME in "--scheme NAME action" would be
      // looked up as a command. "--scheme=NAME" carries its value in the same word and takes
      // nothing more.
      if (word.find('=') == std::string::npos && with_value.count(word) && i < words.size()) into.push_back(words[i++]);
      continue;
    }
    const CLI::App* sub = SubNamed(*at, word);
    // The first word that names no subcommand begins the arguments; it and what follows keep their
    // order, options among them included.
    if (sub == nullptr) break;
    command.push_back(word);
    at = sub;
    ++i;
  }
  Arranged arranged;
  // Set only when no command word came before: "velctl foo" is an unknown command, while in
  // "velctl action foo" the word is left for the parser to judge.
  if (command.empty() && i < words.size() && words[i] != "--") arranged.unknown = words[i];
  arranged.words = front;
  arranged.words.insert(arranged.words.end(), command.begin(), command.end());
  arranged.words.insert(arranged.words.end(), moved.begin(), moved.end());
  arranged.words.insert(arranged.words.end(), words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  return arranged;
}

// ---- Mistakes ---------------------------------------------------------------------

std::wstring HelpHint(const CLI::App& app) { return FromUtf8("; " + PathOf(app) + " --help shows its usage"); }

int Mistake(Context ctx, const CLI::App& root, const CLI::ParseError& error) {
  // The parse has failed, but the commands it reached are still recorded, so usage and hint speak
  // of the deepest one.
  const CLI::App& app = *Chosen(root);
  ctx.usage = FromUtf8(UsageOf(app));
  const std::string what = error.what();
  std::string word;
  std::string message;
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    // These are the words that nothing accepted, with true also those left over in subcommands.
    // The first is told: "--bogus=1" is reported as the option '--bogus', any other word as one
    // argument too many.
    const std::vector<std::string> extras = root.remaining(true);
    word = extras.empty() ? std::string() : extras.front();
    message = IsOptionWord(word) ? PathOf(app) + " has no option '" + OptionName(word) + "'"
                                 : PathOf(app) + " takes no further argument '" + word + "'";
  } else if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    // "ID: takes a ... number": the argument's name, then what it takes.
    word = RefusedWord();
    std::string told = what;
    const size_t colon = told.find(": ");
    // Removes the colon and keeps the space, so "ID: takes a" reads "ID takes a" behind the
    // command's path.
    if (colon != std::string::npos) told.erase(colon, 1);
    message = PathOf(app) + ": " + told;
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr &&
             app.get_option_no_throw(what.substr(0, what.find(':'))) != nullptr) {
    // The message begins with the option's name and a colon, and the condition above has found
    // that option on the command, so its type name can be asked for: "--scheme needs a value
    // (NAME)".
    word = what.substr(0, what.find(':'));
    message = PathOf(app) + ": " + word + " needs a value (" + app.get_option_no_throw(word)->get_type_name() + ")";
  } else {
    const size_t colon = what.find(':');
    // The other errors keep CLI11's own message; a word is named only when that message begins
    // with an option.
    if (colon != std::string::npos && IsOptionWord(what.substr(0, colon))) word = what.substr(0, colon);
    message = PathOf(app) + ": " + what;
  }
  return ctx.Usage(FromUtf8(message) + HelpHint(app), FromUtf8(word));
}

// ---- The program ----------------------------------------------------------------

constexpr char kDescription[] =
    "velctl: the command-line client of VELSERVICE.dll, the VEL Database Handler.\n"
    "It loads VELSERVICE.dll from its own folder and shows what the library answers.";

} // namespace

int RunCommandLine(const std::vector<std::string>& words) {
  Context ctx;
  // Looked up before the parse, so that a mistake found while arranging or parsing is already told
  // in the form asked for. Words after "--" are arguments and do not count.
  for (const std::string& word : words) {
    if (word == "--") break;
    if (word == "--json") ctx.json = true;
  }

  CLI::App root(kDescription, "velctl");
  root.set_help_flag("-h,--help", "this help");
  // No command is allowed here, because --version stands alone and a missing command gets its own
  // message further down.
  root.require_subcommand(0, 1);
  bool json = false;
  bool version = false;
  root.add_flag("--json", json, "one JSON object on standard output, for every outcome");
  root.add_flag("--version", version, "velctl's and the library's versions");
  for (const auto& [name, command] : Commands()) {
    CLI::App* sub = root.add_subcommand(name, command.summary);
    sub->fallthrough();
    sub->require_subcommand(0, 1);
    Words definition(sub);
    // Defining a command adds its options to sub and its runners to Runners(). This must come
    // before Arrange, which looks up words and options in the finished tree.
    command.define(definition);
  }
  // "help" is a command word only where a command stands.
  std::vector<std::string> help_words;
  CLI::App* help = root.add_subcommand("help", "the general help, or a command's: help COMMAND [WORD]");
  help->fallthrough();
  // At most two words, as in "help action show"; with none the general help is shown.
  help->add_option("COMMAND", help_words, "the command (and its word) to explain")->expected(0, 2);
  for (CLI::App* sub : SubsOf(root)) {
    // Words::Sub sets no limit on further words, so it is set here for the second level once the
    // tree is complete.
    for (CLI::App* word : SubsOf(*sub)) word->require_subcommand(0, 1);
  }

  Arranged arranged = Arrange(root, words);
  if (!arranged.unknown.empty()) {
    return ctx.Usage(L"unknown command '" + FromUtf8(arranged.unknown) + L"'; velctl --help lists the commands",
                     FromUtf8(arranged.unknown));
  }
  // CLI11's parse of a vector takes the words from its back, so the first word has to be the last
  // element.
  std::reverse(arranged.words.begin(), arranged.words.end());
  try {
    // Writes the variables bound by the definitions; the runner finds its arguments there.
    root.parse(std::move(arranged.words));
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is itself a ParseError, so this handler has to stand before the general one, or
    // a request for help would be told as a mistake.
    return ShowHelp(ctx, *Chosen(root));
  } catch (const CLI::ParseError& error) {
    return Mistake(ctx, root, error);
  }
  // The flag as the parser read it replaces the early scan, which compares words without knowing
  // their place.
  ctx.json = json;

  const CLI::App* chosen = Chosen(root);
  if (chosen == help) {
    const CLI::App* explained = &root;
    // Goes one level down for each word: "help action show" passes from the root to action and
    // then to show. A word that fits nowhere is reported with the path reached so far.
    for (const std::string& word : help_words) {
      const CLI::App* sub = SubNamed(*explained, word);
      if (sub == nullptr) {
        return ctx.Usage(L"'" + FromUtf8(word) + L"' is not a word of " + FromUtf8(PathOf(*explained)) +
                             L"; velctl --help lists the commands",
                         FromUtf8(word));
      }
      explained = sub;
    }
    return ShowHelp(ctx, *explained);
  }
  // Comes before the test for a missing command, so "velctl --version" is not a mistake.
  if (version) return ShowVersion(ctx);
  if (chosen == &root) {
    // The general help is written only in plain text, so that nothing precedes the JSON object.
    if (!ctx.json) WriteText(HelpText(root));
    return ctx.Usage(L"no command given; velctl --help lists the commands");
  }
  const auto run = Runners().find(chosen);
  // A command without a runner needs one of its words; the message lists them in place of running
  // anything.
  if (run == Runners().end()) {
    std::wstring words_of;
    for (const CLI::App* sub : SubsOf(*chosen)) words_of += (words_of.empty() ? L"" : L", ") + FromUtf8(sub->get_name());
    ctx.usage = FromUtf8(UsageOf(*chosen));
    return ctx.Usage(FromUtf8(PathOf(*chosen)) + L" needs one of its words: " + words_of + HelpHint(*chosen));
  }

  // The command's first word says how the library starts.
  const CLI::App* top = chosen;
  while (top->get_parent() != &root) top = top->get_parent();
  // at() finds an entry here: the subcommands of the root come from Commands(), except help, which
  // has returned above. For "action show" the entry is that of "action", so the words of a command
  // share its start-up and its need of the library.
  const Command& command = Commands().at(top->get_name());
  Library library(command.start_up);
  // Stops before the runner, so a command that does not set runs_without_library can count on a
  // loaded library.
  if (!library.Loaded() && !command.runs_without_library) {
    return ctx.Fail(library.LoadError(), L"cannot load " + library.Path() + L" (error " +
                                             std::to_wstring(library.LoadError()) + L")");
  }
  // library is local to this function, so the pointer is good for the length of the run and must
  // not be kept beyond it.
  ctx.library = &library;
  ctx.usage = FromUtf8(UsageOf(*chosen));
  return run->second(ctx);
}

} // namespace velctl
