#include "pe/entry_code.h"

#include <unordered_set>

namespace velctl::pe {

namespace {

constexpr std::size_t kLongestInstruction = 15;

// The bytes of one instruction, read only within what is available.
class Reader {
 public:
  Reader(const unsigned char* code, std::size_t available)
      : code_(code), available_(available < kLongestInstruction ? available : kLongestInstruction) {}

  bool Has(std::size_t count) const { return at_ + count <= available_; }
  // The next byte, taken; false when there is none.
  bool Take(unsigned char& byte) {
    if (!Has(1)) return false;
    byte = code_[at_++];
    return true;
  }
  bool Peek(unsigned char& byte) const {
    if (!Has(1)) return false;
    byte = code_[at_];
    return true;
  }
  bool Skip(std::size_t count) {
    if (!Has(count)) return false;
    at_ += count;
    return true;
  }
  std::int32_t Signed8() const { return static_cast<signed char>(code_[at_ - 1]); }
  std::int32_t Signed32() const {
    const unsigned char* p = code_ + at_ - 4;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
  }
  std::uint16_t Unsigned16() const {
    const unsigned char* p = code_ + at_ - 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  }
  std::size_t length() const { return at_; }

 private:
  const unsigned char* code_;
  std::size_t available_;
  std::size_t at_ = 0;
};

// The ModRM byte and what follows it (SIB, displacement), in 32-bit
// addressing. reg receives the ModRM's middle field, register_form whether
// it names a register (mod 3) rather than memory.
bool TakeModRm(Reader& r, unsigned& reg, bool& register_form) {
  unsigned char modrm = 0;
  if (!r.Take(modrm)) return false;
  const unsigned mod = modrm >> 6;
  const unsigned rm = modrm & 7;
  reg = (modrm >> 3) & 7;
  register_form = mod == 3;
  if (mod == 3) return true;
  std::size_t displacement = mod == 1 ? 1 : mod == 2 ? 4 : 0;
  if (rm == 4) {
    unsigned char sib = 0;
    if (!r.Take(sib)) return false;
    if (mod == 0 && (sib & 7) == 5) displacement = 4;
  } else if (mod == 0 && rm == 5) {
    displacement = 4;
  }
  return r.Skip(displacement);
}

bool TakeModRm(Reader& r) {
  unsigned reg = 0;
  bool register_form = false;
  return TakeModRm(r, reg, register_form);
}

Instruction Unknown() { return Instruction{}; }

Instruction Done(const Reader& r, Flow flow = Flow::kNext) {
  Instruction i;
  i.known = true;
  i.length = r.length();
  i.flow = flow;
  return i;
}

Instruction Directed(const Reader& r, Flow flow, std::int32_t displacement) {
  Instruction i = Done(r, flow);
  i.direct = true;
  i.displacement = displacement;
  return i;
}

// The instructions after 0F.
Instruction DecodeTwoByte(Reader& r, bool operand16, bool rep) {
  unsigned char op = 0;
  if (!r.Take(op)) return Unknown();
  const auto modrm = [&r]() { return TakeModRm(r) ? Done(r) : Unknown(); };
  const auto modrm_imm8 = [&r]() { return TakeModRm(r) && r.Skip(1) ? Done(r) : Unknown(); };
  if (op <= 0x03) return modrm();  // group 6, group 7, lar, lsl
  if (op >= 0x10 && op <= 0x23) return modrm();  // SSE moves, prefetches and hints, control and debug registers
  if (op >= 0x28 && op <= 0x2F) return modrm();
  if (op >= 0x40 && op <= 0x6F) return modrm();  // cmovcc, SSE and MMX
  if (op >= 0x70 && op <= 0x73) return modrm_imm8();
  // 0F 78 with 66 or F2 is extrq or insertq with two immediates: not taken.
  if (op == 0x78 && (operand16 || rep)) return Unknown();
  if ((op >= 0x74 && op <= 0x76) || op == 0x78 || op == 0x79 || (op >= 0x7C && op <= 0x7F)) return modrm();
  if (op >= 0x80 && op <= 0x8F) {  // jcc rel32
    if (operand16 || !r.Skip(4)) return Unknown();
    return Directed(r, Flow::kBranch, r.Signed32());
  }
  if (op >= 0x90 && op <= 0x9F) return modrm();  // setcc
  if (op >= 0xC8 && op <= 0xCF) return Done(r);  // bswap
  if (op >= 0xD0 && op <= 0xFE) return modrm();  // SSE and MMX
  switch (op) {
    case 0x06:  // clts
    case 0x08:  // invd
    case 0x09:  // wbinvd
    case 0x0E:  // femms
    case 0x30:  // wrmsr
    case 0x31:  // rdtsc
    case 0x32:  // rdmsr
    case 0x33:  // rdpmc
    case 0x77:  // emms
    case 0xA0:  // push fs
    case 0xA1:  // pop fs
    case 0xA2:  // cpuid
    case 0xA8:  // push gs
    case 0xA9:  // pop gs
      return Done(r);
    case 0x0D:  // prefetch
    case 0xA3:  // bt
    case 0xA5:  // shld cl
    case 0xAB:  // bts
    case 0xAD:  // shrd cl
    case 0xAE:  // group 15: fences, fxsave, ldmxcsr ...
    case 0xAF:  // imul
    case 0xB0:  // cmpxchg
    case 0xB1:
    case 0xB2:  // lss
    case 0xB3:  // btr
    case 0xB4:  // lfs
    case 0xB5:  // lgs
    case 0xB6:  // movzx
    case 0xB7:
    case 0xBB:  // btc
    case 0xBC:  // bsf, tzcnt
    case 0xBD:  // bsr, lzcnt
    case 0xBE:  // movsx
    case 0xBF:
    case 0xC0:  // xadd
    case 0xC1:
    case 0xC3:  // movnti
    case 0xC7:  // group 9: cmpxchg8b, rdrand
      return modrm();
    case 0xB8:  // popcnt with F3 (without it, an instruction of another processor)
      return rep ? modrm() : Unknown();
    case 0xA4:  // shld imm8
    case 0xAC:  // shrd imm8
    case 0xBA:  // group 8: bt, bts, btr, btc imm8
    case 0xC2:  // cmpps ...
    case 0xC4:  // pinsrw
    case 0xC5:  // pextrw
    case 0xC6:  // shufps
      return modrm_imm8();
    case 0x38: {  // the three-byte instructions: 0F 38 op ModRM
      unsigned char third = 0;
      if (!r.Take(third)) return Unknown();
      return modrm();
    }
    case 0x3A: {  // 0F 3A op ModRM imm8
      unsigned char third = 0;
      if (!r.Take(third)) return Unknown();
      return modrm_imm8();
    }
    case 0x05:  // syscall
    case 0x07:  // sysret
    case 0x0B:  // ud2
    case 0x34:  // sysenter
    case 0x35:  // sysexit
      return Done(r, Flow::kStop);
    default:
      break;
  }
  return Unknown();  // 3DNow!, ud0, ud1 and opcodes no processor defines
}

}  // namespace

namespace {

Instruction Decode(const unsigned char* code, std::size_t available, bool& operand16) {
  Reader r(code, available);
  bool rep = false;
  unsigned char op = 0;
  for (;;) {
    if (!r.Take(op)) return Unknown();
    if (op == 0x66) {
      operand16 = true;
    } else if (op == 0xF2 || op == 0xF3) {
      rep = true;
    } else if (op == 0x67) {
      return Unknown();  // 16-bit addressing: no compiler's 32-bit code has it
    } else if (op != 0xF0 && op != 0x26 && op != 0x2E && op != 0x36 && op != 0x3E && op != 0x64 && op != 0x65) {
      break;
    }
  }
  const std::size_t immediate = operand16 ? 2 : 4;  // an operand-sized immediate
  const auto none = [&r]() { return Done(r); };
  const auto modrm = [&r]() { return TakeModRm(r) ? Done(r) : Unknown(); };
  const auto modrm_imm = [&r](std::size_t bytes) { return TakeModRm(r) && r.Skip(bytes) ? Done(r) : Unknown(); };
  const auto imm = [&r](std::size_t bytes) { return r.Skip(bytes) ? Done(r) : Unknown(); };

  if (op < 0x40) {
    if (op == 0x0F) return DecodeTwoByte(r, operand16, rep);
    switch (op & 7) {
      case 0:
      case 1:
      case 2:
      case 3:
        return modrm();  // add, or, adc, sbb, and, sub, xor, cmp
      case 4:
        return imm(1);
      case 5:
        return imm(immediate);
      default:
        return none();  // push and pop of segment registers, daa, das, aaa, aas
    }
  }
  if (op < 0x62) return none();  // inc, dec, push, pop, pusha, popa
  if (op >= 0x70 && op <= 0x7F) return r.Skip(1) ? Directed(r, Flow::kBranch, r.Signed8()) : Unknown();
  if (op >= 0x84 && op <= 0x8C) return modrm();  // test, xchg, mov
  if (op >= 0x90 && op <= 0x99) return none();   // xchg, cwde, cdq
  if (op >= 0xB0 && op <= 0xB7) return imm(1);
  if (op >= 0xB8 && op <= 0xBF) return imm(immediate);
  if (op >= 0xD8 && op <= 0xDF) return modrm();  // x87
  switch (op) {
    case 0x62: {  // bound (with a register operand, the EVEX form)
      unsigned char next = 0;
      if (!r.Peek(next) || (next >> 6) == 3) return Unknown();
      return modrm();
    }
    case 0x63:  // arpl
    case 0x8E:  // mov to a segment register
    case 0xD0:  // shifts by 1 and by cl
    case 0xD1:
    case 0xD2:
    case 0xD3:
      return modrm();
    case 0x8D: {  // lea: a memory operand only
      unsigned reg = 0;
      bool register_form = false;
      return TakeModRm(r, reg, register_form) && !register_form ? Done(r) : Unknown();
    }
    case 0x8F: {  // pop r/m (the other forms belong to another encoding)
      unsigned reg = 0;
      bool register_form = false;
      return TakeModRm(r, reg, register_form) && reg == 0 ? Done(r) : Unknown();
    }
    case 0x68:
      return imm(immediate);
    case 0x69:
      return modrm_imm(immediate);
    case 0x6A:
      return imm(1);
    case 0x6B:
      return modrm_imm(1);
    case 0x6C:  // ins, outs
    case 0x6D:
    case 0x6E:
    case 0x6F:
    case 0x9B:  // wait
    case 0x9C:  // pushf, popf, sahf, lahf
    case 0x9D:
    case 0x9E:
    case 0x9F:
    case 0xA4:  // movs, cmps
    case 0xA5:
    case 0xA6:
    case 0xA7:
    case 0xAA:  // stos, lods, scas
    case 0xAB:
    case 0xAC:
    case 0xAD:
    case 0xAE:
    case 0xAF:
    case 0xC9:  // leave
    case 0xD7:  // xlat
    case 0xEC:  // in, out by dx
    case 0xED:
    case 0xEE:
    case 0xEF:
    case 0xF5:  // cmc, clc, stc, cli, sti, cld, std
    case 0xF8:
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFD:
      return none();
    case 0x80:
    case 0x82:
    case 0x83:
    case 0xC0:
    case 0xC1:
      return modrm_imm(1);
    case 0x81:
      return modrm_imm(immediate);
    case 0xA0:  // mov with an absolute address
    case 0xA1:
    case 0xA2:
    case 0xA3:
      return imm(4);
    case 0xA8:
    case 0xD4:  // aam, aad
    case 0xD5:
    case 0xE4:  // in, out imm8
    case 0xE5:
    case 0xE6:
    case 0xE7:
      return imm(1);
    case 0xA9:
      return imm(immediate);
    case 0xC2: {  // ret imm16
      if (!r.Skip(2)) return Unknown();
      Instruction i = Done(r, Flow::kReturn);
      i.pops = r.Unsigned16();
      return i;
    }
    case 0xC3:
      return Done(r, Flow::kReturn);
    case 0xC4:  // les, lds (with a register operand, the VEX forms)
    case 0xC5: {
      unsigned char next = 0;
      if (!r.Peek(next) || (next >> 6) == 3) return Unknown();
      return modrm();
    }
    case 0xC6: {  // mov r/m8, imm8
      unsigned reg = 0;
      bool register_form = false;
      return TakeModRm(r, reg, register_form) && reg == 0 && r.Skip(1) ? Done(r) : Unknown();
    }
    case 0xC7: {  // mov r/m32, imm32
      unsigned reg = 0;
      bool register_form = false;
      return TakeModRm(r, reg, register_form) && reg == 0 && r.Skip(immediate) ? Done(r) : Unknown();
    }
    case 0xC8:  // enter imm16, imm8
      return imm(3);
    case 0xE0:  // loopne, loope, loop, jecxz
    case 0xE1:
    case 0xE2:
    case 0xE3:
      return r.Skip(1) ? Directed(r, Flow::kBranch, r.Signed8()) : Unknown();
    case 0xE8:  // call rel32
      if (operand16 || !r.Skip(4)) return Unknown();
      return Directed(r, Flow::kCall, r.Signed32());
    case 0xE9:  // jmp rel32
      if (operand16 || !r.Skip(4)) return Unknown();
      return Directed(r, Flow::kJump, r.Signed32());
    case 0xEB:  // jmp rel8
      return r.Skip(1) ? Directed(r, Flow::kJump, r.Signed8()) : Unknown();
    case 0xF6:  // group 3: test imm8, not, neg, mul, imul, div, idiv
    case 0xF7: {
      unsigned reg = 0;
      bool register_form = false;
      if (!TakeModRm(r, reg, register_form)) return Unknown();
      if (reg <= 1 && !r.Skip(op == 0xF6 ? 1 : immediate)) return Unknown();
      return Done(r);
    }
    case 0xFE: {  // inc, dec r/m8
      unsigned reg = 0;
      bool register_form = false;
      return TakeModRm(r, reg, register_form) && reg <= 1 ? Done(r) : Unknown();
    }
    case 0xFF: {  // inc, dec, call, call far, jmp, jmp far, push
      unsigned reg = 0;
      bool register_form = false;
      if (!TakeModRm(r, reg, register_form) || reg == 7) return Unknown();
      if (reg == 2) return Done(r, Flow::kCall);
      if (reg >= 3 && reg <= 5) return Done(r, Flow::kStop);
      return Done(r);
    }
    case 0x9A:  // call far, jmp far ptr16:32
    case 0xEA:
      return r.Skip(6) ? Done(r, Flow::kStop) : Unknown();
    case 0xCA:  // ret far imm16
      return r.Skip(2) ? Done(r, Flow::kStop) : Unknown();
    case 0xCD:  // int imm8
      return r.Skip(1) ? Done(r, Flow::kStop) : Unknown();
    case 0xCB:  // ret far, int3, into, iret, int1, hlt
    case 0xCC:
    case 0xCE:
    case 0xCF:
    case 0xF1:
    case 0xF4:
      return Done(r, Flow::kStop);
    default:
      break;
  }
  return Unknown();  // salc and what no processor of this mode defines
}

}  // namespace

Instruction DecodeInstruction(const unsigned char* code, std::size_t available) {
  if (code == nullptr) return Unknown();
  bool operand16 = false;
  const Instruction i = Decode(code, available, operand16);
  // With the operand-size prefix a branch or return takes a 16-bit address:
  // no compiler's 32-bit code has one.
  if (operand16 && i.known && i.flow != Flow::kNext) return Unknown();
  return i;
}

EntryReturn FindEntryReturn(const unsigned char* bytes, std::size_t size, const PeFile& file, std::uint32_t rva) {
  EntryReturn none;
  if (bytes == nullptr || file.layout != Layout::kPe32 || file.machine != kMachineI386) return none;
  std::unordered_set<std::uint32_t> seen;
  std::uint64_t at_rva = rva;
  std::uint32_t jumps = 0;
  for (std::uint32_t count = 0; count < kMostEntryInstructions; ++count) {
    std::uint64_t at = 0;
    std::uint64_t end = 0;
    const Section* section = nullptr;
    if (at_rva > 0xFFFFFFFFu || !LocateRva(file, size, at_rva, at, end, &section)) return none;
    if ((section->characteristics & (kSectionCode | kSectionExecute)) == 0) return none;
    if (!seen.insert(static_cast<std::uint32_t>(at_rva)).second) return none;
    const Instruction i = DecodeInstruction(bytes + at, static_cast<std::size_t>(end - at));
    if (!i.known || i.flow == Flow::kStop) return none;
    const std::uint64_t next = at_rva + i.length;
    switch (i.flow) {
      case Flow::kReturn:
        return EntryReturn{true, i.pops, static_cast<std::uint32_t>(at_rva)};
      case Flow::kJump: {
        if (++jumps > kMostEntryJumps) return none;
        const std::int64_t target = static_cast<std::int64_t>(next) + i.displacement;
        if (target < 0) return none;
        at_rva = static_cast<std::uint64_t>(target);
        break;
      }
      default:
        at_rva = next;
        break;
    }
  }
  return none;
}

}  // namespace velctl::pe
