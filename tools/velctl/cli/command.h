// A command of velctl as the one table of commands describes it
// (commands/table.cpp), and what the command line gave the command that runs.
//
// A command is named by its words ("action show"); a word that only leads to
// further words ("action") has no runner. Its arguments stand after its
// words. The program's options stand anywhere on the command line (before
// the command, between its words, among its arguments); each command names
// those it takes, and any other is a mistake. Numbers are decimal or
// 0x-prefixed and fit in 32 bits; texts arrive as UTF-8.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/outcome.h"
#include "library/exports.h"

namespace velctl {

class Library;

enum class ValueKind { kText, kNumber };

struct Argument {
  const char* name;  // in capitals: "ID", "FIELD=VALUE"
  ValueKind kind;
  std::string description;
  int min = 1;  // how many at least (0: it may be left out)
  int max = 1;  // how many at most; kAny for no bound
};
constexpr int kAny = -1;

struct Option {
  const char* name;   // "--global"
  const char* value;  // the name of its value ("NAME"); null for a flag
  ValueKind kind;
  std::string description;
};

// What the command needs of VELSERVICE.dll.
enum class LibraryUse {
  kNone,            // nothing: it does not load the library
  kFull,            // loaded as every program loads it
  kLeaveLogAlone,   // loaded without the start-up step that empties the log
};

class Invocation;

struct Command {
  const char* words;    // "action show"
  std::string summary;  // one line for the general help
  std::vector<Argument> arguments;
  std::vector<const char*> options;  // the names of the program's options it takes
  std::string details;               // lines under its help: the FIELD names, an example
  LibraryUse library = LibraryUse::kFull;
  // It runs also when VELSERVICE.dll cannot be loaded (the invocation's
  // library then says why); otherwise that is a failure before it runs.
  bool runs_without_library = false;
  // The exports it calls: without one of them it does not run.
  std::vector<Export> needs;
  Outcome (*run)(const Invocation&) = nullptr;  // null: a word that only leads to further words
};

// The program's command line: its commands and its options.
struct Program {
  std::vector<Command> commands;
  std::vector<Option> options;
};

// What the command line gave the command that runs.
class Invocation {
 public:
  using Values = std::map<std::string, std::vector<std::string>>;

  Invocation(const Command& command, const Program& program, const Library* library, Values values)
      : command_(command), program_(program), library_(library), values_(std::move(values)) {}

  const Command& command() const { return command_; }
  // The whole command line, for the help.
  const Program& program() const { return program_; }
  // The library, loaded as the command asked; null for a command that does
  // not use it, and one that may not have loaded for one that runs without it.
  const Library* library() const { return library_; }
  // Its exports; every one the command needs is there.
  const Exports& exports() const;

  // Whether an argument or option of that name was given.
  bool Given(const std::string& name) const { return values_.count(name) != 0; }
  bool Flag(const std::string& name) const { return Given(name); }
  // The value of a number or text argument or option (0 or empty when it
  // was not given), or all of them.
  std::uint32_t Number(const std::string& name) const;
  std::wstring Text(const std::string& name) const;
  std::vector<std::uint32_t> Numbers(const std::string& name) const;
  std::vector<std::wstring> Texts(const std::string& name) const;

 private:
  const Command& command_;
  const Program& program_;
  const Library* library_;
  Values values_;
};

} // namespace velctl
