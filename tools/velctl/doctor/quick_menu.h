// The doctor's check of the user's quick menu: the stored list, or the
// default list its first read stores, judged by the quick menu's own rules.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "doctor/findings.h"

namespace velctl::doctor {

struct MenuFacts {
  std::int32_t list_status = 2;  // PadServrGetRegistry of HKCU "VMenuActionIDList"
  std::uint32_t list_type = 0;
  std::uint32_t list_size = 0;       // bytes
  std::vector<std::uint32_t> ids;    // list_size / 4 IDs
  std::set<std::uint32_t> recorded;  // the IDs with a record in either database
  std::int32_t brand_status = 2;     // crvGetSystemBrand
  std::uint32_t brand = 0;
  bool hollis = false;
  bool falun = false;
  bool on_mains = true;
  std::wstring hot_keys;  // the firmware's hot-key list, when it answered
};

Findings CheckMenu(const MenuFacts& facts);

}  // namespace velctl::doctor
