// The decoder of entry points' code (pe/entry_code.h): the length and flow
// of single instructions by a table; the scan to the first return on small
// crafted images; and both on the real code the build makes, against the
// disassembler's listing of it (bin/listings, written by the build) and the
// argument sizes of the library's own WINAPI exports. The decoder may know
// less than the disassembler, never something else.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "crafted_pe.h"
#include "pe/entry_code.h"
#include "pe/pe_file.h"
#include "vel_test.h"

namespace vel::test {
namespace {

namespace pe = velctl::pe;
using pe::Flow;

// Takes the bytes as two-digit hex separated by white space. An empty text gives an empty string,
// which the "no byte at all" case relies on, and text that is not hex makes std::stoi throw, so a
// mistyped row fails its test.
std::string Bytes(const std::string& hex) {
  std::string bytes;
  std::istringstream in(hex);
  std::string pair;
  while (in >> pair) bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
  return bytes;
}

// Hands the decoder the exact size of the bytes as its limit, so a row that ends in the middle of
// an immediate or a displacement really ends there.
pe::Instruction Decode(const std::string& bytes) {
  return pe::DecodeInstruction(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Decodes one instruction per row and compares the result field by field. Rows of length 0 hold
// what the decoder must decline: cut-off bytes, encodings it does not take, and more bytes than an
// x86 instruction may have.
TEST(EntryCode, InstructionsByTheirLengthAndFlow) {
  struct Case {
    const char* what;
    const char* hex;
    std::size_t length;  // 0: not known
    Flow flow;
    // Signed, and counted from the end of the instruction. In "e8 c6 fc ff ff" the little-endian
    // 0xFFFFFCC6 is -0x33a. Compared just for direct transfers; in other rows the 0 is a filler.
    std::int32_t displacement;
    // Bytes of arguments the return takes off the stack besides the return address: "c2 08 00"
    // gives 8, a plain "c3" gives 0.
    std::uint16_t pops;
  };
  // Several rows are there for lengths that hang on more than the opcode. The 66 prefix makes an
  // immediate two bytes instead of four, so "66 c7 44 24 1e 34 12" is prefix, opcode, ModRM, SIB,
  // disp8 and imm16, 7 in all. For f7 the middle bits of ModRM decide: c0 is a test with an imm32
  // (6 bytes), d0 a not without one (2 bytes).
  const Case cases[] = {
      {"push ebp", "55", 1, Flow::kNext, 0, 0},
      {"mov ebp, esp", "89 e5", 2, Flow::kNext, 0, 0},
      {"sub esp, imm32", "81 ec 3c 01 00 00", 6, Flow::kNext, 0, 0},
      {"sub esp, imm8", "83 ec 1c", 3, Flow::kNext, 0, 0},
      {"mov ebx, [esp+disp32] (SIB)", "8b 9c 24 50 01 00 00", 7, Flow::kNext, 0, 0},
      {"mov ebp, [ebx+disp8]", "8b 6b 10", 3, Flow::kNext, 0, 0},
      {"mov eax, [disp32]", "8b 05 10 20 30 40", 6, Flow::kNext, 0, 0},
      {"mov eax, [disp32 + esi*4] (SIB without base)", "8b 04 b5 10 20 30 40", 7, Flow::kNext, 0, 0},
      {"movl [esp+8], imm32", "c7 44 24 08 7e 40 60 61", 8, Flow::kNext, 0, 0},
      {"movw [esp+0x1e], imm16 (operand-size prefix)", "66 c7 44 24 1e 34 12", 7, Flow::kNext, 0, 0},
      {"mov ax to memory (operand-size prefix)", "66 89 94 24 ae 00 00 00", 8, Flow::kNext, 0, 0},
      {"lea esi, [esi+eiz+0] (padding)", "8d b4 26 00 00 00 00", 7, Flow::kNext, 0, 0},
      {"lea with a register operand", "8d c0", 0, Flow::kNext, 0, 0},
      {"mov eax, fs:[0x14]", "64 a1 14 00 00 00", 6, Flow::kNext, 0, 0},
      {"lock cmpxchg", "f0 0f b1 0a", 4, Flow::kNext, 0, 0},
      {"nop dword [eax+eax+0] (three-byte nop)", "66 0f 1f 44 00 00", 6, Flow::kNext, 0, 0},
      {"endbr32", "f3 0f 1e fb", 4, Flow::kNext, 0, 0},
      {"movzx eax, byte [ecx]", "0f b6 01", 3, Flow::kNext, 0, 0},
      {"imul eax, ecx, imm8", "6b c1 0c", 3, Flow::kNext, 0, 0},
      {"test byte [eax], imm8", "f6 00 01", 3, Flow::kNext, 0, 0},
      {"test eax, imm32", "f7 c0 00 01 00 00", 6, Flow::kNext, 0, 0},
      {"not eax (group 3 without an immediate)", "f7 d0", 2, Flow::kNext, 0, 0},
      {"fld qword [esp+8]", "dd 44 24 08", 4, Flow::kNext, 0, 0},
      {"movdqu xmm0, [eax]", "f3 0f 6f 00", 4, Flow::kNext, 0, 0},
      {"pshufd xmm0, xmm1, imm8", "66 0f 70 c1 1b", 5, Flow::kNext, 0, 0},
      {"pshufb (0F 38)", "66 0f 38 00 c1", 5, Flow::kNext, 0, 0},
      {"palignr (0F 3A, imm8)", "66 0f 3a 0f c1 08", 6, Flow::kNext, 0, 0},
      {"enter imm16, imm8", "c8 10 00 00", 4, Flow::kNext, 0, 0},
      {"push imm32", "68 00 10 00 00", 5, Flow::kNext, 0, 0},
      {"call rel32", "e8 c6 fc ff ff", 5, Flow::kCall, -0x33a, 0},
      {"call through the import table", "ff 15 38 81 60 61", 6, Flow::kCall, 0, 0},
      {"call a register", "ff d7", 2, Flow::kCall, 0, 0},
      {"jbe rel8", "76 7c", 2, Flow::kBranch, 0x7c, 0},
      {"jbe rel32", "0f 86 f4 00 00 00", 6, Flow::kBranch, 0xf4, 0},
      {"jecxz", "e3 fe", 2, Flow::kBranch, -2, 0},
      {"jmp rel32", "e9 63 ff ff ff", 5, Flow::kJump, -0x9d, 0},
      {"jmp rel8", "eb 05", 2, Flow::kJump, 5, 0},
      {"ret", "c3", 1, Flow::kReturn, 0, 0},
      {"ret 4", "c2 04 00", 3, Flow::kReturn, 0, 4},
      {"ret 8", "c2 08 00", 3, Flow::kReturn, 0, 8},
      {"repz ret", "f3 c3", 2, Flow::kReturn, 0, 0},
      {"jmp through the import table", "ff 25 38 81 60 61", 6, Flow::kStop, 0, 0},
      {"jmp a register", "ff e0", 2, Flow::kStop, 0, 0},
      {"int3", "cc", 1, Flow::kStop, 0, 0},
      {"int 0x2e", "cd 2e", 2, Flow::kStop, 0, 0},
      {"ud2", "0f 0b", 2, Flow::kStop, 0, 0},
      {"hlt", "f4", 1, Flow::kStop, 0, 0},
      {"ret far 4", "ca 04 00", 3, Flow::kStop, 0, 0},
      {"sysenter", "0f 34", 2, Flow::kStop, 0, 0},
      {"16-bit addressing", "67 8b 07", 0, Flow::kNext, 0, 0},
      {"ret with a 16-bit return address", "66 c3", 0, Flow::kNext, 0, 0},
      {"jmp rel16", "66 e9 10 00", 0, Flow::kNext, 0, 0},
      {"a VEX instruction (c5, register form)", "c5 f8 77", 0, Flow::kNext, 0, 0},
      {"an EVEX instruction (62, register form)", "62 f1 7c 48 10 c0", 0, Flow::kNext, 0, 0},
      {"3DNow!", "0f 0f c1 b4", 0, Flow::kNext, 0, 0},
      {"salc", "d6", 0, Flow::kNext, 0, 0},
      {"no byte at all", "", 0, Flow::kNext, 0, 0},
      {"an immediate cut off", "81 ec 3c 01", 0, Flow::kNext, 0, 0},
      {"a displacement cut off", "8b 9c 24 50", 0, Flow::kNext, 0, 0},
      {"prefixes alone", "66 66 66", 0, Flow::kNext, 0, 0},
      {"more than 15 bytes", "66 66 66 66 66 66 66 66 66 66 66 66 66 66 81 c0 00 00", 0, Flow::kNext, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pe::Instruction i = Decode(Bytes(c.hex));
    // Checked in both directions: claiming to know a row of length 0 fails just as declining a row
    // with a length does.
    EXPECT_EQ(i.known, c.length != 0);
    // Without a decoded instruction, or without an expected one, the other fields have nothing to
    // be compared with; a mismatch has already been recorded above.
    if (!i.known || c.length == 0) continue;
    EXPECT_EQ(i.length, c.length);
    EXPECT_EQ(i.flow, c.flow);
    // A call counts as direct here when its hex starts with 'e' (e8). The ff forms take their
    // target from a register or from memory, so they have no displacement to compare.
    if (c.flow == Flow::kBranch || c.flow == Flow::kJump || (c.flow == Flow::kCall && c.hex[0] == 'e')) {
      EXPECT_TRUE(i.direct);
      EXPECT_EQ(i.displacement, c.displacement);
    }
    // Compared for each known row, not just for returns, so a stray count on another instruction
    // fails too. The far return "ca 04 00" is expected as kStop with 0, not 4.
    EXPECT_EQ(i.pops, c.pops);
  }
}

// A DLL whose one section at 0x1000 holds code (or, when code is false,
// data) from its first byte.
struct CodeImage {
  std::string bytes;
  // Parsed from the finished bytes above; the scan needs both, the parse to find the section and
  // the bytes to decode.
  pe::PeFile file;
};
// Builds the headers first, then copies the code in, and parses last, so that the parse sees the
// image as the scan will.
CodeImage WithCode(const std::string& code, bool executable = true, std::uint16_t machine = crafted::kMachineI386) {
  crafted::Image image(1, machine);
  const std::uint32_t at = image.FirstData();
  // The size in the file is rounded up to 0x200 while the exact size is passed beside it: three
  // bytes of code give 3 and 0x200. The rounding also leaves room for the copy of the code below.
  const std::uint32_t size = crafted::Align(static_cast<std::uint32_t>(code.size()), 0x200);
  image.Section(0, 0x1000, static_cast<std::uint32_t>(code.size()), at, size);
  // Offset 36 of a section header is its characteristics: 0x60000020 marks code that can be
  // executed and read, 0xC0000040 initialised data that can be read and written.
  image.Put32(image.SectionsAt() + 36, executable ? 0x60000020u : 0xC0000040u);
  image.Grow(at + size);
  CodeImage out{image.bytes(), {}};
  std::memcpy(&out.bytes[at], code.data(), code.size());
  out.file = pe::ReadPeFile(out.bytes);
  return out;
}

// The default address is the section's first byte, so an expected address in the cases is 0x1000
// plus the offset of the return in the code.
pe::EntryReturn Scan(const CodeImage& image, std::uint32_t rva = 0x1000) {
  return pe::FindEntryReturn(reinterpret_cast<const unsigned char*>(image.bytes.data()), image.bytes.size(),
                             image.file, rva);
}

// Each case runs the scan from 0x1000 over code small enough to follow by hand. Where no return
// can be reached with certainty, the expected answer is not found, rather than a guess at the
// argument size.
TEST(EntryCode, TheScanEndsAtTheFirstReturnOnThePathOrClaimsNothing) {
  // Each "eb 00" jumps by 0 from its own end. The chain has no loop and does lead to a valid ret 4
  // at 0x1082, so what must stop the scan is the number of jumps.
  std::string chain;  // 65 jumps, each to the next
  for (int i = 0; i < 65; ++i) chain += "eb 00 ";
  chain += "c2 04 00";
  struct Case {
    const char* what;
    std::string code;
    bool found;
    std::uint16_t pops;
    std::uint32_t at;  // the return's address
  };
  // In "eb 03 c2 04 00 eb fb" the first jump goes from 0x1002 to 0x1005, and the second from its
  // end 0x1007 back by 5 to the return at 0x1002. In "85 c0 74 03 c2 04 00 c3" the branch would
  // reach the plain ret at 0x1007, but the scan goes straight on and must report the ret 4 at
  // 0x1004.
  const Case cases[] = {
      {"WINAPI: push, mov, pop, ret 4", "55 89 e5 8b 45 08 5d c2 04 00", true, 4, 0x1007},
      {"__cdecl: ret", "8b 44 24 04 c3", true, 0, 0x1004},
      {"two words: ret 8", "31 c0 c2 08 00", true, 8, 0x1002},
      {"repz ret", "31 c0 f3 c3", true, 0, 0x1002},
      {"a conditional branch falls through to the first return", "85 c0 74 03 c2 04 00 c3", true, 4, 0x1004},
      {"a call returns", "e8 00 00 00 00 c2 04 00", true, 4, 0x1005},
      {"a direct jump is followed past a return it skips", "eb 01 c3 c2 04 00", true, 4, 0x1003},
      {"a jump backwards is followed", "eb 03 c2 04 00 eb fb", true, 4, 0x1002},
      {"a jump to itself", "eb fe", false, 0, 0},
      {"a loop back to code already decoded", "90 90 eb fc", false, 0, 0},
      {"an indirect jump", "ff 25 00 20 00 00 c2 04 00", false, 0, 0},
      {"int3 before the return", "cc c2 04 00", false, 0, 0},
      {"an opcode it does not know", "d6 c2 04 00", false, 0, 0},
      {"code running off its section", "90 90 90", false, 0, 0},
      {"a jump out of the image", "e9 00 00 00 70", false, 0, 0},
      {"more jumps than it follows", chain, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pe::EntryReturn found = Scan(WithCode(Bytes(c.code)));
    EXPECT_EQ(found.found, c.found);
    // When nothing is to be found, the pops and address columns are fillers and are not compared.
    if (!c.found) continue;
    EXPECT_EQ(found.pops, c.pops);
    EXPECT_EQ(found.rva, c.at);
  }
  // These use a bare ret 4, the simplest code with an answer, and change one condition at a time:
  // the section's flags, the machine, the address asked for, and last the data pointer.
  EXPECT_FALSE(Scan(WithCode(Bytes("c2 04 00"), false)).found) << "a data section holds no entry point's code";
  EXPECT_FALSE(Scan(WithCode(Bytes("c2 04 00"), true, 0x8664)).found) << "64-bit code is not decoded";
  EXPECT_FALSE(Scan(WithCode(Bytes("c2 04 00")), 0x0800).found) << "an address before every section";
  const CodeImage bytes = WithCode(Bytes("c2 04 00"));
  // The size and the parsed file are valid here, so the null pointer alone has to lead to not
  // found.
  EXPECT_FALSE(pe::FindEntryReturn(nullptr, bytes.bytes.size(), bytes.file, 0x1000).found);
}

// ---- The build's own code -------------------------------------------------------

struct Listed {
  std::uint32_t rva;
  std::size_t length;
};

// The disassembler's listing of a built file: every instruction it decoded,
// by its address in the image; what it could not decode ("(bad)") and the
// bytes it shows as data (".byte", where an instruction would run past a
// symbol) are left out.
std::vector<Listed> Listing(const std::wstring& name, std::uint32_t image_base) {
  // A missing listing is recorded as a failure, yet the function still returns, with an empty
  // list; the caller's check on the number of entries then ends the test.
  std::vector<Listed> listed;
  std::ifstream in(Narrow(ExeDir() + L"\\listings\\" + name + L".txt"));
  EXPECT_TRUE(in.good()) << Narrow(name) << ": no listing";
  // Three groups: the address, the byte pairs each with its trailing space, and the instruction's
  // text. Headings, symbol labels and blank lines do not fit and are skipped.
  const std::regex line(R"(^ *([0-9a-f]+):\t((?:[0-9a-f]{2} )+) *\t(.*)$)");
  std::string text;
  std::smatch m;
  while (std::getline(in, text)) {
    // A carriage return at the end would not be matched by the pattern's dot, and the line would
    // be dropped.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!std::regex_match(text, m, line) || m[3].str().find("(bad)") != std::string::npos ||
        m[3].str().rfind(".byte", 0) == 0) {
      continue;
    }
    const std::uint32_t address = static_cast<std::uint32_t>(std::stoul(m[1].str(), nullptr, 16));
    // Each byte takes three characters, two digits and a space: "89 e5 " has 6, so its length is
    // 2. The listing prints absolute addresses; taking off the image base gives the address
    // LocateRva expects.
    listed.push_back({address - image_base, m[2].str().size() / 3});
  }
  return listed;
}

// The 32-bit value at 0x3C is the offset of the PE header. From there, 24 skips the signature (4)
// and the file header (20), and 28 is the place of ImageBase in a 32-bit optional header. Nothing
// here checks the size, so the bytes must hold complete headers.
std::uint32_t ImageBase(const std::string& bytes) {
  std::uint32_t pe_at = 0;
  std::uint32_t base = 0;
  std::memcpy(&pe_at, bytes.data() + 0x3C, 4);
  std::memcpy(&base, bytes.data() + pe_at + 24 + 28, 4);
  return base;
}

// Every instruction the disassembler lists in the library, velctl's sample
// and the fakes is, for the decoder, either one it does not know or one of
// the same length; and it knows all but a few.
TEST(EntryCode, TheDecoderAgreesWithTheDisassemblerOnTheBuildsCode) {
  const std::vector<std::wstring> files = {L"VELSERVICE.dll", L"samples\\SampleOps.dll", L"fakes\\fake_action.dll",
                                           L"fakes\\fake_action_cdecl.dll", L"fakes\\fake_action_two_words.dll"};
  for (const std::wstring& name : files) {
    SCOPED_TRACE(Narrow(name));
    const std::string bytes = ReadFileBytes(ExeDir() + L"\\" + name).value_or("");
    // Must come before ImageBase, which reads at fixed offsets and needs the headers to be there.
    ASSERT_FALSE(bytes.empty());
    const pe::PeFile file = pe::ReadPeFile(bytes);
    // "samples\\SampleOps.dll" becomes "SampleOps.dll". For a name without a folder, find_last_of
    // gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    std::wstring listing = name.substr(name.find_last_of(L'\\') + 1);
    listing.resize(listing.size() - 4);  // the target's name: without ".dll"
    const std::vector<Listed> listed = Listing(listing, ImageBase(bytes));
    // Guards against an empty or mostly unmatched listing, with which the loop below would pass
    // having compared next to nothing.
    ASSERT_GT(listed.size(), 500u);
    std::size_t known = 0;
    std::size_t wrong = 0;
    for (const Listed& l : listed) {
      std::uint64_t at = 0;
      std::uint64_t end = 0;
      ASSERT_TRUE(pe::LocateRva(file, bytes.size(), l.rva, at, end)) << std::hex << l.rva;
      // The decoder may look at the bytes from at up to end, not just at the length listed, so it
      // has to find the instruction's end by itself.
      const pe::Instruction i =
          pe::DecodeInstruction(reinterpret_cast<const unsigned char*>(bytes.data()) + at, end - at);
      if (!i.known) continue;
      ++known;
      // The count goes up for each mismatch, but only the first ten are described, so one wrong
      // rule does not flood the output.
      if (i.length != l.length && ++wrong <= 10) {
        ADD_FAILURE() << "at 0x" << std::hex << l.rva << ": the decoder takes " << std::dec << i.length
                      << " bytes, the disassembler " << l.length;
      }
    }
    EXPECT_EQ(wrong, 0u);
    // Unknown instructions are skipped above without a failure, so this bound keeps the decoder
    // from passing by declining too much. More than 99 in 100 must be known: of 1000, 991 pass and
    // 990 do not.
    EXPECT_GT(known * 100, listed.size() * 99) << known << " of " << listed.size() << " instructions known";
  }
}

// The library's exports are WINAPI functions whose argument sizes its
// decorated module-definition file gives (crvTest@4): the scan finds the
// first return of each and it takes exactly that many bytes.
TEST(EntryCode, TheLibrarysOwnExportsReturnAsTheirDeclarationsSay) {
  const std::string bytes = ReadFileBytes(ExeDir() + L"\\VELSERVICE.dll").value_or("");
  const pe::PeFile file = pe::ReadPeFile(bytes);
  std::ifstream def(Narrow(ExeDir() + L"\\..\\src\\implib\\VELSERVICE.decorated.def"));
  ASSERT_TRUE(def.good());
  // Matches an indented entry such as "crvTest@4 @1": the name, the bytes of its arguments, then
  // the ordinal, which is not captured. Other lines of the file are passed over.
  const std::regex line(R"(^\s+([A-Za-z_][A-Za-z0-9_]*)@([0-9]+) @[0-9]+.*$)");
  std::string text;
  std::smatch m;
  std::size_t checked = 0;
  while (std::getline(def, text)) {
    if (!std::regex_match(text, m, line)) continue;
    SCOPED_TRACE(m[1].str());
    // Looked up without the "@4", since the library exports the plain name. The null check has to
    // stop the test before e->rva is read.
    const pe::Export* e = pe::FindExport(file, m[1].str());
    ASSERT_NE(e, nullptr);
    const pe::EntryReturn found =
        pe::FindEntryReturn(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), file, e->rva);
    ASSERT_TRUE(found.found);
    // A WINAPI function removes its own arguments, so the operand of its ret must equal the number
    // after the "@".
    EXPECT_EQ(found.pops, std::stoul(m[2].str()));
    ++checked;
  }
  // Lines that do not match are skipped silently, so the exact count shows that none was lost that
  // way. It has to change when an entry is added to or removed from the definition file.
  EXPECT_EQ(checked, 42u);
}

}  // namespace
}  // namespace vel::test
