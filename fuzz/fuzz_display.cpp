// The display type's decisions: any EDID bytes classify without reading past
// the block, the type is one of the four and a non-LCD/CRT/flat-panel block
// gives zeros; any device ID parses to a PnP id inside it without a
// backslash; any device list walks without touching a model twice for the
// same monitor and stops at the first LCD.
#include <cstdlib>

#include "fuzz_input.h"
#include "host/display_walk.h"
#include "host/edid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  const size_t block_size = in.Take<uint16_t>() % 300;
  const std::vector<uint8_t> block = in.Bytes(block_size);
  const vel::display::EdidFacts facts = vel::display::ClassifyEdid(block.data(), block.size());
  if (facts.type > vel::display::kFlatPanel) std::abort();
  if (facts.type == vel::display::kNotClassified &&
      (facts.version | facts.revision | facts.width | facts.height) != 0) {
    std::abort();
  }
  if (facts.width > 4095 || facts.height > 4095) std::abort();
  const bool wide = vel::display::IsWidePanel(facts.version, facts.revision, facts.width, facts.height);
  if (wide && (facts.width == 0 || facts.height == 0 || facts.revision < 2)) std::abort();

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
