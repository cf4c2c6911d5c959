// What a Windows library or program file declares about itself, read from
// its bytes without loading it, so that none of its code runs: the machine
// it is built for, whether it is a DLL, the names and ordinals it exports
// (and where it forwards them), the libraries it imports with the functions
// it imports from each, and its version block. velctl (the doctor, the load
// that leaves the log alone, the loader's view of a library) and the tests
// read files through this one reader.
//
// Plain code over bytes (no Windows header). Every offset and count taken
// from the file is checked against the file's size. A table is read whole or
// not at all: a table that points outside the file, runs past its end or
// holds a name that does, is kDamaged with an empty list, never a list read
// in part, and never an empty list that looks like a table with nothing in
// it. A file cut short reads as such.
//
// The work is bounded by the file's size, whatever the file holds: every
// element of a table (an import descriptor, a library's name, a list of
// imported functions, a function's name, an exported name, a forwarder)
// must lie in bytes of the file that no other element of its kind used, so
// each byte is read at most once for each kind, and a table that uses the
// same bytes twice (through sections that map the same bytes, descriptors
// that repeat, names shared) is kDamaged. The linkers' own files never do
// that: each descriptor, name and list has bytes of its own. Sections that
// map the same bytes of the file at different addresses are no fault in
// themselves; two sections that claim the same addresses of the image are
// (sections_overlap), as the system's loader refuses such a file. An export
// table counts at most 65,536 functions and names, as ordinals are 16 bits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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

// How a table (the exports, the imports, the version block) was found.
enum class Table {
  kNone,     // the file has none (its directory entry is empty)
  kRead,     // read whole: the list is the table's
  kDamaged,  // it points outside the file, runs past its end, holds a name that does or uses bytes twice: the list is empty
};

struct Export {
  std::string name;  // as written, case kept; empty for an export by ordinal only
  std::uint32_t ordinal = 0;
  // Where the export is forwarded to, as written ("NTDLL.RtlAllocateHeap",
  // "OTHER.#12"): the loader looks the function up in that library instead.
  // Empty for an export of the file's own code.
  std::string forward;
  // The address of the export's code or data in the image; 0 when forwarded.
  std::uint32_t rva = 0;
};

// A function imported from a library: by name (with the hint the linker
// gave) or by ordinal.
struct ImportedFunction {
  std::string name;  // empty when imported by ordinal
  std::uint16_t ordinal = 0;
  std::uint16_t hint = 0;
  bool by_ordinal = false;
  bool operator==(const ImportedFunction& other) const {
    return name == other.name && ordinal == other.ordinal && hint == other.hint && by_ordinal == other.by_ordinal;
  }
  bool operator!=(const ImportedFunction& other) const { return !(*this == other); }
};

// One library the file imports, with what it imports from it.
struct Import {
  std::string library;  // as written, in the table's order
  std::vector<ImportedFunction> functions;
  bool operator==(const Import& other) const { return library == other.library && functions == other.functions; }
  bool operator!=(const Import& other) const { return !(*this == other); }
};

// The version block (the VS_VERSION_INFO resource): its fixed numbers and
// the texts of its first string table.
struct VersionBlock {
  Table table = Table::kNone;
  bool fixed = false;  // it holds the fixed numbers (VS_FIXEDFILEINFO)
  std::uint16_t file_version[4] = {0, 0, 0, 0};     // "1.0.0.1" is {1, 0, 0, 1}
  std::uint16_t product_version[4] = {0, 0, 0, 0};
  std::string language;  // the string table's key, "040904B0" (language and code page, in hex)
  std::vector<std::pair<std::string, std::string>> strings;  // CompanyName, FileVersion ..., UTF-8, in the block's order
};

constexpr std::uint32_t kSectionCode = 0x00000020;     // IMAGE_SCN_CNT_CODE
constexpr std::uint32_t kSectionExecute = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE

// A section of the image, as its header places it.
struct Section {
  std::uint32_t address = 0;     // where it starts in the image
  std::uint64_t extent = 0;      // how far it reaches into the image from address
  std::uint64_t mapped = 0;      // how many of those bytes come from the file
  std::uint64_t raw_offset = 0;  // where they are in the file
  std::uint32_t characteristics = 0;
};

struct PeFile {
  Layout layout = Layout::kNotPe;
  std::uint16_t machine = 0;
  std::uint16_t characteristics = 0;  // the file header's
  bool dll = false;                   // kFileDll is set
  // The file ends before the data its headers announce (a section's bytes
  // run past its end): an incomplete copy, which the system does not load.
  bool cut = false;
  // Two sections claim the same addresses of the image: the system does not
  // load the file, and none of its tables is read (each is kDamaged).
  bool sections_overlap = false;
  // The sections that take addresses of the image, sorted by address.
  std::vector<Section> sections;
  Table export_table = Table::kNone;
  std::vector<Export> exports;  // the named ones in the table's name order, then those by ordinal only
  Table import_table = Table::kNone;
  std::vector<Import> imports;  // in the table's order
  VersionBlock version;
};

PeFile ReadPeFile(const unsigned char* bytes, std::size_t size);
inline PeFile ReadPeFile(const std::string& bytes) {
  return ReadPeFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Where the bytes of the image's address rva lie in the file of size bytes
// the headers were read from: at, the offset of rva, and end, how far the
// section's bytes from the file go (not beyond the file); the section that
// holds them. False when rva lies in no section's bytes from the file (the
// zero-filled rest of a section is not in the file), and when sections
// overlap.
bool LocateRva(const PeFile& file, std::size_t size, std::uint64_t rva, std::uint64_t& at, std::uint64_t& end,
               const Section** section = nullptr);

// Whether the exact (case-sensitive) name is among the exports.
bool Exports(const PeFile& file, const std::string& name);

// The export of that exact name, or of that ordinal; null when there is none.
const Export* FindExport(const PeFile& file, const std::string& name);
const Export* FindExport(const PeFile& file, std::uint32_t ordinal);

// The export whose name is the entry point's name as a compiler decorates a
// stdcall function ("_crvDoAction@4", "crvDoAction@4") rather than the name
// itself; empty when there is none.
std::string DecoratedExport(const PeFile& file, const std::string& name);

// A forwarder split as the loader splits it, at its last dot: the library
// ("NTDLL", to which the loader adds ".dll") and the function, by name or,
// after "#", by ordinal. False when it is no forwarder of that form.
struct Forward {
  std::string library;
  std::string name;  // empty when by ordinal
  std::uint32_t ordinal = 0;
  bool by_ordinal = false;
};
bool SplitForward(const std::string& forward, Forward& out);

}  // namespace velctl::pe
