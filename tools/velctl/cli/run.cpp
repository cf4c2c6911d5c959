/*
 * Turns a program's table of options and commands into a CLI11 parser, feeds it one command line
 * and makes an Outcome of the result, which is then written to the Output. Control goes from Run
 * to RunOnce, which parses, hands the parser to Dispatch and writes what comes back; help requests
 * and parse errors leave the parser as exceptions and become outcomes too. The parser's queries
 * read the counts and results that CLI11 stores while parsing, so they mean something only after
 * Parse was called. Exceptions are caught around the command, around the run and in Run, which no
 * longer knows whether JSON was asked for.
 */
#include "cli/run.h"

#include <windows.h>

#include <CLI/CLI.hpp>

#include <map>
#include <new>
#include <optional>

#include "cli/help.h"
#include "cli/version.h"
#include "library/library.h"
#include "text/words.h"

namespace velctl {

namespace {

// The command line of one run, built from the program's table: the program's
// own options and its shared ones on the root, each command's words as
// nested subcommands that pass what they do not know to the words above
// them, each command's arguments on its own words.
class Parser {
 public:
  explicit Parser(const Program& program) : program_(program), root_(kProgramDescription, "velctl") {
    // A CLI11 subcommand copies these settings and the help flag from its parent when it is
    // created, so they are set before the loop below adds any commands.
    root_.allow_windows_style_options();
    root_.set_help_flag("-h,--help,-?", "this help");
    root_.require_subcommand(0, 1);
    json_ = root_.add_flag("--json", "one JSON object on standard output, for every outcome");
    version_ = root_.add_flag("--version", "velctl's and the library's versions");
    for (const Option& option : program.options) {
      CLI::Option* added =
          option.value == nullptr ? root_.add_flag(option.name, option.description) : root_.add_option(option.name, option.description);
      if (option.value != nullptr) added->type_name(option.value);
      if (option.value != nullptr && option.kind == ValueKind::kNumber) added->check(NumberCheck());
      options_[option.name] = added;
    }
    for (const Command& command : program.commands) {
      CLI::App* app = WordsOf(command.words);
      app->description(command.summary);
      // The maps keep pointers to the table's own commands, so the Program must outlive the parser
      // and its command list must not change meanwhile.
      command_of_[app] = &command;
      for (const Argument& argument : command.arguments) {
        CLI::Option* added = app->add_option(argument.name, argument.description);
        added->expected(argument.min, argument.max == kAny ? CLI::detail::expected_max_vector_size : argument.max);
        if (argument.max != 1) added->allow_extra_args();
        if (argument.min > 0) added->required();
        if (argument.kind == ValueKind::kNumber) added->check(NumberCheck());
        arguments_[&command].emplace_back(argument.name, added);
      }
    }
  }

  // Parses the words; CLI11's errors pass through.
  void Parse(const std::vector<std::string>& words) {
    // CLI11 takes the words from the back of the vector and consumes them, so it gets a reversed
    // copy: "action", "show" is passed as "show", "action".
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    root_.parse(reversed);
  }

  bool json() const { return json_->count() > 0; }
  bool version() const { return version_->count() > 0; }

  // The command whose words were given, the deepest; null for none.
  const Command* Chosen() const {
    // The root has no entry here, nor has a word that WordsOf made only as a parent; both give
    // null.
    const auto found = command_of_.find(ChosenApp());
    return found == command_of_.end() ? nullptr : found->second;
  }

  // A program option that was given but that the command does not take.
  std::string OptionNotTaken(const Command& command) const {
    // The map is sorted, so of several options not taken the first by name is told, not the first
    // typed. --json and --version are not in the map and so pass with every command.
    for (const auto& [name, option] : options_) {
      if (option->count() == 0) continue;
      bool taken = false;
      for (const char* own : command.options) taken = taken || name == own;
      if (!taken) return name;
    }
    return {};
  }

  // What the command line gave the command.
  Invocation::Values ValuesFor(const Command& command) const {
    Invocation::Values values;
    for (const char* name : command.options) {
      // at() throws when a command lists an option that the program's table lacks; Run then
      // reports it as an internal error.
      const CLI::Option* option = options_.at(name);
      if (option->count() > 0) values[name] = option->results();
    }
    const auto arguments = arguments_.find(&command);
    if (arguments == arguments_.end()) return values;
    for (const auto& [name, option] : arguments->second) {
      if (option->count() > 0) values[name] = option->results();
    }
    return values;
  }

