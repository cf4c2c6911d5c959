// The display type's decisions: any EDID bytes classify without reading past
// the block, the type is one of the four and a non-LCD/CRT/flat-panel block
// gives zeros; a digital EDID 1.4 (and later) block carries its interface
// type and is an LCD exactly for the panel interfaces, an earlier one by
// byte 20 bit 0; a recorded value of any size up to 32,768 bytes classifies
// as its base block alone and a longer one as nothing; any device ID parses
// to a PnP id inside it without a backslash; any device list walks without
// touching a model twice for the same monitor and stops at the first LCD.
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "host/display_walk.h"
#include "host/edid.h"

namespace {

bool Same(const vel::display::EdidFacts& a, const vel::display::EdidFacts& b) {
  return a.type == b.type && a.version == b.version && a.revision == b.revision && a.width == b.width &&
         a.height == b.height && a.interface_type == b.interface_type;
}

void CheckBlock(const std::vector<uint8_t>& block) {
  const vel::display::EdidFacts facts = vel::display::ClassifyEdid(block.data(), block.size());
  if (facts.type > vel::display::kFlatPanel) std::abort();
  if (facts.type == vel::display::kNotClassified &&
      ((facts.version | facts.revision | facts.width | facts.height) != 0 ||
       facts.interface_type != vel::display::kNoInterface)) {
    std::abort();
  }
  if (facts.width > 4095 || facts.height > 4095) std::abort();
  const uint8_t input = block.size() > 20 ? block[20] : 0;
  const bool digital = (input & 0x80) != 0;
  const bool has_interface = digital && facts.version == 1 && facts.revision >= 4;
  if (has_interface) {
    if (facts.interface_type != (input & 0x0Fu)) std::abort();
    if (vel::display::InterfaceName(facts.interface_type) == nullptr) std::abort();
    const bool panel_interface = facts.interface_type == 0 || facts.interface_type == 4 || facts.interface_type == 5;
    if ((facts.type == vel::display::kLcd) != panel_interface) std::abort();
  } else {
    if (facts.interface_type != vel::display::kNoInterface) std::abort();
    if (digital && (facts.type == vel::display::kLcd) != ((input & 0x01) == 0)) std::abort();
  }
  if (digital && facts.type != vel::display::kLcd && facts.type != vel::display::kFlatPanel) std::abort();
  const bool wide = vel::display::IsWidePanel(facts.version, facts.revision, facts.width, facts.height);
  if (wide && (facts.width == 0 || facts.height == 0 || facts.revision < 2)) std::abort();
}

// A recorded value: the base block, then extension bytes up to size.
void CheckValue(const std::vector<uint8_t>& block, size_t size, uint8_t filler) {
  std::vector<uint8_t> value(block);
  value.resize(size, filler);
  const vel::display::EdidFacts facts = vel::display::ClassifyEdidValue(value.data(), value.size());
  if (size > vel::display::kEdidValueLimit) {
    if (!Same(facts, vel::display::EdidFacts{})) std::abort();
    return;
  }
  // The base block alone decides.
  const size_t base = size < vel::display::kEdidBlockSize ? size : vel::display::kEdidBlockSize;
  if (!Same(facts, vel::display::ClassifyEdid(value.data(), base))) std::abort();
  std::vector<uint8_t> other(value.begin(), value.begin() + base);
  if (!Same(facts, vel::display::ClassifyEdidValue(other.data(), other.size()))) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  const size_t block_size = in.Take<uint16_t>() % 300;
  const std::vector<uint8_t> block = in.Bytes(block_size);
  CheckBlock(block);
  // Value sizes around the limits and anywhere up to twice the largest EDID.
  const uint16_t pick = in.Take<uint16_t>();
  const size_t sizes[] = {block.size(), 128, 256, 384, vel::display::kEdidValueLimit,
                          vel::display::kEdidValueLimit + 1, static_cast<size_t>(pick)};
  CheckValue(block, sizes[pick % (sizeof sizes / sizeof sizes[0])], in.Take<uint8_t>());
  CheckValue(block, static_cast<size_t>(pick) % 512, 0);

  std::vector<vel::display::AdapterDevice<char16_t>> adapters(in.Take<uint8_t>() % 4);
  for (auto& adapter : adapters) {
    adapter.state_flags = in.Take<uint8_t>();
    adapter.monitors.resize(in.Take<uint8_t>() % 4);
    for (auto& monitor : adapter.monitors) {
      monitor.state_flags = in.Take<uint8_t>();
      monitor.device_id = in.Text(40);
      std::u16string pnp;
      if (vel::display::ParsePnpId(monitor.device_id.c_str(), pnp)) {
        if (pnp.empty() || pnp.find(u'\\') != std::u16string::npos) std::abort();
        if (monitor.device_id.find(pnp) == std::u16string::npos) std::abort();
      }
    }
  }
  const uint8_t lcd_after = in.Take<uint8_t>();
  size_t reads = 0;
  const auto search = vel::display::FindBuiltInPanel(adapters, [&](const std::u16string&) {
    vel::display::EdidFacts model;
    if (reads++ == lcd_after) model.type = vel::display::kLcd;
    return model;
  });
  if (search.found != (reads == static_cast<size_t>(lcd_after) + 1)) std::abort();
  return 0;
}
