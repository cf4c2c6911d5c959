// The doctor's check of the machine's own records, which the machine's
// factory writes and the library only reads: the brand number SystemBrand
// (it chooses the default quick menu) and the board identifier SystemID
// (its platform family). They come with the machine, not with this
// product: a missing or unreadable one is told as a part of another package.
#pragma once
#include <cstdint>
#include <string>

#include "doctor/findings.h"

namespace velctl::doctor {

struct FactoryFacts {
  std::int32_t brand_status = 2;      // crvGetSystemBrand's registry status
  std::uint32_t brand = 0;
  std::int32_t system_id_status = 2;  // the library's read of "SystemID" (the product key, then its Wow6432Node copy)
  std::wstring system_id;
};

// The board's platform family, as IsHollis, IsFalun and IsGrevik compare
// it (without regard to letter case): "Hollis", "Falun", "Grevik", or empty.
std::wstring BoardFamily(const std::wstring& system_id);

Findings CheckFactory(const FactoryFacts& facts);

}  // namespace velctl::doctor
