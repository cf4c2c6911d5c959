// The doctor's checks of the libraries the product names itself: the
// initialisation table's (loaded by bare name), KeyPush.dll (by bare name)
// and the dispatcher's fixed HotOps.dll and RimOps.dll (in the install
// folder).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "doctor/actions.h"
#include "doctor/findings.h"
#include "doctor/install.h"
#include "doctor/library_file.h"

namespace velctl::doctor {

// The initialisation table's libraries, in the order of their first row,
// each with the action IDs of its rows (velctl init lists them, the doctor
// checks them).
struct InitLibrary {
  std::wstring name;
  std::vector<std::uint32_t> ids;
};
std::vector<InitLibrary> InitTableLibraries();

// A bare name as the loader finds it: the calling program's folder, then the
// system folder; found.path says where it was found (or, when it was not,
// the last place looked at).
using FindBare = std::function<LibraryFile(const std::wstring& name)>;

// Every row of the initialisation table resolvable, each library exporting
// crvDoAction and crvInitAction; KeyPush.dll exporting crvDoActionEx; the
// libraries the dispatcher names itself (HotOps.dll, RimOps.dll) in the
// install folder. The one entry point the product calls of each (the walk
// crvInitAction, a key push crvDoActionEx, a press crvDoAction) uses the
// WINAPI calling convention as far as its code shows. looked_in says, in
// words, where the bare names were looked for.
Findings CheckLoadedByName(const InstallFacts& install, const std::wstring& looked_in, const FindBare& find_bare,
                           const FileAt& file_at);

}  // namespace velctl::doctor
