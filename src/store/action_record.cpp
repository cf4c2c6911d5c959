// The action record store: whole records read from and written to the action
// database, value by value, through the single-value operations.
#include "store/action_record.h"

#include "store/action_keys.h"
#include "store/record_access.h"

namespace {

using vel::store::FirstFailure;
using vel::store::kGlobal;
using vel::store::kRecordFields;
using vel::store::NumberIn;
using vel::store::TextIn;

// The Ex form reads "Flags" by its fixed paths, straight through the raw
// registry read, into a copy that replaces the field only when a read succeeded.
void ReadExFlags(DWORD dwLocalGlobal, DWORD dwActionID, LPCWSTR name, DWORD& flags) noexcept {
  const auto places = vel::store::FlagsPlacesFor(dwLocalGlobal);
  for (size_t i = 0; i < places.count; ++i) {
    WCHAR path[MAX_PATH];
    if (FAILED(vel::store::FormatFlagsKeyPath(places.places[i], dwActionID, path, MAX_PATH))) continue;
    const HKEY root = vel::store::IsMachinePlace(places.places[i]) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    DWORD type = REG_DWORD;
    DWORD value = flags;
    DWORD size = sizeof value;
    if (PadServrGetRegistry(root, path, name, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS) {
      flags = value;
      return;
    }
  }
}

// Every field of the table but "IDS", in the table's order, each through the
// single-value readers; with ex_flags "Flags" by the Ex form's fixed paths.
template <typename Record>
void ReadValues(DWORD dwLocalGlobal, LPCWSTR lpszScheme, Record& record, bool ex_flags) noexcept {
  const DWORD id = record.padData.padButton.ulButtonOrdinal;
  for (const auto& field : kRecordFields) {
    if (field.ex_only) continue;  // the Ex read takes "IDS" last, with its own fallback
    if (WCHAR* text = TextIn(record, field)) {
      velGetActionDataString(id, dwLocalGlobal, lpszScheme, field.name, text);
    } else if (DWORD* number = NumberIn(record, field); ex_flags && number == &record.padData.dwFlags) {
      ReadExFlags(dwLocalGlobal, id, field.name, *number);
    } else {
      velGetActionDataDword(id, dwLocalGlobal, lpszScheme, field.name, number);
    }
  }
}

// Every field the record holds, in the table's order, each attempted.
template <typename Record>
HRESULT WriteValues(DWORD dwLocalGlobal, LPCWSTR lpszScheme, const Record& record,
                    vel::store::TextWriter write_text, vel::store::NumberWriter write_number) noexcept {
  const DWORD id = record.padData.padButton.ulButtonOrdinal;
  HRESULT result = S_OK;
  for (const auto& field : kRecordFields) {
    if (const WCHAR* text = TextIn(record, field)) {
      result = FirstFailure(result, write_text(id, dwLocalGlobal, lpszScheme, field.name, text));
    } else if (const DWORD* number = NumberIn(record, field)) {
      result = FirstFailure(result, write_number(id, dwLocalGlobal, lpszScheme, field.name, *number));
    }
  }
  return result;
}

} // namespace

namespace vel::store {

HRESULT WriteRecordValues(DWORD dwLocalGlobal, LPCWSTR lpszScheme, const PadRegButtonData& record,
                          TextWriter write_text, NumberWriter write_number) noexcept {
  return WriteValues(dwLocalGlobal, lpszScheme, record, write_text, write_number);
}

HRESULT WriteRecordValuesEx(DWORD dwLocalGlobal, LPCWSTR lpszScheme, const PadRegButtonDataEx& record,
                            TextWriter write_text, NumberWriter write_number) noexcept {
  return WriteValues(dwLocalGlobal, lpszScheme, record, write_text, write_number);
}

} // namespace vel::store

HRESULT velGetExistingActionDataStruct(DWORD dwLocalGlobal, LPCWSTR lpszScheme, PadRegButtonData* lpRegButton) noexcept {
  if (lpRegButton == nullptr) return E_INVALIDARG;
  ReadValues(dwLocalGlobal, lpszScheme, *lpRegButton, false);
  return S_OK;
}

HRESULT velGetExistingActionDataStructEx(DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                         PadRegButtonDataEx* lpRegButton) noexcept {
  if (lpRegButton == nullptr) return E_INVALIDARG;
  ReadValues(dwLocalGlobal, lpszScheme, *lpRegButton, true);
  // Then the Ex form's own field, "IDS": from the Global database when the
  // Local one lacks it.
  const DWORD id = lpRegButton->padData.padButton.ulButtonOrdinal;
  for (const auto& field : kRecordFields) {
    if (!field.ex_only) continue;
    DWORD* number = NumberIn(*lpRegButton, field);
    if (FAILED(velGetActionDataDword(id, dwLocalGlobal, lpszScheme, field.name, number)) &&
        vel::store::IsLocal(dwLocalGlobal)) {
      velGetActionDataDword(id, kGlobal, lpszScheme, field.name, number);
    }
  }
  return S_OK;
}

// ReadRecord does the work with the plain reader and writer. For a Local action that is absent, it
// reads with kGlobal, then calls velSetActionDataStruct with kLocal to store the copy.
extern "C" HRESULT WINAPI velGetActionDataStruct(DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                                 PadRegButtonData* lpRegButton) noexcept {
  return vel::store::ReadRecord(dwLocalGlobal, lpszScheme, lpRegButton, velGetExistingActionDataStruct,
                               velSetActionDataStruct);
}

// The Ex reader and Ex writer must be passed together: with the plain writer, the first-use copy
// would lack "IDS".
HRESULT velGetActionDataStructEx(DWORD dwLocalGlobal, LPCWSTR lpszScheme, PadRegButtonDataEx* lpRegButton) noexcept {
  return vel::store::ReadRecord(dwLocalGlobal, lpszScheme, lpRegButton, velGetExistingActionDataStructEx,
                                velSetActionDataStructEx);
}

extern "C" HRESULT WINAPI velSetActionDataStruct(DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                                 const PadRegButtonData* lpRegButton) noexcept {
  if (lpRegButton == nullptr) return E_INVALIDARG;
  return vel::store::WriteRecordValues(dwLocalGlobal, lpszScheme, *lpRegButton, velSetActionDataString,
                                       velSetActionDataDword);
}

extern "C" HRESULT WINAPI velSetActionDataStructEx(DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                                   const PadRegButtonDataEx* lpRegButton) noexcept {
  if (lpRegButton == nullptr) return E_INVALIDARG;
  // Takes the whole record, not just its padData, because dwIDS lies outside that part.
  return vel::store::WriteRecordValuesEx(dwLocalGlobal, lpszScheme, *lpRegButton, velSetActionDataString,
                                         velSetActionDataDword);
}
