// The token-group decision: any group list and SID give one of the four
// states, "in force" only for an entry that is enabled and not deny-only.
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "host/token_groups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  const std::vector<uint8_t> wanted = in.Bytes(in.Take<uint8_t>() % 20);
  std::vector<std::vector<uint8_t>> sids(in.Take<uint8_t>() % 8);
  std::vector<vel::rights::TokenGroup> groups;
  for (auto& sid : sids) {
    sid = in.Take<uint8_t>() % 2 ? wanted : in.Bytes(in.Take<uint8_t>() % 20);
    groups.push_back({sid.data(), sid.size(), in.Take<uint32_t>()});
  }
  const auto state = vel::rights::FindGroup(groups.data(), groups.size(), wanted.data(), wanted.size());
  const vel::rights::TokenGroup* first = nullptr;
  for (const auto& g : groups) {
    if (!wanted.empty() && g.sid_size == wanted.size() && std::memcmp(g.sid, wanted.data(), wanted.size()) == 0) {
      first = &g;
      break;
    }
  }
  const bool in_force = first != nullptr && (first->attributes & vel::rights::kGroupEnabled) &&
                        !(first->attributes & vel::rights::kGroupUseForDenyOnly);
  if (vel::rights::GroupInForce(state) != in_force) std::abort();
  if ((state == vel::rights::GroupState::kAbsent) != (first == nullptr)) std::abort();
  return 0;
}
