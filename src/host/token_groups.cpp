/*
 * Scans the group list and turns the matching entry's flags into a state.
 */
#include "host/token_groups.h"

#include <cstring>

namespace vel::rights {

GroupState FindGroup(const TokenGroup* groups, std::size_t count, const std::uint8_t* sid, std::size_t sid_size) {
  if (groups == nullptr || sid == nullptr || sid_size == 0) return GroupState::kAbsent;
  for (std::size_t i = 0; i < count; ++i) {
    const TokenGroup& group = groups[i];
    // Sizes are compared first, so memcmp stays within both SIDs.
    if (group.sid == nullptr || group.sid_size != sid_size || std::memcmp(group.sid, sid, sid_size) != 0) continue;
    // Tested before the enabled flag: attributes 0x14 carry both and give kDenyOnly.
    if (group.attributes & kGroupUseForDenyOnly) return GroupState::kDenyOnly;
    if ((group.attributes & kGroupEnabled) == 0) return GroupState::kDisabled;
    return GroupState::kInForce;
  }
  return GroupState::kAbsent;
}

} // namespace vel::rights