  // A mistake that CLI11 found, in its own words, after the command's words.
  Outcome MistakeOf(const CLI::ParseError& error) const {
    const Command* command = Chosen();
    const std::string path = command == nullptr ? std::string("velctl") : std::string("velctl ") + command->words;
    std::string word;
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
      for (const std::string& extra : root_.remaining(true)) {
        if (word.empty() && extra != "--") word = extra;
      }
    } else if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
      word = refused_;
    }
    Outcome outcome;
    const bool unknown_command = command == nullptr && !word.empty() && word[0] != '-' && word[0] != '/';
    // After "--" CLI11 no longer looks for subcommands, so in "velctl -- foo" the word foo may
    // well name a command; the message explains the "--" instead of calling the command unknown.
    if (unknown_command && !root_.remaining(true).empty() && root_.remaining(true).front() == "--") {
      outcome = Mistake(L"velctl takes no argument '" + FromUtf8(word) +
                            L"': after -- every word is an argument; velctl --help lists the commands",
                        FromUtf8(word));
    } else if (unknown_command) {
      outcome = Mistake(L"unknown command '" + FromUtf8(word) + L"'; velctl --help lists the commands", FromUtf8(word));
    } else {
      outcome = Mistake(FromUtf8(path + ": " + error.what() + "; " + path + " --help shows its usage"), FromUtf8(word));
    }
    if (command != nullptr) outcome.usage = UsageOf(program_, *command);
    return outcome;
  }

 private:
  // Numbers are decimal or 0x-prefixed and fit in 32 bits; the word refused
  // is kept for the mistake's "word".
  CLI::Validator NumberCheck() {
    // An empty string tells CLI11 that the word is accepted; any other text becomes the message of
    // a ValidationError. The lambda holds this, so the Parser must stay where it was built.
    return CLI::Validator(
        [this](std::string& word) -> std::string {
          std::uint32_t value = 0;
          if (ParseNumber(FromUtf8(word), value)) return {};
          refused_ = word;
          return "takes a decimal or 0x-prefixed number of 32 bits, not '" + word + "'";
        },
        "");
  }

  CLI::App* WordsOf(const std::string& words) {
    // Finds or creates the app for a command's full words, parents first: "action show" creates
    // "action", then "show" below it. A later table row "action" finds that same app and only adds
    // its description, so rows may come in any order; adding the name twice would make CLI11
    // throw.
    const auto known = apps_.find(words);
    if (known != apps_.end()) return known->second;
    const size_t space = words.find_last_of(' ');
    CLI::App* parent = space == std::string::npos ? &root_ : WordsOf(words.substr(0, space));
    CLI::App* app = parent->add_subcommand(space == std::string::npos ? words : words.substr(space + 1), "");
    app->fallthrough();
    app->require_subcommand(0, 1);
    apps_[words] = app;
    return app;
  }

  const CLI::App* ChosenApp() const {
    const CLI::App* app = &root_;
    for (;;) {
      // Follows the parsed words down, for example root, action, show. At most one subcommand is
      // allowed at each level, so the front one is enough.
      const std::vector<CLI::App*> parsed = const_cast<CLI::App*>(app)->get_subcommands();
      if (parsed.empty()) return app;
      app = parsed.front();
    }
  }

  const Program& program_;
  CLI::App root_;
  CLI::Option* json_ = nullptr;
  CLI::Option* version_ = nullptr;
  std::map<std::string, CLI::Option*> options_;
  std::map<std::string, CLI::App*> apps_;
  std::map<const CLI::App*, const Command*> command_of_;
  std::map<const Command*, std::vector<std::pair<std::string, CLI::Option*>>> arguments_;
  std::string refused_;
};

std::wstring NextWords(const Program& program, const Command& command) {
  std::wstring words;
  for (const Command* below : WordsBelow(program, command.words)) {
    const std::string name = below->words;
    // For "action show" this keeps "show". Without a space, npos + 1 wraps to 0 and the whole name
    // stays.
    words += (words.empty() ? L"" : L", ") + FromUtf8(name.substr(name.find_last_of(' ') + 1));
  }
  return words;
}

