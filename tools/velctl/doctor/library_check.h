// One library's whole judgement (velctl check-library): the doctor's verdict
// of its file for the part it plays (doctor/library_file.h), the calling
// convention of its entry points as their code shows it, and whether the
// product would load it from where it stands: for a press, for a state, by
// the initialisation walk, as KeyPush.dll. Plain code over the facts; the
// rules are the library's own (host/install_path.h, actions/action_rules.h)
// and the doctor's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "doctor/library_file.h"

namespace velctl::doctor {

// ---- The calling convention ---------------------------------------------------

// What an entry point's code shows about its convention. Every entry point
// takes one 32-bit argument, so a WINAPI one takes 4 bytes off the stack.
enum class Convention {
  kUnknown,    // the scan claims nothing (pe/entry_code.h)
  kWinapi,     // its first return takes its argument off the stack: ret 4
  kMismatch,   // its first return takes another number of bytes: ret (a __cdecl function), ret 8 ...
};

struct ConventionVerdict {
  std::string entry;  // the entry point's name
  Convention convention = Convention::kUnknown;
  std::uint16_t pops = 0;  // what its first return takes off the stack, when known
  // kMismatch: what is wrong, to follow the entry point's name ("does not use
  // the WINAPI calling convention: ..."), and how to mend it; empty otherwise.
  std::wstring what;
  std::wstring mend;
};

// The return instruction that takes pops bytes off the stack, as the words
// name it: "ret", "ret 8".
std::wstring ReturnText(std::uint16_t pops);

// The verdict of an entry point the file exports from its own code; kUnknown
// for one it does not, or whose code the scan could not follow.
ConventionVerdict JudgeConvention(const LibraryFile& file, const std::string& entry);

// Those of the entry points whose code shows a mismatch, in their order:
// the doctor asks it of the entry points the product calls of each library
// it checks (a press crvDoAction, a state crvGetActionState, the
// initialisation walk crvInitAction, a key push crvDoActionEx).
std::vector<ConventionVerdict> ConventionMismatches(const LibraryFile& file, const std::vector<std::string>& entries);

// velctl judges the convention from the entry point's code, not from the
// error log, although the library measures the stack pointer of every call
// and logs a mismatch: the log is written only while the machine's logging
// switch is on and its folder is trusted, so a press would name the fault on
// some machines and not on others; the log is shared by every program of the
// machine, so an entry read back could be another program's; and
// check-library and the doctor call nothing. The code is there for every
// call and every check, and the scan claims only what it decodes for
// certain (pe/entry_code.h): it says nothing rather than guess, and never
// calls a WINAPI entry point anything else.

// ---- Where the product loads it from --------------------------------------------

// How one way of the product's loading reaches the file where it stands.
enum class Reach {
  kLoads,        // it loads this file from here
  kNotFromHere,  // it could load a library of this kind, but not from here
  kNever,        // this way never loads this library (another name, no such entry point)
};

struct Placement {
  const char* way = "";  // "press", "state", "initWalk", "keyPush"
  Reach reach = Reach::kNever;
  std::wstring name;  // kLoads: the name a record holds, or the bare name looked for
  std::wstring text;  // in words, after the way's name
};

// Where the file stands, and what the product's loading looks at.
struct Standing {
  std::wstring path;            // the file's full path (long form)
  std::wstring install_folder;  // as the library reads it (long form); may be empty or unusable
  std::wstring system_folder;
  bool exports_state = false;  // it exports crvGetActionState
  bool key_push = false;       // it is judged as the key-push library
};

// The four ways, in that order: a press (install folder + "\" + a record's
// name), a state (a record's name as it stands), the initialisation walk and
// crvExecActionEx (bare names, beside the calling program, which lives in
// the install folder, then in the system folder).
std::vector<Placement> PlaceLibrary(const Standing& standing);

// ---- The whole judgement -----------------------------------------------------------

struct LibraryCheck {
  Role role = Role::kActionLibrary;  // kActionLibrary, kState (asked for) or kKeyPush
  FileVerdict verdict;               // the file for its role
  // When the verdict is the first problem of the libraries it needs: each
  // further problem of them, in the same words, with its chain.
  std::vector<FileVerdict> more;
  // When the role is kActionLibrary and the file exports crvGetActionState:
  // the file for a state as well (its crvGetActionState forwarded away ...).
  FileVerdict state;
  std::vector<ConventionVerdict> conventions;  // the role's entry points, and crvGetActionState when exported
  std::vector<Placement> placements;

  // Usable for its role: no fault of the file, of a state it exports, or of
  // the convention of an entry point.
  bool usable() const;
};

LibraryCheck CheckLibrary(const LibraryFile& file, Role role, const Standing& standing);

}  // namespace velctl::doctor
