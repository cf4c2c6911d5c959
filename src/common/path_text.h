// How the system reads the pieces of a path text: separators, a drive with
// its root, and the segments that its path rules take as "..". Plain
// functions over characters (no Windows header), shared by the rules for
// library names (actions/action_rules.h) and for the install folder
// (host/install_path.h).
#pragma once
#include <cstddef>

namespace vel::path {

// "\" and "/" both separate segments.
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

// Whether any segment of the text is read as "..".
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

} // namespace vel::path
