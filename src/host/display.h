// The display type: whether the notebook's built-in panel is of the
// wide-screen type, from the EDID values Windows records for each monitor it
// has enumerated. Three layers: crvIsWideScreenType applies the rule
// (host/edid.h), GetInternalEDIDVersion finds the built-in panel among the
// display devices (host/display_walk.h), GetEDIDData reads and classifies the
// values recorded for one monitor model (host/display_read.h).
#pragma once
#include <windows.h>

#include "host/display_walk.h"

// Fills the four outputs from the first monitor whose model classifies as
// LCD, taken as the built-in panel, and answers S_OK; leaves them untouched
// when there is none. E_OUTOFMEMORY, outputs untouched and nothing read,
// when the read buffer (32 KiB) cannot be had.
HRESULT GetInternalEDIDVersion(LPDWORD lpdwVersion, LPDWORD lpdwRevision, LPDWORD lpdwWidth, LPDWORD lpdwHeight);

// Reads the "EDID" value of every recorded instance of the monitor model
// pnpIDStr (HKLM "SYSTEM\CurrentControlSet\Enum\DISPLAY\<pnpIDStr>\<instance>
// \Device Parameters", each read whole, up to 32,768 bytes, and classified by
// its base block) and writes the outputs from the last classified instance
// in enumeration order; nothing is written when no value classifies. Keys
// that cannot be opened, values that cannot be read (missing, longer than
// 32,768 bytes) and paths longer than 259 characters are passed over; so is
// everything when the read buffer cannot be had.
void GetEDIDData(LPCWSTR pnpIDStr, LPDWORD lpdwVersion, LPDWORD lpdwRevision, LPDWORD lpdwWidth, LPDWORD lpdwHeight,
                 LPDWORD lpdwType);
