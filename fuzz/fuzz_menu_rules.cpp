// The quick menu's fill: any stored list, any machine and any database
// fills at most 64 entries, each read into the first free one, in list
// order, with 8549 only at the end; the rebuild decision and the result
// agree with the fill. The default list's blanking keeps its length.
#include <cstdlib>
#include <set>

#include "fuzz_input.h"
#include "menu/menu_rules.h"

namespace {

struct Facts {
  bool is_hollis, is_on_mains, is_falun, has_tool;
  bool hollis() { return is_hollis; }
  bool on_mains() { return is_on_mains; }
  bool falun() { return is_falun; }
  bool tool_present() { return has_tool; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  const uint8_t flags = in.Take<uint8_t>();
  Facts facts{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
  const bool hot_key = (flags & 16) != 0;
  // Readable IDs: those whose low byte is odd; the others have no record.
  std::vector<uint32_t> ids;
  while (in.Left() >= 4 && ids.size() < 300) {
    uint32_t id = in.Take<uint32_t>();
    // Bring the rules' IDs into reach of the fuzzer.
    if ((id >> 24) == 0x85) id = 8540 + (id & 0x7F);
    ids.push_back(id);
  }
  const uint32_t none = 0;
  std::vector<uint32_t> slots;
  int hot_key_asked = 0;
  const vel::menu::FillOutcome fill = vel::menu::FillEntries(
      ids.empty() ? &none : ids.data(), ids.size(), [&facts](uint32_t id) { return vel::menu::KeepsEntry(id, facts); },
      [&slots](size_t slot, uint32_t id) {
        if (slot >= vel::menu::kMaxEntries || slot > slots.size()) std::abort();
        slots.resize(slot);
        slots.push_back(id);
        return (id & 1) != 0 || id == vel::menu::kHotKeyEntryId ? vel::kOk : vel::kFail;
      },
      [&] {
        ++hot_key_asked;
        return hot_key;
      });
  if (fill.filled > vel::menu::kMaxEntries || hot_key_asked > 1) std::abort();
  // The firmware is asked only while there is room: a full menu then ends with 8549.
  if (fill.filled == vel::menu::kMaxEntries && hot_key_asked != 0 &&
      slots[fill.filled - 1] != vel::menu::kHotKeyEntryId) {
    std::abort();
  }
  for (uint32_t i = 0; i < fill.filled; ++i) {
    const uint32_t id = slots[i];
    const bool last = i + 1 == fill.filled;
    if (id == vel::menu::kHotKeyEntryId && !(last && hot_key)) std::abort();
    if (!vel::menu::KeepsEntry(id, facts) && id != vel::menu::kHotKeyEntryId) std::abort();
  }
  if (vel::menu::RebuildsDefaultList(ids.size(), fill) && fill.filled != 0) std::abort();
  if (fill.filled > 0 && vel::menu::MenuReadResult(fill, false) != vel::kOk) std::abort();

  std::vector<uint32_t> blanked = ids;
  vel::menu::BlankUnavailable(blanked.data(), blanked.size(), (flags & 32) != 0, (flags & 64) != 0);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (blanked[i] != ids[i] && (blanked[i] != 0 || (ids[i] != vel::menu::kPresentationId &&
                                                     ids[i] != vel::menu::ACTION_ID_VID_EXTENDED_DT))) {
      std::abort();
    }
  }
  return 0;
}
