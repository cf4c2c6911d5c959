// The library-name rules of action execution: the file the loader opens for
// a name; and whatever the install folder and the record's name, the path
// stays within its buffer and is terminated; a path that is built is a full
// path that starts with the folder and whose name part climbs no level and
// leaves no root; anything else is left empty. A full path judged inside the
// folder is normalised (one separator, no "." or ".." segment), starts with
// the normalised folder and a separator, and judges inside again.
#include <cstdlib>

#include "actions/action_rules.h"
#include "fuzz_input.h"
#include "host/install_path.h"

namespace {

// Every segment of text after the folder: none is "..", ".. ", "..." etc.
bool ClimbsNoLevel(const char16_t* name) {
  return !vel::path::HasParentSegment(name);
}

// The one rule over a folder and a full path.
void CheckConfined(const std::u16string& folder, const std::u16string& path) {
  using vel::host::Confined;
  char16_t base[vel::kMaxPath];
  const vel::host::NormalPath base_form = vel::host::NormalizeFullPath(folder.c_str(), base, vel::kMaxPath);
  velfuzz::GuardedText out(vel::kMaxPath);
  const Confined verdict = vel::host::ConfineToFolder(folder.c_str(), path.c_str(), out.data(), out.size());
  if (!out.GuardIntact()) std::abort();
  const std::u16string judged(out.data());
  if (verdict != Confined::kInside) {
    if (!judged.empty()) std::abort();
    return;
  }
  if (base_form.form != vel::host::PathForm::kOk) std::abort();
  const std::u16string prefix(base);
  if (judged.size() <= prefix.size()) std::abort();
  for (size_t i = 0; i < judged.size(); ++i) {
    const char16_t c = judged[i];
    if (c == u'/' || (c == u':' && i != 1) || (c == u'\\' && i + 1 < judged.size() && judged[i + 1] == u'\\' && i != 0))
      std::abort();
  }
  if (vel::path::HasParentSegment(judged.c_str() + prefix.size())) std::abort();
  // Judged again, the normalised path is inside and unchanged.
  char16_t again[vel::kMaxPath];
  if (vel::host::ConfineToFolder(folder.c_str(), judged.c_str(), again, vel::kMaxPath) != Confined::kInside ||
      judged != again)
    std::abort();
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
  const bool usable = vel::host::IsUsableInstallFolder(folder.c_str());
  const bool inside = vel::host::IsNameInsideInstallFolder(name.c_str());
  CheckConfined(folder, name);
  const vel::host::InstalledPath verdict =
      vel::host::ComposeInstalledLibraryPath(folder.c_str(), name.c_str(), out.data(), out.size());
  if (!out.GuardIntact()) std::abort();
  if (buffer_size == 0) return 0;
  const size_t length = vel::text::Length(out.data(), out.size());
  if (length >= buffer_size) std::abort();
  if (verdict != vel::host::InstalledPath::kOk) {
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
