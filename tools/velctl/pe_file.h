// What a Windows library file declares about itself, read from its bytes
// without loading it, so that none of its code runs: the machine it is built
// for, whether it is a DLL, the names it exports and the libraries it
// imports. Plain code over bytes (no Windows header): every offset and count
// taken from the file is checked against the file's size, so that a cut or
// damaged file reads as "not a library" and never as a wrong answer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velctl::pe {

constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;

enum class Layout {
  kNotPe,      // no "MZ" header, no "PE\0\0" signature, or headers cut short
  kPe32,       // a 32-bit image (optional-header magic 0x10B)
  kPe32Plus,   // a 64-bit image (magic 0x20B): the 32-bit programs cannot load it
  kOtherMagic  // an optional header of any other kind
};

struct PeFile {
  Layout layout = Layout::kNotPe;
  std::uint16_t machine = 0;
  bool dll = false;                  // IMAGE_FILE_DLL in the file header
  bool exports_readable = true;      // false when the export directory points outside the file
  std::vector<std::string> exports;  // exported names, as written (ordinal-only exports have none)
  std::vector<std::string> imports;  // imported library names, as written
};

PeFile ReadPeFile(const unsigned char* bytes, std::size_t size);
inline PeFile ReadPeFile(const std::string& bytes) {
  return ReadPeFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Whether the exact (case-sensitive) name is among the exports.
bool Exports(const PeFile& file, const std::string& name);

}  // namespace velctl::pe
