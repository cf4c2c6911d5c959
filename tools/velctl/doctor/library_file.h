// The doctor's judgement of a library file: what is wrong with it for the
// part it plays, read from its bytes without loading it.
#pragma once
#include <string>

#include "pe_file.h"

namespace velctl::doctor {

// A library file as found on disk, read but not loaded.
struct LibraryFile {
  std::wstring path;      // where it was looked for (where it was found, for a search)
  bool exists = false;    // a file is there
  bool folder = false;    // a folder of that name is there instead
  bool readable = false;  // its bytes could be read
  pe::PeFile pe;
};

// What the library needs of a file: an action library exports crvDoAction
// and crvInitAction; KeyPush.dll exports crvDoActionEx.
enum class Role { kActionLibrary, kKeyPush };

// What is wrong with the file for that role, in words ("is missing", "does
// not export crvInitAction" ...); empty when the library can use it.
std::wstring LibraryFault(const LibraryFile& file, Role role);

}  // namespace velctl::doctor
