// The one library-file reader (velctl's and the tests') on real builds of
// the product's libraries and the system's, on damaged and cut copies of a
// sample library, and on crafted shapes that no linker makes: a table is
// read whole or reported damaged, never read in part, never silently empty,
// and never with bytes counted twice.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "crafted_pe.h"
#include "pe/pe_file.h"
#include "vel_test.h"

namespace vel::test {
namespace {

using velctl::pe::Layout;
using velctl::pe::PeFile;
using velctl::pe::ReadPeFile;
using velctl::pe::Table;

// A sample that cannot be read comes back as an empty string, not as a failure here, so each test
// that uses it first asserts something an empty file cannot meet: a size, or the three exports.
std::string Sample() { return ReadFileBytes(ExeDir() + L"\\samples\\SampleOps.dll").value_or(""); }

// memcpy rather than a cast pointer, because header fields in a file may sit at any offset.
// Nothing checks the range: at + 2 must lie within bytes. The value comes out right because PE
// fields are little-endian, as is the x86 host.
std::uint16_t U16(const std::string& bytes, size_t at) {
  std::uint16_t v = 0;
  std::memcpy(&v, bytes.data() + at, 2);
  return v;
}
std::uint32_t U32(const std::string& bytes, size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
// Both writers overwrite in place and never lengthen the string, so the file offsets worked out
// beforehand stay right after a write. The whole field must already lie inside bytes.
void Put16(std::string& bytes, size_t at, std::uint16_t v) { std::memcpy(&bytes[at], &v, 2); }
void Put32(std::string& bytes, size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

// Where the headers of the sample put things, to damage them: the PE
// header, its directories, and the file offset of an address of the image.
struct Places {
  // Only the PE header's offset is read here, from the field at 0x3C, so b needs at least 64
  // bytes. Everything else is read from bytes on each call.
  explicit Places(const std::string& b) : bytes(b), pe(U32(b, 0x3C)) {}
  // A reference, not a copy: the string must outlive this object, and a change to it changes what
  // the methods below answer.
  const std::string& bytes;
  size_t pe;
  // 24 is the 4-byte signature and the 20-byte file header, 96 the part of a 32-bit optional
  // header before its directories, and 8 the size of one entry. The import directory, index 1, is
  // thus at pe + 128. A 64-bit header has a longer fixed part, so this holds for PE32 only.
  size_t Directory(int index) const { return pe + 24 + 96 + 8 * index; }
  // The section headers follow the optional header, whose size the file header gives at pe + 20.
  // It is read, not assumed, since the number of directories can vary.
  size_t Sections() const { return pe + 24 + U16(bytes, pe + 20); }
  size_t SectionCount() const { return U16(bytes, pe + 6); }
  // The file offset of rva, and the end of its section's bytes in the file.
  size_t Offset(std::uint32_t rva, size_t* section_end = nullptr) const {
    for (size_t i = 0; i < SectionCount(); ++i) {
      const size_t s = Sections() + 40 * i;
      // In a 40-byte section header, the address in the image is at 12, the size of the bytes in
      // the file at 16 and their file offset at 20. For a section at address 0x1000 with its bytes
      // at 0x400, rva 0x1010 gives 0x410.
      const std::uint32_t address = U32(bytes, s + 12), raw_size = U32(bytes, s + 16), raw = U32(bytes, s + 20);
      // The first test keeps the unsigned subtraction from wrapping. The size compared is the one
      // in the file, not in memory, so an address in a section's zero-filled tail is not found.
      if (rva >= address && rva - address < raw_size) {
        if (section_end != nullptr) *section_end = raw + raw_size;
        return raw + (rva - address);
      }
    }
    // The failure is recorded but does not stop the test: the caller goes on with offset 0, the
    // start of the file, and section_end is left as it was.
    ADD_FAILURE() << "no section holds " << rva;
    return 0;
  }
  std::uint32_t ExportsRva() const { return U32(bytes, Directory(0)); }
  std::uint32_t ImportsRva() const { return U32(bytes, Directory(1)); }
  // The import table's section: its address and the end of its bytes, as an address.
  std::uint32_t ImportSectionEndRva() const {
    size_t end = 0;
    const size_t at = Offset(ImportsRva(), &end);
    // Within one section, distances are the same in the file and in the image, so the bytes left
    // after the table's file offset can be added to its address. With the table at address 0x6000
    // and offset 0x2400, and the section's bytes ending at 0x2A00, the answer is 0x6600.
    return static_cast<std::uint32_t>(ImportsRva() + (end - at));
  }
};

// The name is compared with its case, so it must be spelt as the import table spells it. The
// pointer leads into file.imports and is good only while file lives unchanged; null means no such
// import.
const velctl::pe::Import* Imported(const PeFile& file, const std::string& name) {
  for (const velctl::pe::Import& imported : file.imports) {
    if (imported.library == name) return &imported;
  }
  return nullptr;
}

TEST(PeFile, ReadsTheSampleLibrarysHeadersExportsAndImports) {
  const std::string bytes = Sample();
  ASSERT_FALSE(bytes.empty());
  const PeFile file = ReadPeFile(bytes);
  EXPECT_EQ(file.layout, Layout::kPe32);
  EXPECT_EQ(file.machine, velctl::pe::kMachineI386);
  EXPECT_TRUE(file.dll);
  EXPECT_TRUE(file.characteristics & velctl::pe::kFileDll);
  EXPECT_FALSE(file.cut);
  EXPECT_EQ(file.export_table, Table::kRead);
  ASSERT_EQ(file.exports.size(), 3u);
  // In the order of the table's names, which the linker sorts and numbers from 1.
  const std::pair<const char*, std::uint32_t> named[] = {
      {"crvDoAction", 1}, {"crvGetActionState", 2}, {"crvInitAction", 3}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(file.exports[i].name, named[i].first);
    EXPECT_EQ(file.exports[i].ordinal, named[i].second) << named[i].first;
  }
  EXPECT_TRUE(velctl::pe::Exports(file, "crvDoAction"));
  EXPECT_FALSE(velctl::pe::Exports(file, "crvdoaction")) << "names are compared with their case";
  EXPECT_FALSE(velctl::pe::Exports(file, "crvDoActionEx"));
  // An empty answer means there is no decorated form to report; here the plain name itself is
  // exported.
  EXPECT_EQ(velctl::pe::DecoratedExport(file, "crvDoAction"), "");
  EXPECT_EQ(file.import_table, Table::kRead);
  const velctl::pe::Import* kernel32 = Imported(file, "KERNEL32.dll");
  ASSERT_NE(kernel32, nullptr);
  bool create_file = false;
  // The functions are searched, not compared by position, because their order in the table is the
  // linker's choice.
  for (const velctl::pe::ImportedFunction& f : kernel32->functions) {
    EXPECT_FALSE(f.by_ordinal) << "the toolchain imports by name";
    create_file = create_file || f.name == "CreateFileW";
  }
  EXPECT_TRUE(create_file);
  // kNone tells a file without the table from one whose table cannot be read, which is kDamaged.
  EXPECT_EQ(file.version.table, Table::kNone) << "the sample has no version block";
}

// Each row spoils one thing in a fresh copy of the sample and states all that the reader must then
// answer. Tables the row did not touch are expected to read as before, so damage in one must not
// spread to another.
TEST(PeFile, DamagedFilesAreNoLibraryOfTheRightKindAndTheirTablesAreDamaged) {
  const std::string good = Sample();
  ASSERT_GT(good.size(), 0x400u);
  const Places at(good);
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing. The second argument describes the
    // undamaged sample, never the copy being changed, so a row may overwrite a header field and
    // still find the next place.
    void (*damage)(std::string& bytes, const Places& at);
    Layout layout;
    bool dll;             // checked unless the file reads as no PE image
    Table exports;        // checked when the layout is kPe32
    Table imports;        // checked when the layout is kPe32
    bool cut;
    bool overlap = false;  // two sections claim the same addresses
  };
  // Offsets from the PE header used below: 4 is the machine, 6 the number of sections, 20 the
  // optional header's size, 23 the high byte of the characteristics (its bit 0x20 is the DLL flag,
  // 0x2000), 24 the optional header's magic and 24 + 92 the number of directories. In the export
  // directory, 20 is the number of functions and 32 the address of the name list.
  const Case cases[] = {
      {"no MZ", [](std::string& b, const Places&) { b[0] = 'X'; }, Layout::kNotPe, false, Table::kNone, Table::kNone,
       false},
      {"e_lfanew past the end",
       [](std::string& b, const Places&) { Put32(b, 0x3C, static_cast<std::uint32_t>(b.size())); }, Layout::kNotPe,
       false, Table::kNone, Table::kNone, false},
      {"e_lfanew near 4 GB", [](std::string& b, const Places&) { Put32(b, 0x3C, 0xFFFFFFF0u); }, Layout::kNotPe, false,
       Table::kNone, Table::kNone, false},
      {"no PE signature", [](std::string& b, const Places& p) { b[p.pe] = 'Q'; }, Layout::kNotPe, false, Table::kNone,
       Table::kNone, false},
      {"64-bit image", [](std::string& b, const Places& p) { Put16(b, p.pe + 4, 0x8664), Put16(b, p.pe + 24, 0x20B); },
       Layout::kPe32Plus, true, Table::kNone, Table::kNone, false},
      {"unknown optional header", [](std::string& b, const Places& p) { Put16(b, p.pe + 24, 0x107); },
       Layout::kOtherMagic, true, Table::kNone, Table::kNone, false},
      {"a program, not a DLL",
       [](std::string& b, const Places& p) { b[p.pe + 23] = static_cast<char>(b[p.pe + 23] & ~0x20); }, Layout::kPe32,
       false, Table::kRead, Table::kRead, false},
      {"sections past the end", [](std::string& b, const Places& p) { Put16(b, p.pe + 6, 0xFFFF); }, Layout::kNotPe,
       true, Table::kNone, Table::kNone, false},
      {"optional header too short for its directories", [](std::string& b, const Places& p) { Put16(b, p.pe + 20, 8); },
       Layout::kNotPe, true, Table::kNone, Table::kNone, false},
      {"no directories", [](std::string& b, const Places& p) { Put32(b, p.pe + 24 + 92, 0); }, Layout::kPe32, true,
       Table::kNone, Table::kNone, false},
      {"a section's bytes past the end",
       [](std::string& b, const Places& p) {
         const size_t last = p.Sections() + 40 * (p.SectionCount() - 1);
         // The section now claims as many bytes as the whole file has, from an offset above 0, so
         // its end must lie past the file's. The tables' own bytes are all still there: the file
         // counts as cut, yet both tables are read.
         Put32(b, last + 16, static_cast<std::uint32_t>(b.size()));
       },
       Layout::kPe32, true, Table::kRead, Table::kRead, true},
      {"export table outside every section", [](std::string& b, const Places& p) { Put32(b, p.Directory(0), 0x7FFF0000u); },
       Layout::kPe32, true, Table::kDamaged, Table::kRead, false},
      {"export names outside every section",
       [](std::string& b, const Places& p) { Put32(b, p.Offset(p.ExportsRva()) + 32, 0x7FFF0000u); }, Layout::kPe32,
       true, Table::kDamaged, Table::kRead, false},
      {"export count near 4 G",
       [](std::string& b, const Places& p) { Put32(b, p.Offset(p.ExportsRva()) + 20, 0xFFFFFFFFu); }, Layout::kPe32,
       true, Table::kDamaged, Table::kRead, false},
      {"a name's ordinal beyond the functions",
       [](std::string& b, const Places& p) { Put32(b, p.Offset(p.ExportsRva()) + 20, 1); }, Layout::kPe32, true,
       Table::kDamaged, Table::kRead, false},
      {"a name's ordinal index exactly the function count",
       [](std::string& b, const Places& p) {
         const size_t directory = p.Offset(p.ExportsRva());
         const size_t ordinals = p.Offset(U32(b, directory + 36));
         // Offset 36 leads to the list of 16-bit function indexes, one for each name, and 24 is
         // the number of names. Indexes count from 0, so with 3 functions the last name's index
         // becomes 3 where 2 is the highest allowed: the off-by-one case of the row above.
         Put16(b, ordinals + 2 * (U32(b, directory + 24) - 1), static_cast<std::uint16_t>(U32(b, directory + 20)));
       },
       Layout::kPe32, true, Table::kDamaged, Table::kRead, false},
      {"two exports sharing one name",
       [](std::string& b, const Places& p) {
         const size_t names = p.Offset(U32(b, p.Offset(p.ExportsRva()) + 32));
         // The name list holds one 4-byte address for each name. The second entry is made equal to
         // the first, so two exports lead to the same string bytes.
         Put32(b, names + 4, U32(b, names));
       },
       Layout::kPe32, true, Table::kDamaged, Table::kRead, false},
      {"more functions than ordinals number",
       [](std::string& b, const Places& p) { Put32(b, p.Offset(p.ExportsRva()) + 20, 0x10001); }, Layout::kPe32, true,
       Table::kDamaged, Table::kRead, false},
      {"import table outside every section", [](std::string& b, const Places& p) { Put32(b, p.Directory(1), 0x7FFF0000u); },
       Layout::kPe32, true, Table::kRead, Table::kDamaged, false},
      {"import descriptors without their end",
       [](std::string& b, const Places& p) {
         // A copy of the first descriptor 30 bytes before the section's end: no room for the next one.
         const std::uint32_t rva = p.ImportSectionEndRva() - 30;
         // 20 bytes replace 20, so nothing after them moves. The copy leaves 30 - 20 = 10 bytes in
         // the section, while the next descriptor, even the all-zero one that ends the table,
         // takes 20.
         b.replace(p.Offset(rva), 20, b.substr(p.Offset(p.ImportsRva()), 20));
         Put32(b, p.Directory(1), rva);
       },
       Layout::kPe32, true, Table::kRead, Table::kDamaged, false},
      {"an import's name outside every section",
       [](std::string& b, const Places& p) { Put32(b, p.Offset(p.ImportsRva()) + 12, 0x7FFF0000u); }, Layout::kPe32,
       true, Table::kRead, Table::kDamaged, false},
      {"two descriptors sharing one library name",
       [](std::string& b, const Places& p) {
         const size_t first = p.Offset(p.ImportsRva());
         // A descriptor is 20 bytes long and holds the address of its library's name at 12, so
         // first + 20 + 12 is the second descriptor's name field.
         Put32(b, first + 20 + 12, U32(b, first + 12));
       },
       Layout::kPe32, true, Table::kRead, Table::kDamaged, false},
      {"two descriptors sharing one list of functions",
       [](std::string& b, const Places& p) {
         const size_t first = p.Offset(p.ImportsRva());
         // The first field of a descriptor is the address of its list of functions. The second
         // library now names the first one's list, which would count those functions twice.
         Put32(b, first + 20, U32(b, first));
       },
       Layout::kPe32, true, Table::kRead, Table::kDamaged, false},
      {"two functions sharing one name",
       [](std::string& b, const Places& p) {
         const size_t list = p.Offset(U32(b, p.Offset(p.ImportsRva())));
         // Entries of the list are 4 bytes each in a 32-bit image. Entry 1 now holds the same
         // address as entry 0, so both functions share one name.
         Put32(b, list + 4, U32(b, list));
       },
       Layout::kPe32, true, Table::kRead, Table::kDamaged, false},
      {"a function's name outside every section",
       [](std::string& b, const Places& p) { Put32(b, p.Offset(U32(b, p.Offset(p.ImportsRva()))), 0x7FFF0000u); },
       Layout::kPe32, true, Table::kRead, Table::kDamaged, false},
      {"two sections claiming the same addresses",
       [](std::string& b, const Places& p) { Put32(b, p.Sections() + 40 + 12, U32(b, p.Sections() + 12)); },
       Layout::kPe32, true, Table::kDamaged, Table::kDamaged, false, true},
      {"an import's name without its end",
       [](std::string& b, const Places& p) {
         // Letters up to the end of the section's bytes, and no terminator.
         const std::uint32_t rva = p.ImportSectionEndRva() - 8;
         b.replace(p.Offset(rva), 8, "ABCDEFGH");
         // The name starts 8 bytes before the section's end and all 8 are letters. A reader must
         // stop at the section's end and call the table damaged, not run on into the bytes that
         // follow.
         Put32(b, p.Offset(p.ImportsRva()) + 12, rva);
       },
       Layout::kPe32, true, Table::kRead, Table::kDamaged, false},
  };
  for (const Case& c : cases) {
    // A new copy for each row, so damage never adds up from one row to the next.
    std::string bytes = good;
    c.damage(bytes, at);
    const PeFile file = ReadPeFile(bytes);
    EXPECT_EQ(file.layout, c.layout) << c.name;
    // When no PE image is recognised, the DLL flag carries no promise, and the value in the row is
    // not compared.
    if (c.layout != Layout::kNotPe) {
      EXPECT_EQ(file.dll, c.dll) << c.name;
    }
    // Of the layouts in the rows above, only kPe32Plus is left out: what the reader says of a
    // 64-bit file's tables is not fixed here.
    if (c.layout == Layout::kPe32 || c.layout == Layout::kNotPe || c.layout == Layout::kOtherMagic) {
      EXPECT_EQ(file.export_table, c.exports) << c.name;
      EXPECT_EQ(file.import_table, c.imports) << c.name;
    }
    EXPECT_EQ(file.cut, c.cut) << c.name;
    EXPECT_EQ(file.sections_overlap, c.overlap) << c.name;
    // A table that was not read whole must leave no entries behind, so a caller that looks only at
    // the list never sees part of a table.
    if (file.export_table != Table::kRead) {
      EXPECT_TRUE(file.exports.empty()) << c.name;
    }
    if (file.import_table != Table::kRead) {
      EXPECT_TRUE(file.imports.empty()) << c.name;
    }
  }
}

// Cut anywhere, the file gives each table whole or reports it damaged; once
// its sections run past the end it says so, and a cut into them always does.
TEST(PeFile, ACutFileNeverGivesAPartOfATableOrAnEmptyOne) {
  const std::string good = Sample();
  const PeFile whole = ReadPeFile(good);
  ASSERT_EQ(whole.exports.size(), 3u);
  ASSERT_FALSE(whole.imports.empty());
  const Places at(good);
  size_t sections_end = 0;
  for (size_t i = 0; i < at.SectionCount(); ++i) {
    const size_t s = at.Sections() + 40 * i;
    // The greatest end over all sections, since their headers need not be in the order of their
    // bytes in the file.
    sections_end = std::max<size_t>(sections_end, U32(good, s + 20) + U32(good, s + 16));
  }
  // That is, sections_end is at most the file's size: the whole sample is not itself cut, and
  // bytes after the last section are allowed.
  ASSERT_LT(sections_end, good.size() + 1);
  // Size 0 is included, and a step of 7 lets the cuts fall at odd and even offsets alike, inside
  // fields as well as between them.
  for (size_t size = 0; size < good.size(); size += 7) {
    const PeFile cut = ReadPeFile(reinterpret_cast<const unsigned char*>(good.data()), size);
    // Cut within its headers, the file is no longer a 32-bit image to the reader, and there are no
    // tables to judge.
    if (cut.layout != Layout::kPe32) continue;
    EXPECT_TRUE(cut.export_table == Table::kDamaged || (cut.export_table == Table::kRead && cut.exports.size() == 3))
        << "cut at " << size;
    EXPECT_TRUE(cut.import_table == Table::kDamaged ||
                (cut.import_table == Table::kRead && cut.imports == whole.imports))
        << "cut at " << size;
    // Checked in both directions: a file that ends exactly where its last section does is not cut,
    // while one byte less is.
    EXPECT_EQ(cut.cut, size < sections_end) << "cut at " << size;
  }
}

TEST(PeFile, ReadsWhatEachLibraryIsImportedForAndWhereExportsAreForwarded) {
  namespace crafted = vel::test::crafted;
  // In this notation, "name=target" is an export forwarded to target, and "#12" an import by
  // ordinal 12. A library with no functions still gets its own descriptor.
  const PeFile file =
      ReadPeFile(crafted::Library("Mixed.dll", {"crvDoAction", "crvInitAction=Other.Init", "Numbered=Other.#7"},
                                  {{"KERNEL32.dll", {"CreateFileW", "#12", "CloseHandle"}}, {"Other.dll", {}}}));
  ASSERT_EQ(file.export_table, Table::kRead);
  ASSERT_EQ(file.exports.size(), 3u);
  // The exports come back sorted by the bytes of their names, not in the order given above: the
  // capital N of "Numbered" sorts before the small c of the others.
  EXPECT_EQ(file.exports[0].name, "Numbered");
  EXPECT_EQ(file.exports[0].forward, "Other.#7");
  EXPECT_EQ(file.exports[1].name, "crvDoAction");
  EXPECT_EQ(file.exports[1].forward, "") << "an export of the file's own code";
  EXPECT_EQ(file.exports[2].forward, "Other.Init");
  ASSERT_EQ(file.import_table, Table::kRead);
  ASSERT_EQ(file.imports.size(), 2u);
  EXPECT_EQ(file.imports[0].library, "KERNEL32.dll");
  ASSERT_EQ(file.imports[0].functions.size(), 3u);
  EXPECT_EQ(file.imports[0].functions[0].name, "CreateFileW");
  EXPECT_FALSE(file.imports[0].functions[0].by_ordinal);
  EXPECT_TRUE(file.imports[0].functions[1].by_ordinal);
  EXPECT_EQ(file.imports[0].functions[1].ordinal, 12u);
  EXPECT_EQ(file.imports[0].functions[1].name, "");
  EXPECT_EQ(file.imports[0].functions[2].name, "CloseHandle");
  EXPECT_EQ(file.imports[1].library, "Other.dll");
  EXPECT_TRUE(file.imports[1].functions.empty());

  struct Case {
    const char* forward;
    bool splits;
    const char* library;
    const char* name;
    std::uint32_t ordinal;
  };
  // A forward needs a library before its last dot and a name or ordinal after it. An ordinal is
  // "#" and digits alone, and must fit 16 bits, so 70000 is refused although it is a number.
  const Case forwards[] = {
      {"NTDLL.RtlAllocateHeap", true, "NTDLL", "RtlAllocateHeap", 0},
      {"Other.#7", true, "Other", "", 7},
      {"krnl386.exe16.AllocSLCallback", true, "krnl386.exe16", "AllocSLCallback", 0},  // split at the last dot
      {"NoDot", false, "", "", 0},
      {".Leading", false, "", "", 0},
      {"Trailing.", false, "", "", 0},
      {"Other.#", false, "", "", 0},
      {"Other.#70000", false, "", "", 0},
      {"Other.#1x", false, "", "", 0},
  };
  for (const Case& c : forwards) {
    // Made anew for each row, so no field can keep a value from the row before.
    velctl::pe::Forward split;
    ASSERT_EQ(velctl::pe::SplitForward(c.forward, split), c.splits) << c.forward;
    if (!c.splits) continue;
    EXPECT_EQ(split.library, c.library) << c.forward;
    EXPECT_EQ(split.name, c.name) << c.forward;
    // The rows have no column for by_ordinal: an empty expected name stands for it, as in
    // "Other.#7", which gives library "Other", no name and ordinal 7.
    EXPECT_EQ(split.by_ordinal, c.name[0] == '\0') << c.forward;
    EXPECT_EQ(split.ordinal, c.ordinal) << c.forward;
  }
}

// Shapes that make a reader which follows the tables through the image
// count bytes more than once: the same descriptors through sections that
// map the same block (a file of 4 KB listed 800 imports, one of 43 KB
// 300,000), one library name shared by every descriptor. Each is a damaged
// table, read in one pass over the file. A file of 65,535 sections with its
// table across all of them is no fault: it is read whole, each address found
// without a walk over the sections.
TEST(PeFile, TablesThatUseBytesTwiceAreDamagedAndNoShapeCostsMoreThanTheFile) {
  namespace crafted = vel::test::crafted;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case damaged[] = {
      {"40 sections over 20 descriptors", crafted::OverlappingSections(40, 20)},
      {"600 sections over 500 descriptors", crafted::OverlappingSections(600, 500)},
      {"a name shared by 1,000 descriptors", crafted::SharedNames(1000)},
  };
  for (const Case& c : damaged) {
    const PeFile file = ReadPeFile(c.bytes);
    EXPECT_EQ(file.layout, Layout::kPe32) << c.name;
    EXPECT_TRUE(file.dll) << c.name;
    EXPECT_FALSE(file.cut) << c.name;
    // The overlap here is in the file's bytes, not in the image's addresses. The sections
    // themselves pass, and the fault has to be found by noticing that table bytes are used again.
    EXPECT_FALSE(file.sections_overlap) << c.name << ": the sections claim addresses of their own";
    EXPECT_EQ(file.import_table, Table::kDamaged) << c.name;
    EXPECT_TRUE(file.imports.empty()) << c.name;
  }
  // One block mapped once is an ordinary table.
  const PeFile once = ReadPeFile(crafted::OverlappingSections(1, 20));
  ASSERT_EQ(once.import_table, Table::kRead);
  ASSERT_EQ(once.imports.size(), 20u);
  // The names are numbered from 0, so the last of 20 is M0019.
  EXPECT_EQ(once.imports[19].library, "M0019.dll");

  // 65,535 is the most sections the header's 16-bit count can hold.
  const PeFile many = ReadPeFile(crafted::ManySections(65535, 1));
  EXPECT_FALSE(many.sections_overlap);
  ASSERT_EQ(many.import_table, Table::kRead);
  ASSERT_EQ(many.imports.size(), 65534u);
  EXPECT_EQ(many.imports.front().library, "L00000.dll");
  EXPECT_EQ(many.imports.back().library, "L65533.dll");
  ASSERT_EQ(many.imports.back().functions.size(), 1u);
  EXPECT_TRUE(many.imports.back().functions[0].by_ordinal);
  // The library names count from 0 and the ordinals from 1, so the last of the 65,534 imports is
  // L65533.dll with ordinal 65534. A reader that lost or repeated an entry on the way would not
  // end on this pair.
  EXPECT_EQ(many.imports.back().functions[0].ordinal, 65534u);
}

// The files the toolchains make, never damaged: every library and program
// of this build, and the system's libraries, which another toolchain built.
TEST(PeFile, TheLinkersOwnFilesAreReadWhole) {
  std::vector<std::wstring> files;
  // The empty string is the folder of the test program itself.
  for (const wchar_t* folder : {L"", L"\\samples", L"\\fakes", L"\\fakes\\loader", L"\\docs"}) {
    WIN32_FIND_DATAW found;
    const std::wstring dir = ExeDir() + folder;
    const HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
    // A folder that is not there is passed over without a failure; the count asserted below
    // catches a run that found too few files.
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring name = found.cFileName;
      const size_t dot = name.find_last_of(L'.');
      // A name without a dot gets an empty extension, as substr would throw if given npos. The
      // entries "." and ".." give "." and are dropped by the comparison, which ignores case.
      const std::wstring extension = dot == std::wstring::npos ? L"" : name.substr(dot);
      if (_wcsicmp(extension.c_str(), L".dll") == 0 || _wcsicmp(extension.c_str(), L".exe") == 0) {
        files.push_back(dir + L"\\" + name);
      }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
  }
  for (const wchar_t* system : {L"kernel32.dll", L"kernelbase.dll", L"ntdll.dll", L"user32.dll", L"gdi32.dll",
                                L"advapi32.dll", L"ole32.dll", L"oleaut32.dll", L"shell32.dll", L"shlwapi.dll",
                                L"msvcrt.dll", L"ucrtbase.dll", L"comctl32.dll", L"combase.dll", L"rpcrt4.dll",
                                L"ws2_32.dll", L"version.dll", L"setupapi.dll", L"crypt32.dll", L"winmm.dll"}) {
    files.push_back(SystemFolder() + L"\\" + system);
  }
  // The system list gives 20 files, so at least 21 must come from the build's own folders.
  ASSERT_GT(files.size(), 40u);
  size_t forwarded = 0;
  for (const std::wstring& path : files) {
    const auto bytes = ReadFileBytes(path);
    ASSERT_TRUE(bytes.has_value()) << Narrow(path);
    const PeFile file = ReadPeFile(*bytes);
    EXPECT_EQ(file.layout, Layout::kPe32) << Narrow(path);
    EXPECT_FALSE(file.cut) << Narrow(path);
    EXPECT_FALSE(file.sections_overlap) << Narrow(path);
    // Not damaged, rather than read: a program commonly exports nothing, and a file may have no
    // version block, so kNone is a good answer too.
    EXPECT_NE(file.export_table, Table::kDamaged) << Narrow(path);
    EXPECT_NE(file.import_table, Table::kDamaged) << Narrow(path);
    EXPECT_NE(file.version.table, Table::kDamaged) << Narrow(path);
    for (const velctl::pe::Export& e : file.exports) forwarded += e.forward.empty() ? 0 : 1;
  }
  // Without at least one forward among the files, the loop would say nothing about reading
  // forwards from real libraries.
  EXPECT_GT(forwarded, 0u) << "the system's libraries forward exports";
}

TEST(PeFile, ReadsTheVersionBlockOrReportsItDamaged) {
  const std::string bytes = ReadFileBytes(ExeDir() + L"\\VELSERVICE.dll").value_or("");
  const PeFile file = ReadPeFile(bytes);
  ASSERT_EQ(file.version.table, Table::kRead);
  EXPECT_TRUE(file.version.fixed);
  const std::uint16_t version[4] = {1, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(file.version.file_version[i], version[i]) << i;
    EXPECT_EQ(file.version.product_version[i], version[i]) << i;
  }
  // The key of a version block's string table is eight hexadecimal digits: four for the language
  // and four for the code page.
  EXPECT_EQ(file.version.language.size(), 8u) << file.version.language;
  // A map, so that strings are found by name whatever their order. A missing one reads as empty
  // and fails its comparison below.
  std::map<std::string, std::string> strings(file.version.strings.begin(), file.version.strings.end());
  EXPECT_EQ(strings["CompanyName"], "Corvane");
  EXPECT_EQ(strings["FileDescription"], "VEL Database Handler");
  EXPECT_EQ(strings["OriginalFilename"], "VELSERVICE.dll");

  // The resource directory pointed away: only the version block is damaged.
  const Places at(bytes);
  std::string moved = bytes;
  // Directory 2 is the resource directory, which holds the version block. The new address lies
  // outside every section.
  Put32(moved, at.Directory(2), 0x7FFF0000u);
  const PeFile damaged = ReadPeFile(moved);
  EXPECT_EQ(damaged.version.table, Table::kDamaged);
  EXPECT_TRUE(damaged.version.strings.empty());
  EXPECT_EQ(damaged.export_table, Table::kRead);
  EXPECT_EQ(damaged.import_table, Table::kRead);
  // Cut anywhere into it, the block is read whole or reported damaged.
  const size_t start = at.Offset(U32(bytes, at.Directory(2)));
  // The cuts begin where the resource directory starts and cover at most 0x2000 bytes from there,
  // 61 at a time, which makes 135 cuts at most.
  for (size_t size = start; size < bytes.size() && size < start + 0x2000; size += 61) {
    const PeFile cut = ReadPeFile(reinterpret_cast<const unsigned char*>(bytes.data()), size);
    // Any other answer is accepted for a cut file; what may not happen is a block reported as read
    // with strings lost or shortened.
    if (cut.version.table == Table::kRead) {
      EXPECT_EQ(cut.version.strings, file.version.strings) << "cut at " << size;
    }
  }
}

}  // namespace
}  // namespace vel::test
