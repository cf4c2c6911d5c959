// The doctor's check of the firmware bridge: its COM registration, its
// server, and whether it answers the key-table query.
#pragma once
#include <cstdint>
#include <string>

#include "doctor/findings.h"

namespace velctl::doctor {

struct BridgeFacts {
  bool class_registered = false;  // HKLM Software\Classes\CLSID\{firmware-call class}
  std::wstring inproc_server;     // its InprocServer32, if any
  bool inproc_server_exists = false;
  std::wstring local_server;  // its LocalServer32, if any
  bool local_server_exists = false;
  std::wstring local_service;  // the LocalService of its AppID, if any
  bool local_service_installed = false;
  bool service_installed = false;  // the service "crvwmiex"
  bool asked = true;               // the firmware was asked (through the library only)
  std::int32_t query = 0;          // crvGetHotKeys's HRESULT
  std::wstring query_explained;    // that HRESULT in words, when it failed
  std::wstring hot_keys;           // what it gave
};

Findings CheckBridge(const BridgeFacts& facts);

// What a failed firmware query's HRESULT most likely means, in words.
std::wstring ExplainFirmwareFailure(std::uint32_t hr);

}  // namespace velctl::doctor
