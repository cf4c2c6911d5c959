// The install folder's path rules: which recorded folder is usable, which
// library names stay inside it, the path a press loads, and whether a full
// path lies inside the folder. Plain functions over texts (no Windows
// header), templates over the character type so that they serve UTF-16
// texts on Windows (wchar_t) and natively (char16_t) alike.
//
// One rule judges every path that is loaded or opened from the install
// folder: a press's library (install folder + "\" + the record's name), the
// on-screen program, and a full path that a record names for a state. Both
// texts are normalised first: "/" and "\" are one separator, repeated
// separators are one, "." segments go and ".." segments take the segment
// before them away, and the forms "\\?\", "\\.\", "\??\" and UNC name their
// drive or share. A path then lies inside the folder when its root is the
// folder's root and the folder's segments are its first segments, compared
// whole and without regard to ASCII case: C:\Vel2\x.dll is not inside
// C:\Vel. Letters beyond ASCII must match exactly (the file system folds
// their case by a table of its own). A path that is inside is loaded in its
// normalised form, exactly the text that was judged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/path_text.h"
#include "common/status.h"
#include "common/text.h"

namespace vel::host {

// ---- Normalised full paths -----------------------------------------------------

// The root a full path names.
enum class PathRoot {
  kDrive,   // "C:": a drive letter, also after "\\?\", "\\.\" or "\??\"
  kUnc,     // "\\server\share", also written "\\?\UNC\server\share"
  kDevice,  // any other device path ("\\?\Volume{...}", "\\.\GLOBALROOT"): its first name is its root
};

enum class PathForm {
  kOk,
  kNotFull,    // empty, relative, rooted on the current drive only ("\x"), drive-relative ("C:x")
  kMalformed,  // a segment of dots and spaces other than "." or "..", or a character no file name holds
  kTooLong,    // the normalised path does not fit its buffer
};

struct NormalPath {
  PathForm form = PathForm::kNotFull;
  PathRoot root = PathRoot::kDrive;
  std::size_t root_length = 0;  // characters of the root in the normalised text
};

namespace detail {

// A character no segment of a path may hold: the system refuses them in
// file names ("<>:\"|?*" and the control characters), and ":" would name a
// stream of a file or a drive in the middle of a path.
template <typename Ch>
constexpr bool IsForbiddenInName(Ch c) {
  return static_cast<std::uint32_t>(c) < 0x20 || c == Ch('<') || c == Ch('>') || c == Ch(':') || c == Ch('"') ||
         c == Ch('|') || c == Ch('?') || c == Ch('*');
}

// A segment of dots and spaces only: "." and ".." are read as such, every
// other one ("...", ". ", ".. ") is read differently by the system's
// different path rules and is refused.
template <typename Ch>
constexpr bool IsDotsAndSpaces(const Ch* begin, const Ch* end) {
  for (const Ch* p = begin; p != end; ++p) {
    if (*p != Ch('.') && *p != Ch(' ')) return false;
  }
  return begin != end;
}

// Appends count characters to out (used characters so far in *used); false
// when they and a terminator do not fit in size.
template <typename Ch>
bool Put(Ch* out, std::size_t size, std::size_t* used, const Ch* chars, std::size_t count) {
  if (*used + count + 1 > size) return false;
  for (std::size_t i = 0; i < count; ++i) out[(*used)++] = path::IsSeparator(chars[i]) ? Ch('\\') : chars[i];
  out[*used] = Ch(0);
  return true;
}

// The end of the name that starts at p (the next separator or the end).
template <typename Ch>
const Ch* NameEnd(const Ch* p) {
  while (*p != Ch(0) && !path::IsSeparator(*p)) ++p;
  return p;
}

// A name of a root (server, share, device): not empty, no forbidden character, not dots and spaces only.
template <typename Ch>
bool IsRootName(const Ch* begin, const Ch* end) {
  if (begin == end || IsDotsAndSpaces(begin, end)) return false;
  for (const Ch* p = begin; p != end; ++p) {
    if (IsForbiddenInName(*p)) return false;
  }
  return true;
}

template <typename Ch>
NormalPath Fail(PathForm form, Ch* out) {
  out[0] = Ch(0);
  return NormalPath{form, PathRoot::kDrive, 0};
}

} // namespace detail

// Writes the normalised form of a full path into out (size characters,
// terminator included): the root ("C:", "\\server\share", "\\?\name"), then
// "\" and each segment. A drive without segments is "C:\". Anything but kOk
// leaves out empty.
template <typename Ch>
NormalPath NormalizeFullPath(const Ch* full_path, Ch* out, std::size_t size) {
  using path::IsSeparator;
  if (out == nullptr || size == 0) return NormalPath{PathForm::kTooLong, PathRoot::kDrive, 0};
  out[0] = Ch(0);
  if (full_path == nullptr || full_path[0] == Ch(0)) return detail::Fail(PathForm::kNotFull, out);
  NormalPath result{PathForm::kOk, PathRoot::kDrive, 0};
  std::size_t used = 0;
  const Ch* p = full_path;
  const Ch backslashes[] = {Ch('\\'), Ch('\\')};

  // "\\?\", "\\.\" and "\??\" only announce the form: what follows them is
  // a drive, "UNC\server\share" or a device name.
  bool prefixed = false;
  Ch prefix_mark = Ch('?');
  if (IsSeparator(p[0]) && IsSeparator(p[1]) && (p[2] == Ch('?') || p[2] == Ch('.')) && IsSeparator(p[3])) {
    prefixed = true;
    prefix_mark = p[2];
    p += 4;
  } else if (IsSeparator(p[0]) && p[1] == Ch('?') && p[2] == Ch('?') && IsSeparator(p[3])) {
    prefixed = true;
    p += 4;
  }

  bool unc = false;
  if (path::IsAsciiLetter(p[0]) && p[1] == Ch(':') && (IsSeparator(p[2]) || (prefixed && p[2] == Ch(0)))) {
    if (!detail::Put(out, size, &used, p, 2)) return detail::Fail(PathForm::kTooLong, out);
    result.root = PathRoot::kDrive;
    p += 2;
  } else if (prefixed && text::detail::FoldAscii(p[0]) == Ch('U') && text::detail::FoldAscii(p[1]) == Ch('N') &&
             text::detail::FoldAscii(p[2]) == Ch('C') && IsSeparator(p[3])) {
    unc = true;
    p += 4;
  } else if (prefixed) {
    const Ch* end = detail::NameEnd(p);
    if (!detail::IsRootName(p, end)) return detail::Fail(PathForm::kMalformed, out);
    const Ch head[] = {Ch('\\'), Ch('\\'), prefix_mark, Ch('\\')};
    if (!detail::Put(out, size, &used, head, 4) || !detail::Put(out, size, &used, p, static_cast<std::size_t>(end - p)))
      return detail::Fail(PathForm::kTooLong, out);
    result.root = PathRoot::kDevice;
    p = end;
  } else if (IsSeparator(p[0]) && IsSeparator(p[1])) {
    unc = true;
    p += 2;
  } else {
    return detail::Fail(PathForm::kNotFull, out);
  }

  if (unc) {
    // "\\" server "\" share: both present.
    const Ch* server_end = detail::NameEnd(p);
    if (!detail::IsRootName(p, server_end) || *server_end == Ch(0)) return detail::Fail(PathForm::kNotFull, out);
    const Ch* share = server_end + 1;
    const Ch* share_end = detail::NameEnd(share);
    if (!detail::IsRootName(share, share_end)) return detail::Fail(PathForm::kNotFull, out);
    if (!detail::Put(out, size, &used, backslashes, 2) ||
        !detail::Put(out, size, &used, p, static_cast<std::size_t>(share_end - p)))
      return detail::Fail(PathForm::kTooLong, out);
    result.root = PathRoot::kUnc;
    p = share_end;
  }
  result.root_length = used;

  while (*p != Ch(0)) {
    while (IsSeparator(*p)) ++p;
    if (*p == Ch(0)) break;
    const Ch* end = detail::NameEnd(p);
    const std::size_t length = static_cast<std::size_t>(end - p);
    for (const Ch* c = p; c != end; ++c) {
      if (detail::IsForbiddenInName(*c)) return detail::Fail(PathForm::kMalformed, out);
    }
    if (length == 1 && p[0] == Ch('.')) {
      // stays in the same folder
    } else if (length == 2 && p[0] == Ch('.') && p[1] == Ch('.')) {
      // the segment before goes; at the root there is none, and the root stays
      while (used > result.root_length && out[used - 1] != Ch('\\')) --used;
      if (used > result.root_length) --used;
      out[used] = Ch(0);
    } else if (detail::IsDotsAndSpaces(p, end)) {
      return detail::Fail(PathForm::kMalformed, out);
    } else {
      if (!detail::Put(out, size, &used, backslashes, 1) || !detail::Put(out, size, &used, p, length))
        return detail::Fail(PathForm::kTooLong, out);
    }
    p = end;
  }
  if (used == result.root_length && result.root == PathRoot::kDrive) {
    if (!detail::Put(out, size, &used, backslashes, 1)) return detail::Fail(PathForm::kTooLong, out);
  }
  return result;
}

// ---- The install folder --------------------------------------------------------

// The install folder is usable only when it is a full path to a drive or a
// share: "C:\Vel", "\\server\share...", or either behind "\\?\" or "\\.\".
// An empty folder, a relative one and one rooted on the current drive only
// ("\Vel") are none: a library must never be looked for relative to the
// current directory or the current drive's root.
template <typename Ch>
bool IsUsableInstallFolder(const Ch* folder) {
  Ch normal[kMaxPath];
  const NormalPath form = NormalizeFullPath(folder, normal, kMaxPath);
  return form.form == PathForm::kOk && form.root != PathRoot::kDevice;
}

// Whether a full path lies inside the install folder.
enum class Confined {
  kInside,
  kOutside,          // another root, or not below the folder
  kNoInstallFolder,  // no usable install folder
  kNotFullPath,      // the path is no full path
  kMalformed,        // the path holds a segment or character that is refused
  kTooLong,          // the normalised path does not fit its buffer
};

// The one rule: out (size characters) receives the normalised path when it
// lies inside the normalised folder (below it: the folder itself is not
// inside), and is left empty otherwise.
template <typename Ch>
Confined ConfineToFolder(const Ch* folder, const Ch* path, Ch* out, std::size_t size) {
  if (out == nullptr || size == 0) return Confined::kTooLong;
  out[0] = Ch(0);
  Ch base[kMaxPath];
  const NormalPath base_form = NormalizeFullPath(folder, base, kMaxPath);
  if (base_form.form != PathForm::kOk || base_form.root == PathRoot::kDevice) return Confined::kNoInstallFolder;
  const NormalPath form = NormalizeFullPath(path, out, size);
  switch (form.form) {
    case PathForm::kOk:
      break;
    case PathForm::kNotFull:
      return Confined::kNotFullPath;
    case PathForm::kMalformed:
      return Confined::kMalformed;
    case PathForm::kTooLong:
      return Confined::kTooLong;
  }
  // The folder's text, then a separator: whole names only. A drive's root
  // ("C:\") ends in its separator already.
  const std::size_t n = text::Length(base);
  bool inside = form.root == base_form.root;
  for (std::size_t i = 0; inside && i < n; ++i) inside = text::detail::FoldAscii(out[i]) == text::detail::FoldAscii(base[i]);
  if (inside) inside = base[n - 1] == Ch('\\') ? out[n] != Ch(0) : out[n] == Ch('\\');
  if (!inside) {
    out[0] = Ch(0);
    return Confined::kOutside;
  }
  return Confined::kInside;
}

// ---- A press's library -----------------------------------------------------------

// A library name from an action record stays inside the install folder: it
// is relative and climbs no level. Refused, with "\" and "/" both taken as
// separators: a leading separator (rooted, UNC and device paths), a drive or
// anything else with a colon as its second character ("C:x.dll"; the system
// takes any such name as drive-relative), and any ".." segment. A subfolder
// ("sub\x.dll") is allowed.
template <typename Ch>
constexpr bool IsNameInsideInstallFolder(const Ch* name) {
  if (name == nullptr || name[0] == Ch(0)) return false;
  if (path::IsSeparator(name[0])) return false;
  if (name[1] == Ch(':')) return false;
  return !path::HasParentSegment(name);
}

// Why a record's library cannot be looked for in the install folder.
enum class InstalledPath {
  kOk,
  kNoInstallFolder,  // no usable install folder is recorded
  kNameRefused,      // the name would leave the install folder, or names no plain file in it
  kTooLong,          // folder, "\" and name do not fit in 259 characters
};

// Builds install folder + "\" + name into out (size characters, terminator
// included; the library passes 260), with the name's "/" written as "\",
// and judges it by the one rule (ConfineToFolder): it must lie inside the
// folder. Anything but kOk leaves out empty: a path that was cut names some
// other file, and is not loaded.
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
  Ch judged[kMaxPath];
  if (ConfineToFolder(folder, out, judged, kMaxPath) != Confined::kInside) {
    out[0] = Ch(0);
    return InstalledPath::kNameRefused;
  }
  return InstalledPath::kOk;
}

} // namespace vel::host
