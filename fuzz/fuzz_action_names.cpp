// The library-name rules of action execution: the file the loader opens for
// a name; and whatever the install folder and the record's name, the path
// stays within its buffer and is terminated; a path that is built is a full
// path that starts with the folder and whose name part climbs no level and
// leaves no root; anything else is left empty.
#include <cstdlib>

#include "actions/action_rules.h"
#include "fuzz_input.h"

namespace {

// Every segment of text after the folder: none is "..", ".. ", "..." etc.
bool ClimbsNoLevel(const char16_t* name) {
  return !vel::actions::detail::HasParentSegment(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  const size_t buffer_size = in.Take<uint16_t>() % 300;
  const std::u16string folder = in.Text(200);
  const std::u16string name = in.Text(200);
  velfuzz::GuardedText out(buffer_size);

  vel::actions::ClassifyLibraryName(name.c_str());
  // The file the loader opens keeps the name, or all of it but trailing dots
  // when its file part has a dot, and gets ".dll" exactly when it has none.
  const vel::actions::LoadedFile loaded = vel::actions::LoadedFileOf(name.c_str());
  const size_t file_part = name.find_last_of(u"\\/") == std::u16string::npos ? 0 : name.find_last_of(u"\\/") + 1;
  const bool dotted = name.find(u'.', file_part) != std::u16string::npos;
  const size_t last_not_dot = name.find_last_not_of(u'.');
  const size_t without_dots = last_not_dot == std::u16string::npos ? 0 : last_not_dot + 1;
  if (loaded.dll_appended == dotted || loaded.kept != (loaded.dll_appended ? name.size() : without_dots)) std::abort();
  const bool usable = vel::actions::IsUsableInstallFolder(folder.c_str());
  const bool inside = vel::actions::IsNameInsideInstallFolder(name.c_str());
  const vel::actions::InstalledPath verdict =
      vel::actions::ComposeInstalledLibraryPath(folder.c_str(), name.c_str(), out.data(), out.size());
  if (!out.GuardIntact()) std::abort();
  if (buffer_size == 0) return 0;
  const size_t length = vel::text::Length(out.data(), out.size());
  if (length >= buffer_size) std::abort();
  if (verdict != vel::actions::InstalledPath::kOk) {
    if (length != 0) std::abort();
    return 0;
  }
  if (!usable || !inside) std::abort();
  if (length != folder.size() + 1 + name.size()) std::abort();
  if (std::u16string(out.data(), folder.size()) != folder || out.data()[folder.size()] != u'\\') std::abort();
  const char16_t* tail = out.data() + folder.size() + 1;
  if (*tail == u'\\' || *tail == u'/' || (tail[0] != 0 && tail[1] == u':') || !ClimbsNoLevel(tail)) std::abort();
  for (const char16_t* p = tail; *p != 0; ++p) {
    if (*p == u'/') std::abort();
  }
  if (vel::actions::ClassifyLibraryName(out.data()) != vel::actions::LibraryName::kFullPath) std::abort();
  return 0;
}
