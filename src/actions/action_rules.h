// The rules of action execution, as plain functions over data (no Windows
// header): which IDs take the media-button path, which IDs have a fixed
// library, when an alias is followed, which library names may be loaded and
// how, what a state loads for a record's name, and which file the loader
// opens for a name. Where a record's library is looked for in the install
// folder is the install folder's rule (host/install_path.h).
// Templates over the character type, so that they serve UTF-16 texts on
// Windows (wchar_t) and natively (char16_t) alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/path_text.h"
#include "common/status.h"
#include "common/text.h"
#include "host/install_path.h"

namespace vel::actions {

// ---- Button events -----------------------------------------------------------

// The six media-button actions go straight to the bezel library, without a
// database read. 8423 is not one of them.
inline constexpr std::uint32_t kMediaButtonActions[] = {8420, 8421, 8422, 8424, 8513, 8514};

constexpr bool IsMediaButtonAction(std::uint32_t id) {
  for (std::uint32_t media : kMediaButtonActions) {
    if (media == id) return true;
  }
  return false;
}

// The press code is the low 16 bits of the flag word. Codes 1 and 3 make an
// action use its own record; any other code follows the record's alias.
constexpr std::uint32_t PressCode(std::uint32_t flags) { return flags & 0xFFFFu; }
constexpr bool PressFollowsAlias(std::uint32_t flags) { return PressCode(flags) != 1 && PressCode(flags) != 3; }

// The flag word of the alias's record read: exactly 22, no other bit.
constexpr std::uint32_t kAliasShiftFlags = 22;

// A record as the dispatcher hands it out: cleared, with the action ID and
// the flag word (Record is PadRegButtonData or its Ex form).
template <typename Record>
void ClearRecord(Record& record, std::uint32_t id, std::uint32_t flags) {
  std::memset(&record, 0, sizeof record);
  record.padData.padButton.ulButtonOrdinal = id;
  record.padData.padButton.ulShiftFlags = flags;
}

// What the read of a press gave: the status of the last record read, and
// whose record it is.
struct PressRead {
  std::int32_t status = 0;
  bool alias_followed = false;
  std::uint32_t record_id = 0;
};

// The read-and-alias sequence of a press that is not a media-button action:
// the record cleared with the ID and the whole flag word and read; when the
// press follows aliases and the record names one, cleared again with the
// alias's ID and flag word 22 and read again. One level only: the alias's
// own alias is not looked at. read(record) reads a record (the Local
// database, scheme "Default") and returns its status. crvExecAction and
// velctl press both run it.
template <typename Record, typename Read>
PressRead ReadPressRecord(std::uint32_t id, std::uint32_t flags, Record& record, Read&& read) {
  ClearRecord(record, id, flags);
  PressRead result{static_cast<std::int32_t>(read(record)), false, id};
  const std::uint32_t alias = record.padData.dwAlias;
  if (PressFollowsAlias(flags) && alias != 0) {
    ClearRecord(record, alias, kAliasShiftFlags);
    result = PressRead{static_cast<std::int32_t>(read(record)), true, alias};
  }
  return result;
}

// A press made from inside an action library (its crvDoAction calling
// crvExecAction again, on the same thread) nests. At most this many presses
// are active on one thread at once; the next one is refused before anything
// is read or loaded, so that actions pressing each other in a circle end
// with an answer instead of the thread's stack.
constexpr std::uint32_t kMaxNestedPresses = 16;
// The answer of a refused press: HRESULT_FROM_WIN32(ERROR_STACK_OVERFLOW).
constexpr std::int32_t kPressNestedTooDeep = static_cast<std::int32_t>(0x800703E9u);

// Whether a press may start while active presses are already running on its thread.
constexpr bool PressMayNest(std::uint32_t active) { return active < kMaxNestedPresses; }

// The action IDs kept for other makers' action libraries, 0x40000000 to
// 0x4FFFFFFF (1073741824 to 1342177279): no action of the product (its
// initialisation table, default quick menus, media buttons, fixed libraries'
// actions, sample database) lies there, and the firmware's 16-bit key codes
// cannot reach it.
constexpr std::uint32_t kThirdPartyFirstId = 0x40000000u;
constexpr std::uint32_t kThirdPartyLastId = 0x4FFFFFFFu;

// The libraries named by the dispatcher itself, not by a record.
enum class FixedLibrary { kNone, kHotOps, kRimOps };

// The actions that always run one library, whatever their record names (or
// when there is no record at all).
inline constexpr std::uint32_t kHotOpsActions[] = {1000, 1001, 1002};
inline constexpr std::uint32_t kRimOpsActions[] = {8550, 8596, 8617};

// Which library, if any, an action always runs. Decided by the requested ID,
// also when an alias was followed.
constexpr FixedLibrary LibraryOverrideFor(std::uint32_t id) {
  for (std::uint32_t fixed : kHotOpsActions) {
    if (fixed == id) return FixedLibrary::kHotOps;
  }
  for (std::uint32_t fixed : kRimOpsActions) {
    if (fixed == id) return FixedLibrary::kRimOps;
  }
  return FixedLibrary::kNone;
}

// The file names, as ASCII so that they serve texts of any character width.
constexpr const char* FixedLibraryName(FixedLibrary library) {
  return library == FixedLibrary::kHotOps ? "HotOps.dll" : library == FixedLibrary::kRimOps ? "RimOps.dll" : "";
}
// The library of the media-button path, in the install folder.
inline constexpr char kMediaButtonLibrary[] = "RimOps.dll";
// The key-push library, loaded by bare name (not from the install folder).
inline constexpr char kKeyPushLibrary[] = "KeyPush.dll";

// ---- Library names -------------------------------------------------------------

// How a library name handed to the loader is taken.
enum class LibraryName {
  kBare,      // a file name without folder: looked for by the safe search
  kFullPath,  // a drive with its root ("C:\..."), a UNC share or a device path ("\\...", "\??\..."): loaded from there
  kRefused,   // anything else ("sub\x.dll", "..\x.dll", "\x.dll", "C:x.dll", "", "..."): never loaded
};

template <typename Ch>
constexpr LibraryName ClassifyLibraryName(const Ch* name) {
  if (name == nullptr || name[0] == Ch(0)) return LibraryName::kRefused;
  if (path::IsSeparator(name[0])) {
    const bool nt_form = name[1] == Ch('?') && name[2] == Ch('?') && path::IsSeparator(name[3]);
    return path::IsSeparator(name[1]) || nt_form ? LibraryName::kFullPath : LibraryName::kRefused;
  }
  if (path::IsDriveRooted(name)) return LibraryName::kFullPath;
  const Ch* end = name;
  for (; *end != Ch(0); ++end) {
    if (path::IsSeparator(*end) || *end == Ch(':')) return LibraryName::kRefused;
  }
  if (path::IsDotsOnly(name) || path::IsParentSegment(name, end)) return LibraryName::kRefused;
  return LibraryName::kBare;
}

// The library a record names for velGetActionState, as the name is stored
// (no install folder is put in front of it).
enum class StateLibrary {
  kBare,             // a bare file name: loaded by the safe search
  kInside,           // a full path inside the install folder: loaded in its normalised form
  kOutside,          // a full path that leaves the install folder: nothing is loaded
  kNoInstallFolder,  // a full path, and no usable install folder is recorded: nothing is loaded
  kRefused,          // neither a bare name nor a usable full path: nothing is loaded
};

// Decides what velGetActionState loads for the record's name, into out
// (size characters; empty unless something is loaded): a bare name as it
// is; a full path only when it lies inside the install folder, by the one
// rule that also judges a press's path (host::ConfineToFolder). The library
// hands in the long forms of folder and name when they hold short (8.3)
// forms that the system can expand (host::LongFormOf).
template <typename Ch>
StateLibrary StateLibraryPath(const Ch* folder, const Ch* name, Ch* out, std::size_t size) {
  if (out == nullptr || size == 0) return StateLibrary::kRefused;
  out[0] = Ch(0);
  switch (ClassifyLibraryName(name)) {
    case LibraryName::kBare:
      return text::Copy(out, size, name) == kOk ? StateLibrary::kBare : (out[0] = Ch(0), StateLibrary::kRefused);
    case LibraryName::kRefused:
      return StateLibrary::kRefused;
    case LibraryName::kFullPath:
      break;
  }
  switch (host::ConfineToFolder(folder, name, out, size)) {
    case host::Confined::kInside:
      return StateLibrary::kInside;
    case host::Confined::kOutside:
      return StateLibrary::kOutside;
    case host::Confined::kNoInstallFolder:
      return StateLibrary::kNoInstallFolder;
    case host::Confined::kNotFullPath:
    case host::Confined::kMalformed:
    case host::Confined::kTooLong:
      break;
  }
  return StateLibrary::kRefused;
}

// ---- The file a name opens -------------------------------------------------------

// What the system's loader makes of a library name before it looks for the
// file: a name whose file part (after the last "\" or "/") holds no "." has
// ".dll" appended ("MinimalOps" opens MinimalOps.dll, "C:\Vel\Ops" opens
// C:\Vel\Ops.dll); a name that ends in "." opens the file without its
// trailing dots, a file with no extension ("Ops." opens Ops); any other name
// opens itself. The library hands names to the loader as they are, so this
// is which file a press or a walk of the table loads.
struct LoadedFile {
  std::size_t kept;   // how many characters of the name the file's name keeps
  bool dll_appended;  // ".dll" follows them
};

template <typename Ch>
constexpr LoadedFile LoadedFileOf(const Ch* name) {
  if (name == nullptr) return LoadedFile{0, false};
  std::size_t length = 0;
  bool dot_in_file_part = false;
  for (; name[length] != Ch(0); ++length) {
    if (path::IsSeparator(name[length])) dot_in_file_part = false;
    if (name[length] == Ch('.')) dot_in_file_part = true;
  }
  if (!dot_in_file_part) return LoadedFile{length, true};
  std::size_t kept = length;
  while (kept > 0 && name[kept - 1] == Ch('.')) --kept;
  return LoadedFile{kept, false};
}

// ---- Loading -------------------------------------------------------------------

// How the loader looks for a library. With the system's safe search flags:
// a bare name in the calling program's folder and then the system folders
// (never the current directory or PATH); a full path from that path, its
// dependencies from its own folder, the program's folder and the system
// folders. Where the system does not know those flags (as the system itself
// tells, once), the library itself is found in the same order by hand: a
// bare name is tried by full path in the program's folder and then in the
// system folder; a full path is loaded from that path. Its dependencies then
// follow LOAD_WITH_ALTERED_SEARCH_PATH: its own folder, the system and
// Windows folders, then the current directory and PATH (see
// actions/dll_action.h). One plan per system: a failure under one is never
// retried under the other.
enum class LoadStep {
  kSearchDefaultDirs,           // the name, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
  kSearchOwnFolderAndDefaults,  // the path, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | ..._DEFAULT_DIRS
  kProgramFolder,               // program's folder + "\" + name, LOAD_WITH_ALTERED_SEARCH_PATH
  kSystemFolder,                // system folder + "\" + name, LOAD_WITH_ALTERED_SEARCH_PATH
  kAlteredSearchPath,           // the path, LOAD_WITH_ALTERED_SEARCH_PATH
};

struct LoadPlan {
  LoadStep steps[2];
  std::size_t count;  // 0: nothing is loaded
};

constexpr LoadPlan SafeLoadPlan(LibraryName name, bool search_flags_known) {
  switch (name) {
    case LibraryName::kBare:
      return search_flags_known ? LoadPlan{{LoadStep::kSearchDefaultDirs, LoadStep::kSearchDefaultDirs}, 1}
                                : LoadPlan{{LoadStep::kProgramFolder, LoadStep::kSystemFolder}, 2};
    case LibraryName::kFullPath:
      return search_flags_known
                 ? LoadPlan{{LoadStep::kSearchOwnFolderAndDefaults, LoadStep::kSearchOwnFolderAndDefaults}, 1}
                 : LoadPlan{{LoadStep::kAlteredSearchPath, LoadStep::kAlteredSearchPath}, 1};
    case LibraryName::kRefused:
      break;
  }
  return LoadPlan{{LoadStep::kSearchDefaultDirs, LoadStep::kSearchDefaultDirs}, 0};
}

// The folder part of a program's full path: everything before its last
// separator, into out (size characters). False when there is none or it does
// not fit.
template <typename Ch>
bool FolderOf(const Ch* program, Ch* out, std::size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = Ch(0);
  std::size_t last = 0;
  bool found = false;
  for (std::size_t i = 0; program[i] != Ch(0); ++i) {
    if (path::IsSeparator(program[i])) {
      last = i;
      found = true;
    }
  }
  if (!found || last + 1 > size) return false;
  for (std::size_t i = 0; i < last; ++i) out[i] = program[i];
  out[last] = Ch(0);
  return true;
}

} // namespace vel::actions
