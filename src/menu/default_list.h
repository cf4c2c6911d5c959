// The default quick menu: the list a user without a stored quick menu gets.
//
// SetDefaultVMenuActnData chooses one of three built-in lists by the
// machine's brand number ("SystemBrand", read by crvGetSystemBrand) and its
// platform family, blanks the entries this machine or Windows cannot offer
// (AdjustDefaultList), stores the list as the user's "VMenuActionIDList" and
// gives the user a copy of each listed action the user does not have yet
// (CopyListActionIDData). The choices themselves are menu/menu_rules.h.
//
// The bezel-button query goes to the firmware through COM: the calling
// thread must have initialised COM.
#pragma once
#include <windows.h>

// Builds and stores the default list. 0 once the list is stored, and 0 when
// the brand gets no default list (nothing is stored then); 1 when the brand
// number cannot be read (nothing is written); otherwise the registry status
// of the failed list write (nothing is copied then). Whether every action
// could be copied into the user's database does not change the result.
LONG SetDefaultVMenuActnData() noexcept;

// Blanks, in place, the entries of count action IDs that are dropped: 8550
// unless the bezel-button list was obtained and contains "8301", 8535 on
// Windows 2000 and older and on a system COsInfo does not determine. A
// blanked entry becomes 0. 0; 1 for a null list (nothing asked, nothing changed).
LONG AdjustDefaultList(LPDWORD list, DWORD count) noexcept;

// Copies the Global record of each listed action into the Local database,
// scheme "Default", when the Local database lacks that action; an action the
// user already has is never overwritten, and an entry without a Global record
// (0 included) is skipped. A copy whose write fails is taken away again, so
// that it is not later taken for the user's own record. S_OK when every entry
// was copied or skipped, otherwise the first failed write's status; E_FAIL
// for a null list or a count of 0.
HRESULT CopyListActionIDData(const DWORD* list, DWORD count) noexcept;
