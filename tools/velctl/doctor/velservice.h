// The doctor's check of VELSERVICE.dll itself: whether velctl could load it
// and whether it exports what the doctor reads through. When it cannot be
// used, the finding says why in plain words and how to mend it, and the
// other checks go on from the registry and the files alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "doctor/findings.h"
#include "doctor/library_file.h"

namespace velctl::doctor {

struct LibraryLoadFacts {
  LibraryFile file;                   // VELSERVICE.dll beside velctl.exe, read from its bytes
  bool loaded = false;                // velctl loaded it
  std::uint32_t load_error = 0;       // the load's error, when it failed
  std::wstring load_error_text;       // the system's words for it (may be empty)
  std::vector<std::string> lacking;   // exports the doctor reads through that it lacks, when loaded
};

// Whether the checks can read through the library's exports.
bool LibraryUsable(const LibraryLoadFacts& facts);

Findings CheckLibrary(const LibraryLoadFacts& facts);

}  // namespace velctl::doctor
