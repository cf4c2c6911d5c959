// The action record store: a whole PadRegButtonData (or its Ex form) read
// from or written to the action database. The exported operations are
// declared in velservice.h; these are the library's own, for the quick menu
// and for dispatch.
//
// Every operation chooses the action by the record's ulButtonOrdinal and
// reads or fills the fields from offset 24 on: the size field, bytes 4 to 15,
// ulButtonOrdinal and ulShiftFlags are never touched. A value that is missing
// or cannot be read leaves its field as the caller had it.
#pragma once
#include <windows.h>

#include "store/action_values.h"
#include "velservice.h"

// Reads the Ex record as velGetActionDataStruct reads the plain one, with the
// Ex reads and the Ex write for the first-use copy into the Local database.
// S_OK, or the existence test's result when the action is missing (0x80000002
// in the usual case, the record untouched); E_INVALIDARG for a null record.
HRESULT velGetActionDataStructEx(DWORD dwLocalGlobal, LPCWSTR lpszScheme, PadRegButtonDataEx* lpRegButton) noexcept;

// Reads every value of an action known to exist in the database of
// dwLocalGlobal: the five texts, "Alias", "Flags", "IconId" (replaced by
// "AltIconId" when that exists) and "HelpId". S_OK (E_INVALIDARG for a null
// record): missing values are not reported.
HRESULT velGetExistingActionDataStruct(DWORD dwLocalGlobal, LPCWSTR lpszScheme, PadRegButtonData* lpRegButton) noexcept;

// As velGetExistingActionDataStruct, except that "Flags" is read from the
// scheme "Default" by the fixed paths of the Ex form (the Global one under
// "SOFTWARE" and then under "Software\Wow6432Node"), and "IDS" is read as
// well, from the Global database when the chosen one lacks it.
HRESULT velGetExistingActionDataStructEx(DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                         PadRegButtonDataEx* lpRegButton) noexcept;
