// velctl --version: velctl's and the library's file versions, the product
// version of the library's version block and the version the installer
// recorded.
#pragma once
#include "cli/outcome.h"

namespace velctl {

Outcome ShowVersion();

} // namespace velctl
