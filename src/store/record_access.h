// The record's fields (store/record_fields.h) reached in a PadRegButtonData
// or its Ex form: the text or number a field names, by its offset, checked
// here against velservice.h's structures.
#pragma once
#include <windows.h>

#include <cstddef>
#include <type_traits>

#include "store/record_fields.h"
#include "velservice.h"

namespace vel::store {

namespace detail {
constexpr bool PlacedAt(const wchar_t* name, std::size_t offset) {
  for (const RecordField& field : kRecordFields) {
    const wchar_t* a = field.name;
    const wchar_t* b = name;
    while (*a != L'\0' && *a == *b) ++a, ++b;
    if (*a == *b) return field.offset == offset;
  }
  return false;
}
} // namespace detail

static_assert(detail::PlacedAt(L"Assignment", offsetof(PadRegButtonData, padData.szAssignment)), "Assignment");
static_assert(detail::PlacedAt(L"szActionDll", offsetof(PadRegButtonData, padData.szActionDll)), "szActionDll");
static_assert(detail::PlacedAt(L"Name", offsetof(PadRegButtonData, padData.szName)), "Name");
static_assert(detail::PlacedAt(L"Icon", offsetof(PadRegButtonData, padData.szIcon)), "Icon");
static_assert(detail::PlacedAt(L"AssignmentDisplay", offsetof(PadRegButtonData, padData.szAssignmentDisplay)),
              "AssignmentDisplay");
static_assert(detail::PlacedAt(L"Alias", offsetof(PadRegButtonData, padData.dwAlias)), "Alias");
static_assert(detail::PlacedAt(L"Flags", offsetof(PadRegButtonData, padData.dwFlags)), "Flags");
static_assert(detail::PlacedAt(L"IconId", offsetof(PadRegButtonData, padData.dwIconId)), "IconId");
static_assert(detail::PlacedAt(L"AltIconId", offsetof(PadRegButtonData, padData.dwIconId)), "AltIconId");
static_assert(detail::PlacedAt(L"HelpId", offsetof(PadRegButtonData, padData.dwHelpId)), "HelpId");
static_assert(detail::PlacedAt(L"IDS", offsetof(PadRegButtonDataEx, dwIDS)), "IDS");
static_assert(kTextFieldChars == VEL_TEXT_CHARS, "a text field holds VEL_TEXT_CHARS characters");

// Whether the record holds the field: every one in the Ex form; all but
// "IDS" in the plain one.
template <typename Record>
constexpr bool Holds(const RecordField& field) {
  static_assert(std::is_same_v<std::remove_const_t<Record>, PadRegButtonData> ||
                    std::is_same_v<std::remove_const_t<Record>, PadRegButtonDataEx>,
                "a record, in either form");
  return !field.ex_only || std::is_same_v<std::remove_const_t<Record>, PadRegButtonDataEx>;
}

namespace detail {
// The field's place in the record as a Value, when the field is of kind and
// the record holds it; const with the record.
template <typename Value, typename Record>
auto Place(Record& record, const RecordField& field, FieldKind kind) {
  using Placed = std::conditional_t<std::is_const_v<Record>, const Value, Value>;
  using Byte = std::conditional_t<std::is_const_v<Record>, const BYTE, BYTE>;
  return field.kind == kind && Holds<Record>(field)
             ? reinterpret_cast<Placed*>(reinterpret_cast<Byte*>(&record) + field.offset)
             : nullptr;
}
} // namespace detail

// The text of a text field; the number of a number field. Null when the
// field is of the other kind or the record does not hold it.
template <typename Record>
auto TextIn(Record& record, const RecordField& field) {
  return detail::Place<WCHAR>(record, field, FieldKind::kText);
}

template <typename Record>
auto NumberIn(Record& record, const RecordField& field) {
  return detail::Place<DWORD>(record, field, FieldKind::kNumber);
}

} // namespace vel::store
