// How an entry point of a 32-bit x86 library returns, read from its code
// without running it: the calling convention it was built with shows in the
// instruction that returns from it. A WINAPI (stdcall) function of one
// 32-bit argument takes that argument off the stack itself and returns with
// "ret 4" (C2 04 00); a __cdecl one leaves it to its caller and returns with
// "ret" (C3, or "ret 0"); a WINAPI function declared with two arguments
// returns with "ret 8".
//
// Only what the bytes prove is claimed. The scan decodes the instructions
// from the entry's address one after the other, as the processor runs them
// when every conditional branch falls through and every call returns: it
// goes on after a call and after a conditional branch, follows a direct
// jump, and ends at the first return instruction, which is then a return of
// the entry point on that path. It ends without a claim at anything it does
// not know for certain: an opcode outside the plain integer, x87 and SSE
// instructions compilers emit, an address-size prefix, an indirect jump, a
// trap or interrupt (int3, ud2, hlt), a far transfer, a system call, an
// instruction that runs past its section's bytes or leaves code sections, an
// instruction it reached before (a loop), and after a bounded number of
// instructions and jumps. Compilers give every return of one function the
// same argument count, so the first one found tells the convention.
//
// Plain code over bytes (no Windows header); the work is bounded whatever
// the file holds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pe/pe_file.h"

namespace velctl::pe {

// What an instruction does to the flow of the code.
enum class Flow {
  kNext,    // the next instruction runs
  kBranch,  // a conditional branch (jcc, loop, jecxz): the next one, or the target
  kJump,    // a direct unconditional jump: the target
  kCall,    // a call: the next instruction, when the callee returns
  kReturn,  // ret, ret imm16
  kStop,    // the next instruction is not known to run: an indirect jump, int3, ud2, hlt, a far transfer, int, syscall
};

// One instruction, decoded for its length and its flow only.
struct Instruction {
  bool known = false;       // decoded; false for what the decoder does not know, or bytes that end first
  std::size_t length = 0;   // in bytes, prefixes included
  Flow flow = Flow::kNext;
  bool direct = false;      // kBranch, kJump, kCall: the target is displacement after the next instruction
  std::int32_t displacement = 0;
  std::uint16_t pops = 0;   // kReturn: the bytes it takes off the stack besides the return address
};

// Decodes the instruction at code, of which available bytes may be read (at
// most 15 are ever read, the longest an instruction can be).
Instruction DecodeInstruction(const unsigned char* code, std::size_t available);

// The scan's bounds: instructions decoded and direct jumps followed.
constexpr std::uint32_t kMostEntryInstructions = 4096;
constexpr std::uint32_t kMostEntryJumps = 64;

// The return an entry point's code reaches first.
struct EntryReturn {
  bool found = false;       // a return instruction was reached; false: nothing is claimed
  std::uint16_t pops = 0;   // the bytes it takes off the stack besides the return address
  std::uint32_t rva = 0;    // where it is in the image
};

// Scans the code at the image's address rva of file (read from bytes, size
// bytes), as above.
EntryReturn FindEntryReturn(const unsigned char* bytes, std::size_t size, const PeFile& file, std::uint32_t rva);

}  // namespace velctl::pe
