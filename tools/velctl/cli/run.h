// Runs velctl on its command line: parses it (CLI11), loads the library as
// the command needs, checks that the library has the exports the command
// calls, runs the command and writes its outcome. Everything a run keeps
// lives in the run, so that a process may run any number of command lines.
#pragma once
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/outcome.h"

namespace velctl {

// The command line as UTF-8 words, the program's name left out; what it
// writes goes to output. The exit code.
int Run(const Program& program, const std::vector<std::string>& words, Output& output);

} // namespace velctl
