// The user's quick menu: the stored list of action IDs, read back as full
// action records into the caller's VMenuData (ReadVMenuData) and stored from
// one (WriteVMenuData), both declared in velservice.h. These are the steps
// behind them, for the default list and for tests.
//
// The stored list is the REG_BINARY value "VMenuActionIDList" of the user's
// product key (its layout: menu/menu_list.h). The entry rules and the fill's
// bounds are menu/menu_rules.h.
#pragma once
#include <windows.h>

#include "common/owners.h"
#include "menu/menu_list.h"
#include "store/action_keys.h"
#include "velservice.h"

namespace vel::menu {

inline constexpr const wchar_t* kVMenuKey = vel::store::kProductKeyW;
inline constexpr const wchar_t* kVMenuValue = kMenuListValue;

// Stores count IDs as the user's list (REG_BINARY, count * 4 bytes), creating
// the key when needed. The registry status.
LONG StoreVMenuActionIDList(const DWORD* list, DWORD count) noexcept;

// 1 when the touch-settings tool, "TouchSet\TouchSetCPL.exe" in the 64-bit
// program-files folder, is found. The folder is the program-files folder
// (CSIDL_PROGRAM_FILES); a 32-bit process on 64-bit Windows is given the
// "... (x86)" one, so when the text contains "(x86)" (in any case) StrTrimW
// takes every space, "(", "x", "8", "6" and ")" off both of its ends. 0 when
// the folder cannot be obtained or the path does not fit in 259 characters.
BOOL IsTouchSettingsToolPresent() noexcept;

} // namespace vel::menu

// Reads "VMenuActionIDList" under hRoot (HKEY_CURRENT_USER in the library)
// into a new zero-filled block (GlobalAlloc) owned by *ppList, and the number
// of entries into *pdwCount. When the value or its key is missing
// (ERROR_FILE_NOT_FOUND), SetDefaultVMenuActnData builds and stores the
// default list first. 0; the failing registry status (both outputs then
// untouched); the status of SetDefaultVMenuActnData when that failed;
// ERROR_NOT_ENOUGH_MEMORY when the block cannot be allocated;
// ERROR_INVALID_PARAMETER for a null pointer.
LONG velGetVMenuActionIDList(HKEY hRoot, vel::unique_hglobal* ppList, LPDWORD pdwCount) noexcept;

// Fills pVMenuData from dwCount IDs of pList, in list order, with the entry
// rules, each kept ID's Ex record read from the database of dwLocalGlobal,
// scheme "Default" (a Local read copies the Global record on first use), and
// 8549 appended when the hot-key list contains "425". Each entry is cleared
// before its read, except its size field and bytes 4 to 15, which are left as
// they are; never more than VMENU_MAX_ENTRIES entries are written. Sets
// dwNumEntries and dwLastUserActionID (9000). The status of the last entry
// read (failed reads only shorten the menu); E_FAIL when no entry was read,
// and for a null pList (the structure then untouched); E_INVALIDARG for a
// null structure. Queries the firmware: COM must be initialised on the thread.
HRESULT ReadVMenuActionData(DWORD dwLocalGlobal, VMenuData* pVMenuData, const DWORD* pList, DWORD dwCount) noexcept;

// 1 when a file-system search for szFile finds something (the search is
// closed at once); 0 otherwise and for a null text.
BOOL crvFindvelFile(LPCWSTR szFile) noexcept;
