// The one library-file reader (velctl's and the tests') on a real build of a
// sample library and on damaged and cut copies of it: a table is read whole
// or reported damaged, never read in part and never silently empty.
#include <cstdint>
#include <cstring>
#include <string>

#include "pe/pe_file.h"
#include "vel_test.h"

namespace vel::test {
namespace {

using velctl::pe::Layout;
using velctl::pe::PeFile;
using velctl::pe::ReadPeFile;
using velctl::pe::Table;

std::string Sample() { return ReadFileBytes(ExeDir() + L"\\samples\\SampleOps.dll").value_or(""); }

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
void Put16(std::string& bytes, size_t at, std::uint16_t v) { std::memcpy(&bytes[at], &v, 2); }
void Put32(std::string& bytes, size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

// Where the headers of the sample put things, to damage them: the PE
// header, its directories, and the file offset of an address of the image.
struct Places {
  explicit Places(const std::string& b) : bytes(b), pe(U32(b, 0x3C)) {}
  const std::string& bytes;
  size_t pe;
  size_t Directory(int index) const { return pe + 24 + 96 + 8 * index; }
  size_t Sections() const { return pe + 24 + U16(bytes, pe + 20); }
  size_t SectionCount() const { return U16(bytes, pe + 6); }
  // The file offset of rva, and the end of its section's bytes in the file.
  size_t Offset(std::uint32_t rva, size_t* section_end = nullptr) const {
    for (size_t i = 0; i < SectionCount(); ++i) {
      const size_t s = Sections() + 40 * i;
      const std::uint32_t address = U32(bytes, s + 12), raw_size = U32(bytes, s + 16), raw = U32(bytes, s + 20);
      if (rva >= address && rva - address < raw_size) {
        if (section_end != nullptr) *section_end = raw + raw_size;
        return raw + (rva - address);
      }
    }
    ADD_FAILURE() << "no section holds " << rva;
    return 0;
  }
  std::uint32_t ExportsRva() const { return U32(bytes, Directory(0)); }
  std::uint32_t ImportsRva() const { return U32(bytes, Directory(1)); }
  // The import table's section: its address and the end of its bytes, as an address.
  std::uint32_t ImportSectionEndRva() const {
    size_t end = 0;
    const size_t at = Offset(ImportsRva(), &end);
    return static_cast<std::uint32_t>(ImportsRva() + (end - at));
  }
};

bool Imports(const PeFile& file, const std::string& name) {
  for (const std::string& imported : file.imports) {
    if (imported == name) return true;
  }
  return false;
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
  EXPECT_EQ(velctl::pe::DecoratedExport(file, "crvDoAction"), "");
  EXPECT_EQ(file.import_table, Table::kRead);
  EXPECT_TRUE(Imports(file, "KERNEL32.dll"));
}

TEST(PeFile, DamagedFilesAreNoLibraryOfTheRightKindAndTheirTablesAreDamaged) {
  const std::string good = Sample();
  ASSERT_GT(good.size(), 0x400u);
  const Places at(good);
  struct Case {
    const char* name;
    void (*damage)(std::string& bytes, const Places& at);
    Layout layout;
    bool dll;             // checked unless the file reads as no PE image
    Table exports;        // checked when the layout is kPe32
    Table imports;        // checked when the layout is kPe32
    bool cut;
  };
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
      {"import table outside every section", [](std::string& b, const Places& p) { Put32(b, p.Directory(1), 0x7FFF0000u); },
       Layout::kPe32, true, Table::kRead, Table::kDamaged, false},
      {"import descriptors without their end",
       [](std::string& b, const Places& p) {
         // A copy of the first descriptor 30 bytes before the section's end: no room for the next one.
         const std::uint32_t rva = p.ImportSectionEndRva() - 30;
         b.replace(p.Offset(rva), 20, b.substr(p.Offset(p.ImportsRva()), 20));
         Put32(b, p.Directory(1), rva);
       },
       Layout::kPe32, true, Table::kRead, Table::kDamaged, false},
      {"an import's name outside every section",
       [](std::string& b, const Places& p) { Put32(b, p.Offset(p.ImportsRva()) + 12, 0x7FFF0000u); }, Layout::kPe32,
       true, Table::kRead, Table::kDamaged, false},
      {"an import's name without its end",
       [](std::string& b, const Places& p) {
         // Letters up to the end of the section's bytes, and no terminator.
         const std::uint32_t rva = p.ImportSectionEndRva() - 8;
         b.replace(p.Offset(rva), 8, "ABCDEFGH");
         Put32(b, p.Offset(p.ImportsRva()) + 12, rva);
       },
       Layout::kPe32, true, Table::kRead, Table::kDamaged, false},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes, at);
    const PeFile file = ReadPeFile(bytes);
    EXPECT_EQ(file.layout, c.layout) << c.name;
    if (c.layout != Layout::kNotPe) {
      EXPECT_EQ(file.dll, c.dll) << c.name;
    }
    if (c.layout == Layout::kPe32 || c.layout == Layout::kNotPe || c.layout == Layout::kOtherMagic) {
      EXPECT_EQ(file.export_table, c.exports) << c.name;
      EXPECT_EQ(file.import_table, c.imports) << c.name;
    }
    EXPECT_EQ(file.cut, c.cut) << c.name;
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
    sections_end = std::max<size_t>(sections_end, U32(good, s + 20) + U32(good, s + 16));
  }
  ASSERT_LT(sections_end, good.size() + 1);
  for (size_t size = 0; size < good.size(); size += 7) {
    const PeFile cut = ReadPeFile(reinterpret_cast<const unsigned char*>(good.data()), size);
    if (cut.layout != Layout::kPe32) continue;
    EXPECT_TRUE(cut.export_table == Table::kDamaged || (cut.export_table == Table::kRead && cut.exports.size() == 3))
        << "cut at " << size;
    EXPECT_TRUE(cut.import_table == Table::kDamaged ||
                (cut.import_table == Table::kRead && cut.imports == whole.imports))
        << "cut at " << size;
    EXPECT_EQ(cut.cut, size < sections_end) << "cut at " << size;
  }
}

}  // namespace
}  // namespace vel::test
