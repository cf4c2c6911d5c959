// velctl's command line: the one table of its commands and its options.
#pragma once
#include "cli/command.h"

namespace velctl {

Program VelctlProgram();

} // namespace velctl
