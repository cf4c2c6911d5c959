// The walk that finds the built-in panel among the display devices: which
// adapters and monitors are examined, how a monitor's device ID names its
// model (the PnP id), and where the walk stops. Plain functions over a list
// of devices that the caller gathered from the system: no Windows header.
// Templates over the character type, so that they serve the library's
// UTF-16 texts (wchar_t) and native builds (char16_t) alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "host/edid.h"

namespace vel::display {

// State flags of a display device, as the system reports them.
constexpr std::uint32_t kDeviceActive = 0x1;           // DISPLAY_DEVICE_ACTIVE (of a monitor)
constexpr std::uint32_t kDeviceAttached = 0x2;         // DISPLAY_DEVICE_ATTACHED (of a monitor)
constexpr std::uint32_t kDeviceMirroringDriver = 0x8;  // DISPLAY_DEVICE_MIRRORING_DRIVER (of an adapter)

// An adapter of a mirroring driver has no panel of its own.
constexpr bool AdapterExamined(std::uint32_t state_flags) { return (state_flags & kDeviceMirroringDriver) == 0; }

// A monitor is examined when it is active, or when it is attached and
// nothing else.
constexpr bool MonitorExamined(std::uint32_t state_flags) {
  return (state_flags & kDeviceActive) != 0 || state_flags == kDeviceAttached;
}

// The model of a monitor: its device ID is a backslash-separated hardware
// path ("MONITOR\SEC3651\{4d36e96e-...}\0001") whose second part is the PnP
// id. The PnP id is the text after the first backslash, further leading
// backslashes dropped, up to the next backslash or the end. False, and
// pnp_id left as it was, for an ID without a backslash or with nothing
// after it: such a monitor names no model to look up.
//
// This form writes the PnP id and a terminator into out (size characters);
// false as well when it does not fit.
template <typename Ch>
bool ParsePnpId(const Ch* device_id, Ch* out, std::size_t size) {
  if (device_id == nullptr || size == 0) return false;
  const Ch* p = device_id;
  while (*p != Ch(0) && *p != Ch('\\')) ++p;
  if (*p == Ch(0)) return false;
  while (*p == Ch('\\')) ++p;
  const Ch* end = p;
  while (*end != Ch(0) && *end != Ch('\\')) ++end;
  if (end == p || static_cast<std::size_t>(end - p) >= size) return false;
  std::size_t n = 0;
  for (; p != end; ++p) out[n++] = *p;
  out[n] = Ch(0);
  return true;
}

template <typename Ch>
bool ParsePnpId(const Ch* device_id, std::basic_string<Ch>& pnp_id) {
  if (device_id == nullptr) return false;
  std::basic_string<Ch> parsed(text::Length(device_id) + 1, Ch(0));
  if (!ParsePnpId(device_id, &parsed[0], parsed.size())) return false;
  parsed.resize(text::Length(parsed.c_str()));
  pnp_id = parsed;
  return true;
}

// The system's stand-in model for a monitor it could not identify; its
// recorded data never describes a panel. Compared case-sensitively.
template <typename Ch>
bool IsDefaultMonitor(const Ch* pnp_id) {
  return text::EqualsAscii(pnp_id, "Default_Monitor", false);
}

template <typename Ch>
bool IsDefaultMonitor(const std::basic_string<Ch>& pnp_id) {
  return pnp_id.find(Ch(0)) == std::basic_string<Ch>::npos && IsDefaultMonitor(pnp_id.c_str());
}

template <typename Ch>
struct MonitorDevice {
  std::uint32_t state_flags = 0;
  std::basic_string<Ch> device_id;
};

template <typename Ch>
struct AdapterDevice {
  std::uint32_t state_flags = 0;
  std::basic_string<Ch> name;                  // the device name the monitors are enumerated under
  std::vector<MonitorDevice<Ch>> monitors;     // in enumeration order
};

// What the walk did with one adapter or monitor.
enum class Verdict {
  kAdapterSkipped,   // mirroring driver: its monitors are not looked at
  kMonitorInactive,  // state flags rule it out
  kNoPnpId,          // the device ID names no model
  kDefaultMonitor,   // "Default_Monitor": never read
  kExamined,         // its model's EDID blocks were read; facts says how they classified
};

constexpr std::size_t kNoMonitor = static_cast<std::size_t>(-1);

template <typename Ch>
struct WalkStep {
  std::size_t adapter = 0;
  std::size_t monitor = kNoMonitor;  // kNoMonitor for a step about the adapter itself
  Verdict verdict = Verdict::kExamined;
  std::basic_string<Ch> pnp_id;      // for kDefaultMonitor and kExamined
  EdidFacts facts;                   // for kExamined: the model's outputs, starting from zeros
};

template <typename Ch>
struct PanelSearch {
  bool found = false;  // a monitor's model classified as LCD: the built-in panel
  EdidFacts panel;     // its facts, when found
  std::vector<WalkStep<Ch>> steps;  // every adapter skipped and monitor looked at, in order
};

// The longest PnP id: a monitor's device ID has at most 128 characters.
constexpr std::size_t kPnpIdChars = 128;

// One adapter or monitor as the walk decided on it; pnp_id points into the
// walk's own buffer and is valid during the call to on_step only.
template <typename Ch>
struct WalkStepView {
  std::size_t adapter = 0;
  std::size_t monitor = kNoMonitor;
  Verdict verdict = Verdict::kExamined;
  const Ch* pnp_id = nullptr;  // for kDefaultMonitor and kExamined
  EdidFacts facts;             // for kExamined
};

// The walk itself, over a device source that stores nothing:
//   bool source.Adapter(a, flags)                 adapter a's state flags; false past the last
//   bool source.Monitor(a, m, flags, device_id)   monitor m of adapter a; false past the last
//                                                 (device_id valid until the next call)
// It walks the adapters in order, skipping those of a mirroring driver, and
// each adapter's monitors in order, skipping those the state flags rule
// out, those without a PnP id and "Default_Monitor". For each remaining
// monitor, read_model(pnp_id) gives the facts of the model's recorded EDID
// blocks (the outputs of that read, starting from zeros). The first model
// whose type is LCD is taken as the built-in panel: it goes into panel and
// ends both walks (true). on_step(view) hears of every adapter skipped and
// monitor looked at, in order. Nothing here allocates, so the library's
// glue runs it as it is.
template <typename Ch, typename Source, typename ReadModel, typename OnStep>
bool WalkForPanel(Source& source, ReadModel&& read_model, OnStep&& on_step, EdidFacts& panel) {
  std::uint32_t adapter_flags = 0;
  for (std::size_t a = 0; source.Adapter(a, adapter_flags); ++a) {
    if (!AdapterExamined(adapter_flags)) {
      WalkStepView<Ch> step;
      step.adapter = a;
      step.verdict = Verdict::kAdapterSkipped;
      on_step(step);
      continue;
    }
    std::uint32_t monitor_flags = 0;
    const Ch* device_id = nullptr;
    for (std::size_t m = 0; source.Monitor(a, m, monitor_flags, device_id); ++m) {
      Ch pnp_id[kPnpIdChars];
      WalkStepView<Ch> step;
      step.adapter = a;
      step.monitor = m;
      if (!MonitorExamined(monitor_flags)) {
        step.verdict = Verdict::kMonitorInactive;
      } else if (!ParsePnpId(device_id, pnp_id, kPnpIdChars)) {
        step.verdict = Verdict::kNoPnpId;
      } else if (IsDefaultMonitor(static_cast<const Ch*>(pnp_id))) {
        step.verdict = Verdict::kDefaultMonitor;
        step.pnp_id = pnp_id;
      } else {
        step.verdict = Verdict::kExamined;
        step.pnp_id = pnp_id;
        step.facts = read_model(static_cast<const Ch*>(pnp_id));
      }
      on_step(step);
      if (step.verdict == Verdict::kExamined && step.facts.type == kLcd) {
        panel = step.facts;
        return true;
      }
    }
  }
  return false;
}

// The walk over a list of devices gathered beforehand, with every step kept
// (what velctl explains and the tests examine). read_model takes the PnP id
// as a string.
template <typename Ch, typename ReadModel>
PanelSearch<Ch> FindBuiltInPanel(const std::vector<AdapterDevice<Ch>>& adapters, ReadModel read_model) {
  struct ListSource {
    const std::vector<AdapterDevice<Ch>>& adapters;
    bool Adapter(std::size_t a, std::uint32_t& flags) const {
      if (a >= adapters.size()) return false;
      flags = adapters[a].state_flags;
      return true;
    }
    bool Monitor(std::size_t a, std::size_t m, std::uint32_t& flags, const Ch*& device_id) const {
      if (m >= adapters[a].monitors.size()) return false;
      flags = adapters[a].monitors[m].state_flags;
      device_id = adapters[a].monitors[m].device_id.c_str();
      return true;
    }
  } source{adapters};
  PanelSearch<Ch> search;
  search.found = WalkForPanel<Ch>(
      source, [&](const Ch* pnp_id) { return read_model(std::basic_string<Ch>(pnp_id)); },
      [&](const WalkStepView<Ch>& view) {
        WalkStep<Ch> step;
        step.adapter = view.adapter;
        step.monitor = view.monitor;
        step.verdict = view.verdict;
        if (view.pnp_id != nullptr) step.pnp_id = view.pnp_id;
        step.facts = view.facts;
        search.steps.push_back(step);
      },
      search.panel);
  return search;
}

} // namespace vel::display
