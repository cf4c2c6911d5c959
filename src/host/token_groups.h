// The token-group decision of the user rights: whether a group is in force
// in an access token, from the token's group list. Plain functions over the
// SIDs' bytes and the attribute flags: no Windows header.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vel::rights {

// Attribute flags of a token's group entry.
constexpr std::uint32_t kGroupEnabled = 0x4;          // SE_GROUP_ENABLED
constexpr std::uint32_t kGroupUseForDenyOnly = 0x10;  // SE_GROUP_USE_FOR_DENY_ONLY

// One entry of the token's group list: the SID as the bytes it occupies and
// the entry's attributes.
struct TokenGroup {
  const std::uint8_t* sid = nullptr;
  std::size_t sid_size = 0;
  std::uint32_t attributes = 0;
};

enum class GroupState {
  kAbsent,    // no entry carries the SID
  kInForce,   // present and enabled, not deny-only
  kDenyOnly,  // present, used only to deny access (a filtered token)
  kDisabled,  // present, neither enabled nor deny-only
};

// The state of the group sid in the list: the first entry whose SID equals
// it, byte for byte, decides.
GroupState FindGroup(const TokenGroup* groups, std::size_t count, const std::uint8_t* sid, std::size_t sid_size);

// The group counts only when it is in force, as the system's own membership
// check (CheckTokenMembership) sees it: a deny-only or disabled group does
// not make its members' rights available.
inline bool GroupInForce(GroupState state) { return state == GroupState::kInForce; }

} // namespace vel::rights
