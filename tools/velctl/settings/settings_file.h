// A user's settings as a registry file ("Windows Registry Editor Version
// 5.00", the form regedit writes and reg import reads): what velctl export
// writes and velctl import reads back. The settings are the user's product
// key: its parameters (numbers and texts) and the quick-menu list
// "VMenuActionIDList", and the Local action database under
// Schemes\<scheme>\<action ID>, each action's record fields.
//
// Reading judges every line before anything is written: a key outside the
// user's product key, a key or value that is not one of the settings, a
// value of an unexpected type or size and a quick menu of more entries than
// the library's menu holds are refused, each with its line number. Plain code over texts (no
// Windows header).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/record_fields.h"

namespace velctl::settings {

// The user's product key as the file names it: HKEY_CURRENT_USER and the
// library's product key.
std::wstring UserProductKey();
// A text the library writes holds at most 259 characters (a text field of
// the record, and its terminator).
inline constexpr std::size_t kMaxTextChars = vel::store::kTextFieldChars - 1;

// A record field's kind, as the store's field table has it.
using Kind = vel::store::FieldKind;

// One value: a number (REG_DWORD) or a text (REG_SZ).
struct Value {
  std::wstring name;
  Kind kind = Kind::kNumber;
  std::uint32_t number = 0;
  std::wstring text;
  std::size_t line = 0;  // where the file gave it (0: not from a file)
};

struct Action {
  std::wstring scheme;  // as the key names it ("Default")
  std::uint32_t id = 0;
  std::vector<Value> values;  // record fields only
  std::size_t line = 0;
};

struct Settings {
  std::vector<Value> parameters;
  bool has_menu = false;
  std::vector<std::uint8_t> menu;  // the stored list's bytes, 4 per entry
  std::size_t menu_line = 0;
  std::vector<Action> actions;
};

// The record fields an action key holds (the store's field table, names in
// any case), and their kind; false for any other name.
bool FieldKind(const std::wstring& name, Kind& kind);

// The key name of an action as the library writes it: signed decimal
// ("8420", "-1"); vel::store::ParseActionKey reads it back.
std::wstring ActionKeyName(std::uint32_t id);

// The file's text: the header line, then each key with its values, lines
// ended by CR LF. Texts with characters below U+0020 are written in the
// hex(1) form, which holds any text.
std::wstring WriteRegFile(const Settings& settings);

struct Problem {
  std::size_t line = 0;  // 0: the file as a whole
  std::wstring message;
};

// The settings a file holds, and every line refused.
struct Reading {
  Settings settings;
  std::vector<Problem> problems;
};
Reading ReadRegFile(const std::wstring& text);

// The file's bytes as text: UTF-16 (little-endian, with its byte-order
// mark, as regedit writes it) or UTF-8 (with or without its mark). False
// when they are neither.
bool DecodeFile(const std::string& bytes, std::wstring& text);
// The text as UTF-16 little-endian with its byte-order mark.
std::string EncodeUtf16(const std::wstring& text);

} // namespace velctl::settings
