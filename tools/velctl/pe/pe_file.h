// What a Windows library or program file declares about itself, read from
// its bytes without loading it, so that none of its code runs: the machine
// it is built for, whether it is a DLL, the names and ordinals it exports
// and the libraries it imports. velctl (the doctor, and the load that leaves
// the log alone) and the tests read files through this one reader.
//
// Plain code over bytes (no Windows header). Every offset and count taken
// from the file is checked against the file's size. A table is read whole or
// not at all: a table that points outside the file, runs past its end or
// holds a name that does not, is kDamaged with an empty list, never a list
// read in part, and never an empty list that looks like a table with
// nothing in it. A file cut short reads as such.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velctl::pe {

constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineArm64 = 0xAA64;
constexpr std::uint16_t kFileDll = 0x2000;  // IMAGE_FILE_DLL in the file header's characteristics

enum class Layout {
  kNotPe,      // no "MZ" header, no "PE\0\0" signature, or headers cut short or out of shape
  kPe32,       // a 32-bit image (optional-header magic 0x10B)
  kPe32Plus,   // a 64-bit image (magic 0x20B): the 32-bit programs cannot load it
  kOtherMagic  // an optional header of any other kind
};

// How a table (the exports, the imports) was found.
enum class Table {
  kNone,     // the file has none (its directory entry is empty)
  kRead,     // read whole: the list is the table's
  kDamaged,  // it points outside the file, runs past its end or holds a name that does: the list is empty
};

struct Export {
  std::string name;  // as written, case kept; empty for an export by ordinal only
  std::uint32_t ordinal = 0;
};

struct PeFile {
  Layout layout = Layout::kNotPe;
  std::uint16_t machine = 0;
  std::uint16_t characteristics = 0;  // the file header's
  bool dll = false;                   // kFileDll is set
  // The file ends before the data its headers announce (a section's bytes
  // run past its end): an incomplete copy, which the system does not load.
  bool cut = false;
  Table export_table = Table::kNone;
  std::vector<Export> exports;  // the named ones in the table's name order, then those by ordinal only
  Table import_table = Table::kNone;
  std::vector<std::string> imports;  // imported library names, as written, in the table's order
};

PeFile ReadPeFile(const unsigned char* bytes, std::size_t size);
inline PeFile ReadPeFile(const std::string& bytes) {
  return ReadPeFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Whether the exact (case-sensitive) name is among the exports.
bool Exports(const PeFile& file, const std::string& name);

// The export whose name is the entry point's name as a compiler decorates a
// stdcall function ("_crvDoAction@4", "crvDoAction@4") rather than the name
// itself; empty when there is none.
std::string DecoratedExport(const PeFile& file, const std::string& name);

}  // namespace velctl::pe
