/*
 * Builds usage lines and help from the program's table of commands, as plain text and as JSON. The
 * table is flat: a command's place in the tree is its words joined by single spaces, so lookups
 * are string matching on them. A null command stands for the program itself. Help puts both
 * renderings into an Outcome that holds the addresses of the program and the command, which must
 * therefore live until it is written. An option name that a command lists must exist among the
 * program's options, because the result of the lookup is dereferenced directly.
 */
#include "cli/help.h"

#include <algorithm>

namespace velctl {

const char kProgramDescription[] =
    "velctl: the command-line client of VELSERVICE.dll, the VEL Database Handler.\n"
    "It loads VELSERVICE.dll from its own folder and shows what the library answers.";

namespace {

constexpr char kRootUsage[] = "velctl [--json] COMMAND [ARGS...]";

// The options every command takes, from the program's own command line.
struct Common {
  const char* words;
  const char* description;
};
constexpr Common kJsonOption = {"--json", "one JSON object on standard output, for every outcome"};
constexpr Common kVersionOption = {"--version", "velctl's and the library's versions"};
constexpr Common kHelpOption = {"-h, --help, /?", "this help"};

std::string PathOf(const Command* command) {
  return command == nullptr ? std::string("velctl") : std::string("velctl ") + command->words;
}

std::string LastWord(const Command& command) {
  const std::string words = command.words;
  // For a single word find_last_of gives npos, and npos + 1 wraps to 0, so the whole word comes
  // back; "action show" gives "show".
  return words.substr(words.find_last_of(' ') + 1);
}

const Option* OptionNamed(const Program& program, const std::string& name) {
  for (const Option& option : program.options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

std::string OptionWords(const Option& option) {
  return option.value == nullptr ? std::string(option.name) : std::string(option.name) + " " + option.value;
}

std::string ArgumentWords(const Argument& argument) {
  std::string text = argument.name;
  // kAny (-1) differs from 1 too, so an argument without an upper bound gets the dots: "ID" with
  // min 0 and max kAny becomes "[ID...]".
  if (argument.max != 1) text += "...";
  return argument.min > 0 ? text : "[" + text + "]";
}

std::string Usage(const Program& program, const Command* command) {
  if (command == nullptr) return kRootUsage;
  std::string usage = PathOf(command);
  const std::vector<const Command*> below = WordsBelow(program, command->words);
  // Words below a command take the place of its arguments and options. They stand in brackets when
  // the command also runs by itself; without a runner, "action" with the words show and set gives
  // "velctl action show|set ...".
  if (!below.empty()) {
    std::string words;
    for (const Command* sub : below) words += (words.empty() ? "" : "|") + LastWord(*sub);
    return usage + (command->run != nullptr ? " [" + words + "]" : " " + words) + " ...";
  }
  for (const Argument& argument : command->arguments) usage += " " + ArgumentWords(argument);
  for (const char* name : command->options) usage += " [" + OptionWords(*OptionNamed(program, name)) + "]";
  return usage;
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text + "  ";
}

std::string Listed(const std::vector<std::pair<std::string, std::string>>& rows, size_t least_width) {
  // The column is as wide as its widest first cell, never narrower than least_width; no rows give
  // an empty text.
  size_t width = least_width;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  std::string text;
  for (const auto& row : rows) text += "  " + Padded(row.first, width) + row.second + "\n";
  return text;
}

std::string HelpText(const Program& program, const Command* command) {
  std::string text;
  const std::vector<const Command*> below = WordsBelow(program, command == nullptr ? "" : command->words);
  if (command == nullptr) {
    text = std::string(kProgramDescription) + "\n\nusage: " + kRootUsage +
           "\n       velctl --version\n       velctl COMMAND --help\n\ncommands:\n";
  } else {
    text = "usage: " + Usage(program, command) + "\n\n" + command->summary + "\n";
    if (!below.empty()) text += "\ncommands:\n";
  }
  // A usage line below this command starts with its path and a space, which the rows leave out:
  // "velctl action " is 14 characters, so "velctl action show ID" is listed as "show ID".
  const size_t path = PathOf(command).size() + 1;
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Command* sub : below) rows.emplace_back(Usage(program, sub).substr(path), sub->summary);
  text += Listed(rows, 0);
  if (command != nullptr && !command->arguments.empty()) {
    rows.clear();
    for (const Argument& argument : command->arguments) rows.emplace_back(argument.name, argument.description);
    text += "\narguments:\n" + Listed(rows, 0);
  }
  rows.clear();
  // The general help names what works without a command; the other options are shown by the
  // commands that take them.
  if (command == nullptr) {
    rows.emplace_back(kJsonOption.words, kJsonOption.description);
    rows.emplace_back(kVersionOption.words, kVersionOption.description);
  } else {
    for (const char* name : command->options) {
      const Option& option = *OptionNamed(program, name);
      rows.emplace_back(OptionWords(option), option.description);
    }
    rows.emplace_back(kJsonOption.words, kJsonOption.description);
  }
  rows.emplace_back(kHelpOption.words, kHelpOption.description);
  // 14 is the length of "-h, --help, /?", the row that closes each options list.
  text += "\noptions:\n" + Listed(rows, 14);
  if (command != nullptr && !command->details.empty()) text += "\n" + command->details + "\n";
  if (command == nullptr) {
    text += "\nexit codes: 0 success, 1 the library or the machine reported a failure, 2 a wrong command line, 3 "
            "(doctor) the product is well, but a part that another package provides is missing or not working\n";
  }
  return text;
}

Json HelpJson(const Program& program, const Command* command) {
  Json commands = Json::array();
  for (const Command* sub : WordsBelow(program, command == nullptr ? "" : command->words)) {
    commands.push_back({{"name", LastWord(*sub)}, {"usage", Usage(program, sub)}, {"summary", sub->summary}});
  }
  Json arguments = Json::array();
  Json options = Json::array();
  if (command != nullptr) {
    for (const Argument& argument : command->arguments) {
      arguments.push_back({{"name", argument.name},
                           {"required", argument.min > 0},
                           {"repeats", argument.max != 1},
                           {"description", argument.description}});
    }
    for (const char* name : command->options) {
      const Option& option = *OptionNamed(program, name);
      options.push_back({{"name", option.name},
                         {"value", option.value == nullptr ? Json() : Json(option.value)},
                         {"description", option.description}});
    }
  } else {
    for (const Common& own : {kJsonOption, kVersionOption}) {
      options.push_back({{"name", own.words}, {"value", nullptr}, {"description", own.description}});
    }
  }
  // The same keys are present for the program and for a command; what does not apply is an empty
  // array or null, so a reader need not test for missing members.
  return Json{{"command", PathOf(command)},
              {"usage", Usage(program, command)},
              {"summary", command == nullptr ? kProgramDescription : command->summary},
              {"commands", commands},
              {"arguments", arguments},
              {"options", options},
              {"details", command == nullptr || command->details.empty() ? Json() : Json(command->details)}};
}

} // namespace

std::wstring UsageOf(const Program& program, const Command& command) { return FromUtf8(Usage(program, &command)); }

Outcome Help(const Program& program, const Command* command) {
  struct Facts {
    const Program* program;
    const Command* command;
  };
  return Report(
      Facts{&program, command}, [](const Facts& f) { return HelpJson(*f.program, f.command); },
      [](const Facts& f) { return FromUtf8(HelpText(*f.program, f.command)); });
}

std::wstring GeneralHelpText(const Program& program) { return FromUtf8(HelpText(program, nullptr)); }

const Command* CommandNamed(const Program& program, const std::string& words) {
  for (const Command& command : program.commands) {
    if (words == command.words) return &command;
  }
  return nullptr;
}

std::vector<const Command*> WordsBelow(const Program& program, const std::string& words) {
  std::vector<const Command*> below;
  // The space at the end keeps "action" from matching a longer word that merely begins with it.
  // Empty words give an empty prefix, which selects the names without a space.
  const std::string prefix = words.empty() ? words : words + " ";
  for (const Command& command : program.commands) {
    const std::string name = command.words;
    // A match is longer than the prefix, starts with it and has no further space: for "action"
    // that takes "action show", but neither "action" itself nor a name of three words.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.find(' ', prefix.size()) == std::string::npos) {
      below.push_back(&command);
    }
  }
  return below;
}

Outcome RunHelp(const Invocation& invocation) {
  const Program& program = invocation.program();
  const Command* explained = nullptr;
  std::string words;
  // The path grows one word at a time, so each leading word needs its own entry in the table, and
  // a mistake names the first word that fails with the path reached before it. After "help action
  // foo" it says that 'foo' is not a word of velctl action. Without words explained stays null,
  // which asks for the general help.
  for (const std::wstring& word : invocation.Texts("COMMAND")) {
    const std::string next = (words.empty() ? "" : words + " ") + ToUtf8(word);
    const Command* sub = CommandNamed(program, next);
    if (sub == nullptr) {
      return Mistake(L"'" + word + L"' is not a word of " + FromUtf8(PathOf(explained)) +
                         L"; velctl --help lists the commands",
                     word);
    }
    explained = sub;
    words = next;
  }
  return Help(program, explained);
}

} // namespace velctl
