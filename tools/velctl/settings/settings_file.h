// A user's settings as a registry file, in the forms Windows writes and
// reg import reads ("Windows Registry Editor Version 5.00", and the older
// "REGEDIT4"): what velctl export writes and velctl import reads back. The
// settings are the user's product key: its parameters (numbers and texts)
// and the quick-menu list "VMenuActionIDList", and the Local action database
// under Schemes\<scheme>\<action ID>, each action's record fields.
//
// Reading takes a file as reg import reads it, or refuses it: every line is
// judged before anything is written, against the file's grammar and against
// the library's own limits, and each refused line is named. A file with any
// refused line is refused whole. Reading is linear in the file. Plain code
// over texts (no Windows header); the Windows side is settings_apply.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/status.h"
#include "menu/menu_list.h"
#include "store/action_keys.h"
#include "store/record_fields.h"

namespace velctl::settings {

// The user's product key as the file names it: HKEY_CURRENT_USER and the
// library's product key.
std::wstring UserProductKey();
// The longest text the library reads back: its read limit of 260 bytes
// holds 129 characters and the terminator that the registry stores after
// them.
inline constexpr std::size_t kMaxTextChars = vel::store::kTextReadLimitChars - 1;
// The same for a text stored without a terminator: 130 characters fill the
// read limit, and the library reads them whole.
inline constexpr std::size_t kMaxUnterminatedTextChars = vel::store::kTextReadLimitChars;
// The longest value name the library takes whole (it cuts longer ones).
inline constexpr std::size_t kMaxNameChars = vel::kMaxPath - 1;
// The largest file velctl import reads.
inline constexpr std::size_t kMaxFileBytes = 16u * 1024u * 1024u;
// The refused lines a reading lists (it counts them all).
inline constexpr std::size_t kMaxProblemsListed = 100;

// A record field's kind, as the store's field table has it.
using Kind = vel::store::FieldKind;

// One value: a number (REG_DWORD) or a text (REG_SZ). The name is spelled
// as the file spells it (registry names are compared without case).
struct Value {
  std::wstring name;
  Kind kind = Kind::kNumber;
  std::uint32_t number = 0;
  std::wstring text;
  // A text stored as its characters alone, with no terminator after them:
  // in the file, the hex(1) form without its terminator. The import stores
  // it so, which keeps a text of kMaxUnterminatedTextChars within the
  // library's read limit (a terminator would take it beyond).
  bool unterminated = false;
  std::size_t line = 0;  // where the file gave it (0: not from a file)
};

// One action's key, Schemes\<scheme>\<ID>. An action with no values is an
// empty key: the import creates it all the same, and the library then reads
// the Local record (empty) rather than copying the Global one.
struct Action {
  std::wstring scheme;  // as the key names it ("Default")
  std::uint32_t id = 0;
  std::vector<Value> values;  // record fields only
  std::size_t line = 0;
};

struct Settings {
  // Whether the file names the product key (or a key below it): the import
  // then creates it, as reg import does.
  bool product_key = false;
  std::vector<Value> parameters;
  bool has_menu = false;
  std::wstring menu_name = vel::menu::kMenuListValue;  // as the file spells it
  std::vector<std::uint8_t> menu;           // the stored list's bytes, 4 per entry
  std::size_t menu_line = 0;
  // The keys that hold no settings of their own, created as the file names
  // them: Schemes, and Schemes\<scheme> for each scheme named.
  bool schemes_key = false;
  std::vector<std::wstring> scheme_keys;
  std::vector<Action> actions;
};

// The same settings: every name, kind, number, text and key, in order (the
// lines they came from aside).
bool operator==(const Value& a, const Value& b);
bool operator==(const Action& a, const Action& b);
bool operator==(const Settings& a, const Settings& b);

// The record fields an action key holds (the store's field table, names
// compared without case, as the registry compares them), and their kind;
// false for any other name.
bool FieldKind(const std::wstring& name, Kind& kind);

// The key name of an action as the library writes it: signed decimal
// ("8420", "-1"); vel::store::ParseActionKey reads it back.
std::wstring ActionKeyName(std::uint32_t id);

// Why a key or value name cannot be carried safely by a registry file, in
// words ("a line break"), or empty when it can: a line break or any other
// control character, U+0000 (which cuts the name), and in a key name ']'
// (which ends the key line early for some readers).
enum class NameOf { kKey, kValue };
std::wstring UnsafeName(const std::wstring& name, NameOf what);

// Why a file may not carry a value name, in words ("holds a line break"),
// or empty when it may: the key's default value (an empty name), a name
// that cannot be carried safely, and one longer than the library takes.
std::wstring JudgeValueName(const std::wstring& name);
// The same for a scheme's name: one that cannot be carried safely, and one
// so long that the library's key path of an action in it would not fit.
std::wstring JudgeSchemeName(const std::wstring& scheme);

// A name or a line as a message shows it: control characters as <U+000A>,
// and cut to 80 characters with an ellipsis.
std::wstring Shown(const std::wstring& text);

// The file's text: the header line, then each key with its values, lines
// ended by CR LF. Texts with characters below U+0020 are written in the
// hex(1) form, which holds any text, and so are unterminated texts (without
// the terminator).
std::wstring WriteRegFile(const Settings& settings);

struct Problem {
  std::size_t line = 0;  // 0: the file as a whole
  std::wstring message;
};

// The settings a file holds, and the lines refused: the first
// kMaxProblemsListed of them, and how many there are.
struct Reading {
  Settings settings;
  std::vector<Problem> problems;
  std::size_t refused = 0;
};

// Turns bytes in the system's ANSI code page into text; false when they are
// not text in it. The system's own conversion on Windows.
using AnsiDecoder = std::function<bool(const std::string& bytes, std::wstring& text)>;

// How a file's bytes held its text. Its hex(1) texts are held the same
// way, whatever its first line says: UTF-16 little-endian bytes in a UTF-16
// file (and in a UTF-8 one), bytes in the ANSI code page in a file read in
// it, as reg import reads them.
enum class Encoding { kUtf16, kUtf8, kAnsi };

// Reads a file's text (DecodeFile), its hex(1) texts in an ANSI file turned
// into text by ansi.
Reading ReadRegFile(const std::wstring& text, Encoding encoding, const AnsiDecoder& ansi);

// The file's bytes as text, as reg import takes them: UTF-16 little-endian
// after its byte-order mark (as regedit writes it), otherwise the ANSI code
// page. A UTF-8 file with its byte-order mark is read as UTF-8, which reg
// import does not read. Bytes without a mark that go beyond ASCII and read
// as UTF-8 are refused: reg import would read them in the ANSI code page,
// and the result would not be what the file's author wrote.
struct Decoded {
  bool ok = false;
  Encoding encoding = Encoding::kUtf16;
  std::wstring text;
  std::wstring why;  // when not ok, in words
};
Decoded DecodeFile(const std::string& bytes, const AnsiDecoder& ansi);

// The text as UTF-16 little-endian with its byte-order mark.
std::string EncodeUtf16(const std::wstring& text);

// Why a path cannot be a settings file, or empty when it can be: a device
// name (CON, NUL, COM1, LPT1, ... with any extension, in any folder) or the
// device namespace (\\.\). Judged before any open, since opening a device
// can wait for it.
std::wstring DevicePath(const std::wstring& path);

// "1 parameter", "2 parameters".
std::wstring Count(std::size_t n, const wchar_t* one, const wchar_t* many);

} // namespace velctl::settings
