// The import's judgement of the records' library names (settings/library_names.h)
// for the install folder as the library reads it.
#pragma once
#include <cstddef>

#include "library/exports.h"
#include "settings/settings_file.h"

namespace velctl::commands {

// Adds to reading the refusals of the library names its records give, in
// line order with its other refusals, judged for the install folder that
// velGetTargetDir answers (short forms expanded as the library expands
// them). The number of lines it refused.
std::size_t RefuseLibraryNames(const Exports& x, settings::Reading& reading);

} // namespace velctl::commands
