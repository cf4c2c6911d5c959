// The display type: whether the notebook's built-in panel is of the
// wide-screen type, from the EDID blocks Windows records for each monitor it
// has enumerated. Three layers: crvIsWideScreenType applies the rule
// (host/edid.h), GetInternalEDIDVersion finds the built-in panel among the
// display devices (host/display_walk.h), GetEDIDData reads and classifies the
// blocks recorded for one monitor model.
#pragma once
#include <windows.h>

#include "host/display_walk.h"

// Fills the four outputs from the first monitor whose model classifies as
// LCD, taken as the built-in panel; leaves them untouched when there is none.
void GetInternalEDIDVersion(LPDWORD lpdwVersion, LPDWORD lpdwRevision, LPDWORD lpdwWidth, LPDWORD lpdwHeight);

// Reads the EDID block of every recorded instance of the monitor model
// pnpIDStr (HKLM "SYSTEM\CurrentControlSet\Enum\DISPLAY\<pnpIDStr>\<instance>
// \Device Parameters" value "EDID", at most 256 bytes each) and writes the
// outputs for each block that classifies, so that they end up describing the
// last classified instance in enumeration order; nothing is written when no
// block classifies. Keys that cannot be opened, values that cannot be read
// and paths longer than 259 characters are passed over.
void GetEDIDData(LPCWSTR pnpIDStr, LPDWORD lpdwVersion, LPDWORD lpdwRevision, LPDWORD lpdwWidth, LPDWORD lpdwHeight,
                 LPDWORD lpdwType);

namespace vel::display {

// The facts GetEDIDData gives for a model, its outputs starting from zeros.
EdidFacts ReadModel(const wchar_t* pnp_id);

} // namespace vel::display