// The command, once the command line has named it: its library loaded as it
// needs, the exports it calls checked, then its run. library is kept by the
// caller until the outcome is written.
Outcome Dispatch(const Program& program, const Parser& parser, std::optional<Library>& library) {
  if (parser.version()) return ShowVersion();
  const Command* command = parser.Chosen();
  if (command == nullptr) return Mistake(L"no command given; velctl --help lists the commands");
  const std::wstring path = L"velctl " + FromUtf8(command->words);
  Outcome outcome;
  // Checked before the library is loaded, so that a wrong command line never starts it up.
  const std::string not_taken = parser.OptionNotTaken(*command);
  if (command->run == nullptr) {
    outcome = Mistake(path + L" needs one of its words: " + NextWords(program, *command) + L"; " + path +
                      L" --help shows its usage");
  } else if (!not_taken.empty()) {
    outcome = Mistake(path + L" has no option '" + FromUtf8(not_taken) + L"'; " + path + L" --help shows its usage",
                      FromUtf8(not_taken));
  } else {
    if (command->library != LibraryUse::kNone) {
      library.emplace(command->library == LibraryUse::kLeaveLogAlone ? Library::StartUp::kLeaveLogAlone
                                                                     : Library::StartUp::kFull);
      if (!library->Loaded() && !command->runs_without_library) {
        return Failure(library->LoadError(), L"cannot load " + library->Path() + L" (error " +
                                                 std::to_wstring(library->LoadError()) + L")");
      }
    }
    const std::vector<std::string> lacking = library ? library->exports().Lacking(command->needs)
                                                     : std::vector<std::string>();
    // A library that did not load gets this far only with runs_without_library; its exports are
    // then not held against the command.
    if (!lacking.empty() && library->Loaded()) {
      std::wstring names;
      for (const std::string& name : lacking) names += (names.empty() ? L"" : L", ") + FromUtf8(name);
      return Failure(ERROR_PROC_NOT_FOUND, library->Path() + L" does not export " + names);
    }
    const Invocation invocation(*command, program, library ? &*library : nullptr, parser.ValuesFor(*command));
    // Caught here rather than in Run, so that a failing command is still reported as JSON when
    // --json was given. bad_alloc comes first because it is itself a std::exception.
    try {
      outcome = command->run(invocation);
    } catch (const std::bad_alloc&) {
      return Failure(ERROR_NOT_ENOUGH_MEMORY, L"out of memory");
    } catch (const std::exception& error) {
      return Failure(ERROR_INTERNAL_ERROR, L"internal error: " + FromUtf8(error.what()));
    }
  }
  // Mistakes found by the command itself get the usage here as well, unless it has set its own.
  if (outcome.kind == Outcome::Kind::kMistake && outcome.usage.empty()) outcome.usage = UsageOf(program, *command);
  return outcome;
}

int RunOnce(const Program& program, const std::vector<std::string>& words, Output& output) {
  Parser parser(program);
  // Declared before outcome, so that the outcome is destroyed while the library is still loaded.
  std::optional<Library> library;
  Outcome outcome;
  bool no_command = false;
  try {
    parser.Parse(words);
    // Stays false when Parse throws, so an unknown command gets its message without the general
    // help in front.
    no_command = !parser.version() && parser.Chosen() == nullptr;
    outcome = Dispatch(program, parser, library);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so it has to be caught first or help would be reported
    // as a mistake.
    outcome = Help(program, parser.Chosen());
  } catch (const CLI::ParseError& error) {
    outcome = parser.MistakeOf(error);
  }
  // Without a command the general help comes first, in plain text.
  if (no_command && !parser.json()) AddText(output.out, ToUtf8(GeneralHelpText(program)));
  try {
    Write(outcome, parser.json(), output);
  } catch (const std::exception& error) {
    Write(Failure(ERROR_INTERNAL_ERROR, L"internal error: " + FromUtf8(error.what())), parser.json(), output);
    return kExitFailure;
  }
  return outcome.ExitCode();
}

} // namespace

int Run(const Program& program, const std::vector<std::string>& words, Output& output) {
  // What the run itself could not do (the command line's own table could not
  // be built), in plain words.
  try {
    // CLI11 reports a table it cannot build with an error that is not a ParseError, so it passes
    // through RunOnce to here. The outcome is written with JSON off, as the parser is gone by
    // then.
    return RunOnce(program, words, output);
  } catch (const std::bad_alloc&) {
    Write(Failure(ERROR_NOT_ENOUGH_MEMORY, L"out of memory"), false, output);
  } catch (const std::exception& error) {
    Write(Failure(ERROR_INTERNAL_ERROR, L"internal error: " + FromUtf8(error.what())), false, output);
  }
  return kExitFailure;
}

} // namespace velctl
