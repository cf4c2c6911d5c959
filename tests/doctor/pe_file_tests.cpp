// The doctor's library-file reader on a real build of a sample library and
// on damaged copies of it: a damaged file never reads as a usable library.
#include <cstdint>
#include <cstring>
#include <string>

#include "pe_file.h"
#include "vel_test.h"

namespace vel::test {
namespace {

using velctl::pe::Layout;
using velctl::pe::PeFile;
using velctl::pe::ReadPeFile;

std::string Sample() { return ReadFileBytes(ExeDir() + L"\\samples\\SampleOps.dll").value_or(""); }

std::uint32_t U32(const std::string& bytes, size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
void Put16(std::string& bytes, size_t at, std::uint16_t v) { std::memcpy(&bytes[at], &v, 2); }
void Put32(std::string& bytes, size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

TEST(PeFile, ReadsTheSampleLibrarysHeadersExportsAndImports) {
  const std::string bytes = Sample();
  ASSERT_FALSE(bytes.empty());
  const PeFile file = ReadPeFile(bytes);
  EXPECT_EQ(file.layout, Layout::kPe32);
  EXPECT_EQ(file.machine, velctl::pe::kMachineI386);
  EXPECT_TRUE(file.dll);
  EXPECT_TRUE(file.exports_readable);
  for (const char* name : {"crvDoAction", "crvInitAction", "crvGetActionState"}) {
    EXPECT_TRUE(velctl::pe::Exports(file, name)) << name;
  }
  EXPECT_FALSE(velctl::pe::Exports(file, "crvdoaction")) << "names are compared with their case";
  EXPECT_FALSE(velctl::pe::Exports(file, "crvDoActionEx"));
  bool kernel32 = false;
  for (const std::string& name : file.imports) kernel32 = kernel32 || name == "KERNEL32.dll";
  EXPECT_TRUE(kernel32);
}

TEST(PeFile, DamagedHeadersAreNoLibraryOfTheRightKind) {
  const std::string good = Sample();
  ASSERT_GT(good.size(), 0x400u);
  const size_t pe = U32(good, 0x3C);
  struct Case {
    const char* name;
    void (*damage)(std::string& bytes, size_t pe);
    Layout layout;
    bool dll;              // checked unless the file reads as no PE image
    int exports_readable;  // 1, 0, or -1 when the damage leaves it to chance
  };
  const Case cases[] = {
      {"no MZ", [](std::string& b, size_t) { b[0] = 'X'; }, Layout::kNotPe, false, 1},
      {"e_lfanew past the end", [](std::string& b, size_t) { Put32(b, 0x3C, static_cast<std::uint32_t>(b.size())); },
       Layout::kNotPe, false, 1},
      {"e_lfanew near 4 GB", [](std::string& b, size_t) { Put32(b, 0x3C, 0xFFFFFFF0u); }, Layout::kNotPe, false, 1},
      {"no PE signature", [](std::string& b, size_t p) { b[p] = 'Q'; }, Layout::kNotPe, false, 1},
      {"64-bit image", [](std::string& b, size_t p) { Put16(b, p + 4, 0x8664), Put16(b, p + 24, 0x20B); },
       Layout::kPe32Plus, true, -1},
      {"unknown optional header", [](std::string& b, size_t p) { Put16(b, p + 24, 0x107); }, Layout::kOtherMagic, true,
       1},
      {"a program, not a DLL", [](std::string& b, size_t p) { b[p + 23] = static_cast<char>(b[p + 23] & ~0x20); },
       Layout::kPe32, false, 1},
      {"export table outside every section", [](std::string& b, size_t p) { Put32(b, p + 24 + 96, 0x7FFF0000u); },
       Layout::kPe32, true, 0},
      {"sections past the end", [](std::string& b, size_t p) { Put16(b, p + 6, 0xFFFF); }, Layout::kNotPe, true, 1},
      {"optional header too short for its directories", [](std::string& b, size_t p) { Put16(b, p + 20, 8); },
       Layout::kNotPe, true, 1},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes, pe);
    const PeFile file = ReadPeFile(bytes);
    EXPECT_EQ(file.layout, c.layout) << c.name;
    if (c.layout != Layout::kNotPe) {
      EXPECT_EQ(file.dll, c.dll) << c.name;
    }
    if (c.exports_readable >= 0) {
      EXPECT_EQ(file.exports_readable, c.exports_readable == 1) << c.name;
    }
    if (c.exports_readable == 0 || c.layout == Layout::kNotPe || c.layout == Layout::kOtherMagic) {
      EXPECT_TRUE(file.exports.empty()) << c.name;
    }
  }
}

// Cut anywhere, the file gives either the whole export list or none of it.
TEST(PeFile, ACutFileNeverGivesAPartOfItsExports) {
  const std::string good = Sample();
  const PeFile whole = ReadPeFile(good);
  ASSERT_EQ(whole.exports.size(), 3u);
  for (size_t size = 0; size < good.size(); size += 13) {
    const PeFile cut = ReadPeFile(reinterpret_cast<const unsigned char*>(good.data()), size);
    if (cut.exports.empty()) continue;
    EXPECT_EQ(cut.exports, whole.exports) << "cut at " << size;
    EXPECT_TRUE(cut.exports_readable) << "cut at " << size;
  }
}

}  // namespace
}  // namespace vel::test
