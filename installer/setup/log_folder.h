// The crvLog folder as the package prepares it: made with the access list
// of log::kLogFolderSddl, or an existing one examined and kept, given that
// access list, or refused (setup_rules.h's DecideLogFolder). Windows code
// around the decision, for VelSetup.dll's VelPrepareLogFolder and its tests.
#pragma once
#include <windows.h>

#include "setup_rules.h"

namespace vel::setup {

// Whether two security descriptors have the same owner and the same access
// list, entry for entry, protected alike.
bool SameOwnerAndAccess(PSECURITY_DESCRIPTOR found, PSECURITY_DESCRIPTOR wanted);

struct LogFolderOutcome {
  LogFolderStep step = LogFolderStep::kRefuse;
  DWORD error = ERROR_SUCCESS;  // the system's error when the step could not be done
};

// Prepares the folder at path (no trailing backslash). The judgement and
// any change are made through one handle that does not follow a link.
LogFolderOutcome PrepareLogFolder(const wchar_t* path);

}  // namespace vel::setup
