// Which library a button press loads, in the dispatcher's order of choice: a
// media-button action always the media-button library, without a database
// read; an action with a fixed library that one, whatever its record names;
// any other action the library its record names, in the install folder.
// Plain decision code over the rules of actions/action_rules.h (no Windows
// header), for crvExecAction and for velctl, which explains a press.
#pragma once
#include <cstdint>

#include "actions/action_rules.h"

namespace vel::actions {

enum class PressLibrarySource {
  kMediaButton,  // the media-button library (no record is read)
  kFixed,        // the dispatcher's fixed library for the ID
  kRecord,       // the record's szActionDll
};

struct PressLibraryChoice {
  PressLibrarySource source;
  const char* name;  // the library's file name for kMediaButton and kFixed; null for kRecord
};

// Decided by the requested ID, also when the press follows an alias.
constexpr PressLibraryChoice ChoosePressLibrary(std::uint32_t id) {
  if (IsMediaButtonAction(id)) return PressLibraryChoice{PressLibrarySource::kMediaButton, kMediaButtonLibrary};
  const FixedLibrary fixed = LibraryOverrideFor(id);
  if (fixed != FixedLibrary::kNone) return PressLibraryChoice{PressLibrarySource::kFixed, FixedLibraryName(fixed)};
  return PressLibraryChoice{PressLibrarySource::kRecord, nullptr};
}

} // namespace vel::actions
