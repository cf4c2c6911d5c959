// The help of velctl and of each of its commands, as plain text and as
// JSON, made from the table of commands.
#pragma once
#include <string>

#include "cli/command.h"

namespace velctl {

// What the general help says of velctl.
extern const char kProgramDescription[];

// "velctl action set ID FIELD=VALUE... [--global] [--scheme NAME]".
std::wstring UsageOf(const Program& program, const Command& command);

// The help of a command, or with null the general help.
Outcome Help(const Program& program, const Command* command);

// The general help in plain words, as a mistake without a command shows it.
std::wstring GeneralHelpText(const Program& program);

// The command named by words ("action set"); null when there is none.
const Command* CommandNamed(const Program& program, const std::string& words);

// The commands one word below words ("" for the commands themselves).
std::vector<const Command*> WordsBelow(const Program& program, const std::string& words);

// velctl help [COMMAND [WORD]]: the general help, or a command's.
Outcome RunHelp(const Invocation& invocation);

} // namespace velctl
