// The import's judgement of the records' library names (settings/library_names.h)
// for the install folder as the library reads it.
#pragma once
#include <cstddef>

#include "store/registry_read.h"
#include "settings/settings_file.h"

namespace velctl::commands {

// Adds to reading the refusals of the library names its records give, in
// line order with its other refusals, judged for the install folder as
// velGetTargetDir answers it: the library's own lookup (host/install.h)
// through read, which is PadServrGetRegistry or the raw read it exports
// (short forms expanded as the library expands them). The number of lines
// it refused.
std::size_t RefuseLibraryNames(vel::store::RegistryRead read, settings::Reading& reading);

} // namespace velctl::commands
