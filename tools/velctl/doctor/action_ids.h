// The doctor's check of the action IDs kept for other makers' libraries
// (0x40000000 to 0x4FFFFFFF, vel::actions::kThirdPartyFirstId ...): a
// collision is what the databases show of two parties claiming one ID:
//   - an action of the range whose record names one of the product's own
//     libraries (the initialisation table's, KeyPush.dll, HotOps.dll,
//     RimOps.dll): the product keeps out of the range, so such a record
//     takes an ID another maker may use;
//   - an action of the range whose Global record and this user's Local
//     record name two different libraries: two makers' actions under one
//     ID, and which one a press runs depends on the user.
#pragma once
#include <cstdint>
#include <string>

#include "doctor/actions.h"
#include "doctor/findings.h"

namespace velctl::doctor {

bool IsThirdPartyId(std::uint32_t id);

// "1073741825 (0x40000001)".
std::wstring ThirdPartyIdText(std::uint32_t id);

// Whether a record's library is one of the product's own, by its file name
// as the loader takes it, without regard to case.
bool IsProductLibrary(const std::wstring& library);

Findings CheckActionIds(const DatabaseFacts& global, const DatabaseFacts& local);

}  // namespace velctl::doctor
