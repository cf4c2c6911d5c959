// The action record store: whole records read from and written to the action
// database, value by value, through the single-value operations.
#include "store/action_record.h"

#include "store/action_keys.h"

namespace {

using vel::store::FirstFailure;
using vel::store::kGlobal;

// The record's texts and numbers with their database value names, in the
// order in which they are read and written. "IconId" and "AltIconId" share
// the icon number: read in this order, "AltIconId" replaces "IconId" when it
// exists; written, both receive the icon number.
struct TextField {
  LPCWSTR name;
  // The member pointer includes the array length, so only a PadData text of exactly VEL_TEXT_CHARS
  // characters can be listed.
  WCHAR (PadData::*field)[VEL_TEXT_CHARS];
};
constexpr TextField kTextFields[] = {
    {L"Assignment", &PadData::szAssignment}, {L"szActionDll", &PadData::szActionDll}, {L"Name", &PadData::szName},
    {L"Icon", &PadData::szIcon},             {L"AssignmentDisplay", &PadData::szAssignmentDisplay},
};

struct NumberField {
  LPCWSTR name;
  DWORD PadData::*field;
};
constexpr wchar_t kFlags[] = L"Flags";
constexpr NumberField kNumberFields[] = {
    {L"Alias", &PadData::dwAlias},      {kFlags, &PadData::dwFlags},        {L"IconId", &PadData::dwIconId},
    {L"AltIconId", &PadData::dwIconId}, {L"HelpId", &PadData::dwHelpId},
};
// Kept out of the number table because dwIDS is a member of the Ex record, not of PadData; the Ex
// functions handle it on their own.
constexpr wchar_t kIds[] = L"IDS";

// The Ex form reads "Flags" by its fixed paths, straight through the raw
// registry read, into a copy that replaces the field only when a read succeeded.
void ReadExFlags(DWORD dwLocalGlobal, DWORD dwActionID, DWORD& flags) noexcept {
  // Local gives one place and Global two; the second is tried only when the first path did not fit
  // or its read failed.
  const auto places = vel::store::FlagsPlacesFor(dwLocalGlobal);
  for (size_t i = 0; i < places.count; ++i) {
    WCHAR path[MAX_PATH];
    if (FAILED(vel::store::FormatFlagsKeyPath(places.places[i], dwActionID, path, MAX_PATH))) continue;
    const HKEY root = vel::store::IsMachinePlace(places.places[i]) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    DWORD type = REG_DWORD;
    // Value and size are set anew on each pass, so whatever a failed read left in them reaches
    // neither flags nor the next read.
    DWORD value = flags;
    DWORD size = sizeof value;
    if (PadServrGetRegistry(root, path, kFlags, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS) {
      flags = value;
      return;
    }
  }
}

// Runs through both tables for the action named by ulButtonOrdinal, which the caller must have
// set. The single results are dropped, so one failed read does not keep the later fields from
// being read.
void ReadValues(DWORD dwLocalGlobal, LPCWSTR lpszScheme, PadData& data, bool ex_flags) noexcept {
  const DWORD id = data.padButton.ulButtonOrdinal;
  for (const auto& text : kTextFields) {
    velGetActionDataString(id, dwLocalGlobal, lpszScheme, text.name, data.*text.field);
  }
  for (const auto& number : kNumberFields) {
    // The entry is recognised by its field rather than its name. On this branch lpszScheme plays
    // no part, since the fixed paths name their own scheme.
    if (ex_flags && number.field == &PadData::dwFlags) {
      ReadExFlags(dwLocalGlobal, id, data.dwFlags);
    } else {
      velGetActionDataDword(id, dwLocalGlobal, lpszScheme, number.name, &(data.*number.field));
    }
  }
}

} // namespace

namespace vel::store {

// Each write is an argument of FirstFailure, so it runs before the earlier result is looked at and
// cannot be skipped. If "Name" and then "Alias" fail, "HelpId" is still written and the failure of
// "Name" is returned.
HRESULT WriteRecordValues(DWORD dwLocalGlobal, LPCWSTR lpszScheme, const PadData& data, TextWriter write_text,
                          NumberWriter write_number) noexcept {
  const DWORD id = data.padButton.ulButtonOrdinal;
  HRESULT result = S_OK;
  for (const auto& text : kTextFields) {
    result = FirstFailure(result, write_text(id, dwLocalGlobal, lpszScheme, text.name, data.*text.field));
  }
  for (const auto& number : kNumberFields) {
    result = FirstFailure(result, write_number(id, dwLocalGlobal, lpszScheme, number.name, data.*number.field));
  }
  return result;
}

HRESULT WriteRecordValuesEx(DWORD dwLocalGlobal, LPCWSTR lpszScheme, const PadRegButtonDataEx& record,
                            TextWriter write_text, NumberWriter write_number) noexcept {
  // A statement of its own, because C++ does not fix the order in which arguments are evaluated;
  // this way "IDS" is written last.
  const HRESULT values = WriteRecordValues(dwLocalGlobal, lpszScheme, record.padData, write_text, write_number);
  return FirstFailure(values, write_number(record.padData.padButton.ulButtonOrdinal, dwLocalGlobal, lpszScheme,
                                           kIds, record.dwIDS));
}

} // namespace vel::store

HRESULT velGetExistingActionDataStruct(DWORD dwLocalGlobal, LPCWSTR lpszScheme, PadRegButtonData* lpRegButton) noexcept {
  if (lpRegButton == nullptr) return E_INVALIDARG;
  // ReadRecord calls this only after DoesActionIDExists returned S_OK, so the S_OK below says that
  // the reads were attempted, not that they found anything.
  ReadValues(dwLocalGlobal, lpszScheme, lpRegButton->padData, false);
  return S_OK;
}

HRESULT velGetExistingActionDataStructEx(DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                         PadRegButtonDataEx* lpRegButton) noexcept {
  if (lpRegButton == nullptr) return E_INVALIDARG;
  ReadValues(dwLocalGlobal, lpszScheme, lpRegButton->padData, true);
  const DWORD id = lpRegButton->padData.padButton.ulButtonOrdinal;
  // With kGlobal the first read has already asked the Global database, so only a failed Local read
  // leads to a second one. If that fails too, the result is still S_OK.
  if (FAILED(velGetActionDataDword(id, dwLocalGlobal, lpszScheme, kIds, &lpRegButton->dwIDS)) &&
      vel::store::IsLocal(dwLocalGlobal)) {
    velGetActionDataDword(id, kGlobal, lpszScheme, kIds, &lpRegButton->dwIDS);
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

// Also the writer of the first-use copy, where ReadRecord deletes the Local key if this reports a
// failure. A direct caller gets no such removal: the values written before or after the failed one
// stay stored.
extern "C" HRESULT WINAPI velSetActionDataStruct(DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                                 const PadRegButtonData* lpRegButton) noexcept {
  if (lpRegButton == nullptr) return E_INVALIDARG;
  return vel::store::WriteRecordValues(dwLocalGlobal, lpszScheme, lpRegButton->padData, velSetActionDataString,
                                       velSetActionDataDword);
}

extern "C" HRESULT WINAPI velSetActionDataStructEx(DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                                   const PadRegButtonDataEx* lpRegButton) noexcept {
  if (lpRegButton == nullptr) return E_INVALIDARG;
  // Takes the whole record, not just its padData, because dwIDS lies outside that part.
  return vel::store::WriteRecordValuesEx(dwLocalGlobal, lpszScheme, *lpRegButton, velSetActionDataString,
                                         velSetActionDataDword);
}
