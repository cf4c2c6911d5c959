// What velGetActionState loads for the library name a record holds, given
// the install folder: the rule of actions/action_rules.h (StateLibraryPath)
// over the long forms of both texts where they hold short (8.3) forms the
// system can expand (host/install.h, LongFormOf). Inline so that velctl
// explains a state with the very judgement the library makes.
#pragma once
#include <windows.h>

#include "actions/action_rules.h"
#include "host/install.h"

namespace vel::actions {

// The verdict, and in path what is loaded (empty unless kBare or kInside).
inline StateLibrary JudgeStateLibrary(const wchar_t* folder, const wchar_t* name, wchar_t (&path)[MAX_PATH]) noexcept {
  wchar_t long_folder[MAX_PATH];
  wchar_t long_name[MAX_PATH];
  const wchar_t* judged_folder = host::LongFormOf(folder, long_folder) ? long_folder : folder;
  const wchar_t* judged_name = host::LongFormOf(name, long_name) ? long_name : name;
  return StateLibraryPath(judged_folder, judged_name, path, MAX_PATH);
}

} // namespace vel::actions
