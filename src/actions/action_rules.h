// The rules of action execution, as plain functions over data (no Windows
// header): which IDs take the media-button path, which IDs have a fixed
// library, when an alias is followed, which library names may be loaded and
// how, which file the loader opens for a name, and where the library of a
// record is looked for in the install folder.
// Templates over the character type, so that they serve UTF-16 texts on
// Windows (wchar_t) and natively (char16_t) alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/status.h"
#include "common/text.h"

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

// The libraries named by the dispatcher itself, not by a record.
enum class FixedLibrary { kNone, kHotOps, kRimOps };

// Some actions always run one library, whatever their record names (or when
// there is no record at all). Decided by the requested ID, also when an alias
// was followed.
constexpr FixedLibrary LibraryOverrideFor(std::uint32_t id) {
  switch (id) {
    case 1000:
    case 1001:
    case 1002:
      return FixedLibrary::kHotOps;
    case 8550:
    case 8596:
    case 8617:
      return FixedLibrary::kRimOps;
    default:
      return FixedLibrary::kNone;
  }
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

namespace detail {
template <typename Ch>
constexpr bool IsSeparator(Ch c) {
  return c == Ch('\\') || c == Ch('/');
}
template <typename Ch>
constexpr bool IsAsciiLetter(Ch c) {
  return (c >= Ch('A') && c <= Ch('Z')) || (c >= Ch('a') && c <= Ch('z'));
}
// A drive with its root: "C:\" or "C:/".
template <typename Ch>
constexpr bool IsDriveRooted(const Ch* path) {
  return IsAsciiLetter(path[0]) && path[1] == Ch(':') && IsSeparator(path[2]);
}
// A segment the system's path rules read as "..": two dots, and after them
// nothing but dots and spaces, which those rules drop at a segment's end.
template <typename Ch>
constexpr bool IsParentSegment(const Ch* begin, const Ch* end) {
  if (end - begin < 2 || begin[0] != Ch('.') || begin[1] != Ch('.')) return false;
  for (const Ch* p = begin + 2; p != end; ++p) {
    if (*p != Ch('.') && *p != Ch(' ')) return false;
  }
  return true;
}
// A name made of dots only: ".", "..", "..." name no file.
template <typename Ch>
constexpr bool IsDotsOnly(const Ch* name) {
  if (name[0] == Ch(0)) return false;
  for (; *name != Ch(0); ++name) {
    if (*name != Ch('.')) return false;
  }
  return true;
}
template <typename Ch>
constexpr bool HasParentSegment(const Ch* text) {
  const Ch* segment = text;
  for (const Ch* p = text;; ++p) {
    if (*p == Ch(0) || IsSeparator(*p)) {
      if (IsParentSegment(segment, p)) return true;
      if (*p == Ch(0)) return false;
      segment = p + 1;
    }
  }
}
} // namespace detail

// How a library name handed to the loader is taken.
enum class LibraryName {
  kBare,      // a file name without folder: looked for by the safe search
  kFullPath,  // a drive with its root ("C:\..."), a UNC share or a device path ("\\..."): loaded from there
  kRefused,   // anything else ("sub\x.dll", "..\x.dll", "\x.dll", "C:x.dll", "", "..."): never loaded
};

template <typename Ch>
constexpr LibraryName ClassifyLibraryName(const Ch* name) {
  if (name == nullptr || name[0] == Ch(0)) return LibraryName::kRefused;
  if (detail::IsSeparator(name[0])) {
    return detail::IsSeparator(name[1]) ? LibraryName::kFullPath : LibraryName::kRefused;
  }
  if (detail::IsDriveRooted(name)) return LibraryName::kFullPath;
  const Ch* end = name;
  for (; *end != Ch(0); ++end) {
    if (detail::IsSeparator(*end) || *end == Ch(':')) return LibraryName::kRefused;
  }
  if (detail::IsDotsOnly(name) || detail::IsParentSegment(name, end)) return LibraryName::kRefused;
  return LibraryName::kBare;
}

// The install folder is usable only when it is absolute: a drive with its
// root ("C:\Vel") or a UNC share ("\\server\share..."). An empty folder, a
// relative one and one rooted on the current drive only ("\Vel") are none:
// a library must never be looked for relative to the current directory or
// the current drive's root.
template <typename Ch>
constexpr bool IsUsableInstallFolder(const Ch* folder) {
  if (folder == nullptr) return false;
  if (detail::IsDriveRooted(folder)) return true;
  if (!detail::IsSeparator(folder[0]) || !detail::IsSeparator(folder[1])) return false;
  // "\\" server "\" share: both parts present.
  const Ch* p = folder + 2;
  const Ch* server = p;
  while (*p != Ch(0) && !detail::IsSeparator(*p)) ++p;
  if (p == server || *p == Ch(0)) return false;
  ++p;
  return *p != Ch(0) && !detail::IsSeparator(*p);
}

// A library name from an action record stays inside the install folder: it
// is relative and climbs no level. Refused, with "\" and "/" both taken as
// separators: a leading separator (rooted, UNC and device paths), a drive or
// anything else with a colon as its second character ("C:x.dll"; the system
// takes any such name as drive-relative), and any ".." segment. A subfolder
// ("sub\x.dll") is allowed.
template <typename Ch>
constexpr bool IsNameInsideInstallFolder(const Ch* name) {
  if (name == nullptr || name[0] == Ch(0)) return false;
  if (detail::IsSeparator(name[0])) return false;
  if (name[1] == Ch(':')) return false;
  return !detail::HasParentSegment(name);
}

// Why a record's library cannot be looked for in the install folder.
enum class InstalledPath {
  kOk,
  kNoInstallFolder,  // no usable install folder is recorded
  kNameRefused,      // the name would leave the install folder
  kTooLong,          // folder, "\" and name do not fit in 259 characters
};

// Builds install folder + "\" + name into out (size characters, terminator
// included; the library passes 260), with the name's "/" written as "\".
// Anything but kOk leaves out empty: a path that was cut names some other
// file, and is not loaded.
template <typename Ch>
InstalledPath ComposeInstalledLibraryPath(const Ch* folder, const Ch* name, Ch* out, std::size_t size) {
  if (out == nullptr || size == 0) return InstalledPath::kTooLong;
  out[0] = Ch(0);
  if (!IsUsableInstallFolder(folder)) return InstalledPath::kNoInstallFolder;
  if (!IsNameInsideInstallFolder(name)) return InstalledPath::kNameRefused;
  const Ch separator[] = {Ch('\\'), Ch(0)};
  const bool fits = text::Copy(out, size, folder) == kOk && text::Append(out, size, separator) == kOk &&
                    text::Append(out, size, name) == kOk;
  if (!fits) {
    out[0] = Ch(0);
    return InstalledPath::kTooLong;
  }
  for (std::size_t i = text::Length(folder); out[i] != Ch(0); ++i) {
    if (out[i] == Ch('/')) out[i] = Ch('\\');
  }
  return InstalledPath::kOk;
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
    if (detail::IsSeparator(name[length])) dot_in_file_part = false;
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
// tells, once), the same order is followed by hand: a bare name is tried by
// full path in the program's folder and then in the system folder; a full
// path is loaded with the dependency search of its own folder. One plan per
// system: a failure under one is never retried under the other.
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
bool FolderOf(const Ch* path, Ch* out, std::size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = Ch(0);
  std::size_t last = 0;
  bool found = false;
  for (std::size_t i = 0; path[i] != Ch(0); ++i) {
    if (detail::IsSeparator(path[i])) {
      last = i;
      found = true;
    }
  }
  if (!found || last + 1 > size) return false;
  for (std::size_t i = 0; i < last; ++i) out[i] = path[i];
  out[last] = Ch(0);
  return true;
}

} // namespace vel::actions
