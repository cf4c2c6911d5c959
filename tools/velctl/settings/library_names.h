// The library names a settings file gives its records (szActionDll), judged
// by the library's own rules before an import writes anything: a name the
// library would refuse to load for a press or a state is refused with its
// line, as every other line that is no setting the library can use.
//
// A full path ("C:\...", "C:/...", "\\?\...", "\\.\...", "\??\...", a share,
// a short 8.3 form) is what a state loads as it stands, and only inside the
// install folder (actions/action_rules.h, StateLibraryPath): one outside it,
// or any when no install folder is recorded, is refused, as is a malformed
// one. Any other name is what a press puts after the install folder and "\"
// (host/install_path.h): one that would leave the folder (a leading "\" or
// "/", a drive as in "C:x.dll", a ".." segment), that names no plain file in
// it, or that does not fit with the folder, is refused. A name a press takes
// in a subfolder ("sub\Ops.dll") is kept: the library refuses it only for a
// state, where it loads nothing. Plain code over texts (no Windows header).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "settings/settings_file.h"

namespace velctl::settings {

// The long form of a full path that holds short (8.3) names, as the system
// expands it (vel::host::LongFormOf); the path itself when it cannot.
using LongForm = std::function<std::wstring(const std::wstring& path)>;

// The refusals of the records' library names, by line, for the install
// folder as the library reads it (velGetTargetDir).
std::vector<Problem> JudgeLibraryNames(const Settings& settings, const std::wstring& install_folder,
                                       const LongForm& long_form);

} // namespace velctl::settings
