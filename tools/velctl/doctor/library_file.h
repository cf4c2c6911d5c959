// The doctor's judgement of a library file: what is wrong with it for the
// part it plays, read from its bytes without loading it, with the libraries
// it needs as the loader will find them (doctor/import_tree.h). The same
// judgement serves the doctor's checks, velctl press and velctl state
// (through doctor/examine.h) and the doctor's own look at VELSERVICE.dll.
#pragma once
#include <string>
#include <vector>

#include "doctor/import_tree.h"
#include "pe/entry_code.h"
#include "pe/pe_file.h"

namespace velctl::doctor {

// How one of the entry points a file exports from its own code returns, as
// its code shows (pe/entry_code.h).
struct EntryCode {
  std::string name;
  pe::EntryReturn first_return;
};

// A library file as found on disk, read but not loaded.
struct LibraryFile {
  std::wstring path;      // where it was looked for (where it was found, for a search)
  bool exists = false;    // a file is there
  bool folder = false;    // a folder of that name is there instead
  bool readable = false;  // its bytes could be read
  pe::PeFile pe;
  // The libraries it needs, walked as the loader will load it, and where
  // its entry points lead (kEntryPoints looked up); filled by whoever looked
  // (not walked when the file itself cannot be used).
  ImportTree tree;
  // Its entry points of kEntryPoints exported from its own code, in that
  // order, with how each returns (read with its bytes: ScanEntryCode).
  std::vector<EntryCode> entry_code;
};

// The entry points of the plug-in contract, by the names the product looks
// them up by.
inline constexpr char kDoAction[] = "crvDoAction";
inline constexpr char kInitAction[] = "crvInitAction";
inline constexpr char kGetActionState[] = "crvGetActionState";
inline constexpr char kDoActionEx[] = "crvDoActionEx";

// All four: the lookups every library's tree records.
extern const std::vector<std::string> kEntryPoints;

// What the library needs of a file:
// - an action library exports crvDoAction and crvInitAction;
// - for a state (velGetActionState) it exports crvGetActionState as well;
// - KeyPush.dll exports crvDoActionEx;
// - VELSERVICE.dll itself exports what velctl calls (the caller checks the
//   names; here only that it is a 32-bit DLL that can be loaded).
enum class Role { kActionLibrary, kState, kKeyPush, kProductLibrary };

// The entry points the role needs, in the order the words name them.
std::vector<std::string> RoleEntryPoints(Role role);

enum class FileFault {
  kNone,
  kFolder,            // a folder where the file belongs
  kMissing,           // no file
  kUnreadable,        // its bytes cannot be read
  kNotPe,             // no PE image in it
  kOtherProcessor,    // a 64-bit image, or one for another processor
  kProgram,           // a program, not a DLL
  kCut,               // cut short: its sections run past its end
  kSectionsOverlap,   // two of its sections claim the same addresses
  kExportsDamaged,    // its export table cannot be read
  kImportsDamaged,    // its import table cannot be read
  kMissingImport,     // a library it needs (directly or through others) is found nowhere, or named by a path
  kImportUnusable,    // a library it needs is found, but the loader cannot use that file (a 64-bit one ...)
  kImportLacks,       // a library it needs lacks a function or ordinal imported from it (error 127)
  kDecorated,         // it exports an entry point only under a decorated name
  kLacksEntryPoints,  // it does not export what the role needs
  kForwardedAway,     // an entry point is forwarded to a library that is missing or lacks the function
};

struct FileVerdict {
  FileFault fault = FileFault::kNone;
  // What is wrong, to follow the file's name or path: "is missing", "is a
  // 64-bit library ...", "does not export crvInitAction ..."; empty when the
  // file can be used.
  std::wstring what;
  // How to mend it, naming the file; empty when it can be used, and when it
  // is missing (where it belongs depends on who loads it).
  std::wstring mend;
  bool usable() const { return fault == FileFault::kNone; }
};

FileVerdict JudgeLibraryFile(const LibraryFile& file, Role role);

// The problem of the file's tree at index (file.tree.problems), in the
// words JudgeLibraryFile gives the first one, without the count of more.
FileVerdict JudgeTreeProblem(const LibraryFile& file, std::size_t index);

// How the entry points of kEntryPoints that the file (read from bytes, size
// bytes) exports from its own code return.
std::vector<EntryCode> ScanEntryCode(const unsigned char* bytes, std::size_t size, const pe::PeFile& file);

// The file alone, before its imports and exports: folder, missing,
// unreadable, no PE image, another processor, (when a DLL is needed) a
// program, cut short, overlapping sections, damaged tables. The judgement
// of every library in a tree.
FileVerdict JudgeFileAlone(const LibraryFile& file, bool needs_dll);

// The file the system's loader opens for a library name: ".dll" appended to
// a name without an extension, trailing dots dropped (the library's rule,
// vel::actions::LoadedFileOf): "C:\Vel\MinimalOps" opens C:\Vel\MinimalOps.dll.
std::wstring LoaderFile(const std::wstring& name);

// The processor a PE machine number names, for the words: "x64", "ARM64",
// "machine 0x01C4".
std::wstring MachineName(std::uint16_t machine);

}  // namespace velctl::doctor
