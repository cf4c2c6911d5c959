// The display devices as the system enumerates them, gathered into the list
// the display-device walk (host/display_walk.h) takes. Inline, so that
// velctl, which explains the walk, gathers the same list the library does.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "host/display_walk.h"

namespace vel::display {

// The adapters in the system's enumeration order (index 0, 1, ... until the
// enumeration fails), each with its monitors enumerated under the adapter's
// device name. descriptions, when given, receives each adapter's description.
// Throws std::bad_alloc when memory runs out.
inline std::vector<AdapterDevice<wchar_t>> GatherDisplayDevices(std::vector<std::wstring>* descriptions = nullptr) {
  std::vector<AdapterDevice<wchar_t>> adapters;
  for (DWORD a = 0;; ++a) {
    DISPLAY_DEVICEW adapter = {};
    adapter.cb = sizeof adapter;
    if (!::EnumDisplayDevicesW(nullptr, a, &adapter, 0)) break;
    AdapterDevice<wchar_t> entry;
    entry.state_flags = adapter.StateFlags;
    entry.name = adapter.DeviceName;
    for (DWORD m = 0;; ++m) {
      DISPLAY_DEVICEW monitor = {};
      monitor.cb = sizeof monitor;
      if (!::EnumDisplayDevicesW(adapter.DeviceName, m, &monitor, 0)) break;
      MonitorDevice<wchar_t> device;
      device.state_flags = monitor.StateFlags;
      device.device_id = monitor.DeviceID;
      entry.monitors.push_back(std::move(device));
    }
    adapters.push_back(std::move(entry));
    if (descriptions != nullptr) descriptions->push_back(adapter.DeviceString);
  }
  return adapters;
}

} // namespace vel::display
