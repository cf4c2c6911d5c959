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

#include "store/action_keys.h"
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

namespace vel::store {

// The writers of one value of an action, in the form of velSetActionDataString
// and velSetActionDataDword.
using TextWriter = HRESULT(WINAPI*)(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                    LPCWSTR lpszValueName, LPCWSTR text);
using NumberWriter = HRESULT(WINAPI*)(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                      LPCWSTR lpszValueName, DWORD dwValue);

// Writes a record's values through the writers, in the order of the field
// table (store/record_fields.h): "Assignment", "szActionDll", "Name",
// "Icon", "AssignmentDisplay", then "Alias", "Flags", "IconId", "AltIconId"
// (both the icon number), "HelpId". Every write is attempted, whatever the
// earlier ones reported; the result is S_OK only when all succeeded,
// otherwise the first failure. The Ex form writes "IDS" after them, also
// attempted.
HRESULT WriteRecordValues(DWORD dwLocalGlobal, LPCWSTR lpszScheme, const PadRegButtonData& record,
                          TextWriter write_text, NumberWriter write_number) noexcept;
HRESULT WriteRecordValuesEx(DWORD dwLocalGlobal, LPCWSTR lpszScheme, const PadRegButtonDataEx& record,
                            TextWriter write_text, NumberWriter write_number) noexcept;

// The read of a whole record, by the given reader of an existing action and
// writer of a record: from the chosen database when the action is there; for
// the Local database, when the action's key is absent there (and only then:
// any other failure of the existence test, such as access denied, is
// returned with the record and the Local database as they were), from the
// Global one, and then copied into the Local database.
template <typename Record, typename Read, typename Write>
HRESULT ReadRecord(DWORD dwLocalGlobal, LPCWSTR lpszScheme, Record* record, Read read, Write write) noexcept {
  if (record == nullptr) return E_INVALIDARG;
  const DWORD id = record->padData.padButton.ulButtonOrdinal;
  const HRESULT here = DoesActionIDExists(dwLocalGlobal, lpszScheme, id);
  if (here == S_OK) return read(dwLocalGlobal, lpszScheme, record);
  if (!IsLocal(dwLocalGlobal) || !LocalActionMissing(here)) return here;
  const HRESULT global = DoesActionIDExists(kGlobal, lpszScheme, id);
  if (global != S_OK) return global;
  read(kGlobal, lpszScheme, record);
  // The caller's record was read correctly from the Global database; a copy
  // that could not be stored whole does not change that. It must not stay
  // half stored either, or the next read would take the half copy for the
  // user's record: it is taken away, so that the next read copies again.
  if (FAILED(write(dwLocalGlobal, lpszScheme, record))) DeleteActionKey(HKEY_CURRENT_USER, lpszScheme, id);
  return S_OK;
}

} // namespace vel::store
