// Reads the headers, the import list and the export table of a PE file, from
// the file itself, without loading it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vel::test {

struct PeExport {
  std::string name;  // empty for an export by ordinal only
  DWORD ordinal;
};

struct PeImage {
  WORD machine = 0;         // IMAGE_FILE_MACHINE_I386 for 32-bit x86
  WORD optional_magic = 0;  // IMAGE_NT_OPTIONAL_HDR32_MAGIC for PE32
  WORD characteristics = 0;
  std::vector<std::string> imports;  // imported DLL names, as written
  std::vector<PeExport> exports;
};

std::optional<PeImage> ReadPeImage(const std::wstring& path);

} // namespace vel::test
