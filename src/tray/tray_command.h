// What a CtrlSystray call asks for, and what showing the icon answers.
// Plain functions over values: no Windows header.
#pragma once
#include <cstdint>

#include "common/status.h"

namespace vel::tray {

constexpr std::uint32_t kCommandSet = 1;  // *lpdwState on entry: 0 hide, 1 show
constexpr std::uint32_t kCommandGet = 2;  // *lpdwState receives the stored choice

enum class TrayAction {
  kInvalid,  // E_INVALIDARG: nothing is posted, pulsed or stored
  kHide,
  kShow,
  kReport,
};

// The action for a command and the state the caller passed in (looked at
// for the set command only).
constexpr TrayAction ActionFor(std::uint32_t command, std::uint32_t state_on_entry) {
  if (command == kCommandGet) return TrayAction::kReport;
  if (command != kCommandSet) return TrayAction::kInvalid;
  if (state_on_entry == 0) return TrayAction::kHide;
  if (state_on_entry == 1) return TrayAction::kShow;
  return TrayAction::kInvalid;
}

// Showing stores the choice first and then pulses the show event. An event
// that could not be pulsed gives E_FAIL whatever the store did; once pulsed,
// the answer is the store's status, so that a choice that could not be kept
// is not reported as success.
constexpr std::int32_t ShowResult(std::int32_t store_status, bool pulsed) {
  return pulsed ? store_status : kFail;
}

} // namespace vel::tray
