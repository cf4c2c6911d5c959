// The action record's fields as the database stores them: one table that
// every reader and writer of whole records walks (the library's record store,
// velctl's action show and set, the settings file's export and import).
//
// Each field is a value of the action's key, named as in the database, of
// one kind (a REG_SZ text or a REG_DWORD number), held in the record at the
// byte offset the binary interface gives it (store/record_access.h checks
// each offset against velservice.h's structures and reaches the field).
// The table's order is the order in which the store reads and writes the
// values. Value names are compared without regard to ASCII case, as the
// registry compares them.
//
// Plain data and decisions: no Windows header, so that the settings file's
// reader builds natively as well.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/text.h"

namespace vel::store {

enum class FieldKind { kText, kNumber };

struct RecordField {
  const wchar_t* name;  // the database value
  FieldKind kind;
  std::size_t offset;   // in PadRegButtonData, and in its Ex form
  bool ex_only;         // held by the Ex form alone ("IDS")
};

// The fields, each by itself for the readers that name one, and in the table.
inline constexpr RecordField kAssignmentField = {L"Assignment", FieldKind::kText, 1080, false};
inline constexpr RecordField kActionDllField = {L"szActionDll", FieldKind::kText, 2120, false};
inline constexpr RecordField kNameField = {L"Name", FieldKind::kText, 560, false};
inline constexpr RecordField kIconField = {L"Icon", FieldKind::kText, 28, false};
inline constexpr RecordField kAssignmentDisplayField = {L"AssignmentDisplay", FieldKind::kText, 1600, false};
inline constexpr RecordField kAliasField = {L"Alias", FieldKind::kNumber, 24, false};
inline constexpr RecordField kFlagsField = {L"Flags", FieldKind::kNumber, 552, false};
inline constexpr RecordField kIconIdField = {L"IconId", FieldKind::kNumber, 548, false};
inline constexpr RecordField kAltIconIdField = {L"AltIconId", FieldKind::kNumber, 548, false};
inline constexpr RecordField kHelpIdField = {L"HelpId", FieldKind::kNumber, 556, false};
inline constexpr RecordField kIdsField = {L"IDS", FieldKind::kNumber, 2640, true};

// "IconId" and "AltIconId" share the icon number: read in this order,
// "AltIconId" replaces "IconId" when it exists; written, both receive it.
inline constexpr RecordField kRecordFields[] = {
    kAssignmentField, kActionDllField, kNameField,     kIconField,      kAssignmentDisplayField, kAliasField,
    kFlagsField,      kIconIdField,    kAltIconIdField, kHelpIdField, kIdsField,
};

// A text field's characters, terminator included (VEL_TEXT_CHARS).
constexpr std::size_t kTextFieldChars = kMaxPath;

// Whether the field is the first of the table to name its place in the
// record: false for "AltIconId", the second name of the icon number. Who
// shows a record shows each place once.
constexpr bool IsFirstNameOfItsPlace(const RecordField& field) {
  for (const RecordField& earlier : kRecordFields) {
    if (earlier.name == field.name) return true;
    if (earlier.offset == field.offset) return false;
  }
  return true;
}

// The field of that name, compared as the registry compares value names
// (ASCII letters in either case); null when no field has the name. length
// is the name's number of characters.
template <typename Ch>
const RecordField* FindRecordField(const Ch* name, std::size_t length) {
  if (name == nullptr) return nullptr;
  for (const RecordField& field : kRecordFields) {
    std::size_t i = 0;
    for (; i < length && field.name[i] != L'\0'; ++i) {
      if (text::detail::FoldAscii(static_cast<wchar_t>(name[i])) != text::detail::FoldAscii(field.name[i])) break;
    }
    if (i == length && field.name[i] == L'\0') return &field;
  }
  return nullptr;
}

} // namespace vel::store
