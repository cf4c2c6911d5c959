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
template <typename Ch>
bool ParsePnpId(const Ch* device_id, std::basic_string<Ch>& pnp_id) {
  if (device_id == nullptr) return false;
  const Ch* p = device_id;
  while (*p != Ch(0) && *p != Ch('\\')) ++p;
  if (*p == Ch(0)) return false;
  while (*p == Ch('\\')) ++p;
  const Ch* end = p;
  while (*end != Ch(0) && *end != Ch('\\')) ++end;
  if (end == p) return false;
  pnp_id.assign(p, end);
  return true;
}

// The system's stand-in model for a monitor it could not identify; its
// recorded data never describes a panel. Compared case-sensitively.
template <typename Ch>
bool IsDefaultMonitor(const std::basic_string<Ch>& pnp_id) {
  static const char kName[] = "Default_Monitor";
  if (pnp_id.size() != sizeof kName - 1) return false;
  for (std::size_t i = 0; i < pnp_id.size(); ++i) {
    if (pnp_id[i] != Ch(kName[i])) return false;
  }
  return true;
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

// Walks the adapters in order, skipping those of a mirroring driver, and
// each adapter's monitors in order, skipping those the state flags rule
// out, those without a PnP id and "Default_Monitor". For each remaining
// monitor, read_model(pnp_id) gives the facts of the model's recorded EDID
// blocks (the outputs of that read, starting from zeros). The first model
// whose type is LCD is taken as the built-in panel and ends both walks.
template <typename Ch, typename ReadModel>
PanelSearch<Ch> FindBuiltInPanel(const std::vector<AdapterDevice<Ch>>& adapters, ReadModel read_model) {
  PanelSearch<Ch> search;
  for (std::size_t a = 0; a < adapters.size(); ++a) {
    const AdapterDevice<Ch>& adapter = adapters[a];
    if (!AdapterExamined(adapter.state_flags)) {
      WalkStep<Ch> step;
      step.adapter = a;
      step.verdict = Verdict::kAdapterSkipped;
      search.steps.push_back(step);
      continue;
    }
    for (std::size_t m = 0; m < adapter.monitors.size(); ++m) {
      const MonitorDevice<Ch>& monitor = adapter.monitors[m];
      WalkStep<Ch> step;
      step.adapter = a;
      step.monitor = m;
      if (!MonitorExamined(monitor.state_flags)) {
        step.verdict = Verdict::kMonitorInactive;
      } else if (!ParsePnpId(monitor.device_id.c_str(), step.pnp_id)) {
        step.verdict = Verdict::kNoPnpId;
      } else if (IsDefaultMonitor(step.pnp_id)) {
        step.verdict = Verdict::kDefaultMonitor;
      } else {
        step.verdict = Verdict::kExamined;
        step.facts = read_model(step.pnp_id);
      }
      search.steps.push_back(step);
      if (step.verdict == Verdict::kExamined && step.facts.type == kLcd) {
        search.found = true;
        search.panel = step.facts;
        return search;
      }
    }
  }
  return search;
}

} // namespace vel::display
