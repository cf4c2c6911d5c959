/*
 * Builds in memory the settings files that a reader has to accept, refuse at a given line or fail
 * to decode, each with the result expected of it. KeyLine and ActionLine give single key lines,
 * File joins them to the header and the product key's line, and Utf16 or Narrow turns the text
 * into the bytes a file would hold. The expected texts of accepted files are put together from Key
 * and Action instead, which add the blank line velctl writes before a key. Each table is built at
 * the first call of its function and handed out by reference after that. Nothing here touches the
 * disk or the registry.
 */
#include "settings_cases.h"

namespace vel::test::settings_cases {

// Gives the bytes of a little-endian UTF-16 file, its byte-order mark first. The loop runs over
// the string's whole length and does not stop at a null, so the cases with U+0000 in the middle of
// a name or a text keep everything after it. A case that needs the bytes without a mark cuts the
// first two off again with substr(2).
std::string Utf16(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    // The low byte goes first, to match the mark FF FE: U+2603 becomes 03 26, and U+00FC becomes
    // FC 00. In the other order the mark would announce one byte order and the text would have the
    // other.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return bytes;
}

// The text in below goes in as it stands, so it has to bring its own leading backslash, and an
// empty one gives the product key itself. Nothing is checked or escaped, which lets the refused
// cases pass paths such as "\..\..\Microsoft" or one with a tab in it. The result is exactly one
// line with its CR LF; the line numbers expected here and in settings_apply_tests.cpp count on
// that.
std::wstring KeyLine(const std::wstring& below) {
  return L"[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel" + below + L"]\r\n";
}

// Covers the scheme "Default" only; a key in another scheme, or in another spelling of this one,
// is written with KeyLine. The wstring around the literal is needed because two plain pointers
// cannot be added. For L"9100" the path below the product key is "\Schemes\Default\9100".
std::wstring ActionLine(const wchar_t* id) { return KeyLine(std::wstring(L"\\Schemes\\Default\\") + id); }

namespace {

const std::wstring kHeader = L"Windows Registry Editor Version 5.00\r\n\r\n";

// A file of the header, the product key's line (line 3) and body (from line 4).
std::string File(const std::wstring& body) { return Utf16(kHeader + KeyLine() + body); }

// Settings as velctl writes them: each key after a blank line.
std::wstring Key(const std::wstring& below = std::wstring()) { return L"\r\n" + KeyLine(below); }
// For expected texts, where a blank line stands before the key. Input files use ActionLine without
// it, since the blank line would push the lines after it down by one.
std::wstring Action(const wchar_t* id) { return L"\r\n" + ActionLine(id); }

// Works on its own copy of the text, so the caller's string stays as it was. An empty from must
// not be passed: it is found at every position, and the loop would never end.
std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to) {
  // The search goes on behind the text just put in, not inside it. Putting "] there" in place of
  // "]" relies on this: a search from the same place would find the new "]" again and again.
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Cuts each character down to one char, so it is right for ASCII only. Cases with other characters
// narrow the ASCII parts and add the remaining bytes as escapes in plain literals, which also
// fixes the encoding they are in.
std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

// 130 ASCII characters as the bytes of a hex(1) text, without a terminator.
std::wstring Hex130(wchar_t c) {
  // c has to be below 0x100: its upper half picks a digit from this table of 16, and the high byte
  // of each character is written as a fixed 00. For 'g', which is 0x67, each character becomes
  // "67,00".
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring out;
  for (int i = 0; i < 130; ++i) {
    // The comma goes before every character but the first, so the text ends in a byte and a caller
    // can go on with ",41,00" to make it 131 characters. The wstring has to come first in the sum:
    // two wchar_t added to each other would give a number, not two digits.
    out += std::wstring(i ? L"," : L"") + kDigits[c >> 4] + kDigits[c & 15] + L",00";
  }
  return out;
}

// The same 260 bytes as velctl writes them after a value's name, wrapped
// within 80 columns as regedit wraps them: first bytes on the name's line,
// then 25 a line.
std::wstring Wrapped130(wchar_t c, size_t first) {
  // With the added comma every byte takes exactly three characters, 780 for the 260 bytes, so a
  // count of bytes times three is a place in the text. The number of bytes on the first line
  // depends on the length of the value's name: "Greeting"= and hex(1): take 18 columns, 20 bytes
  // take 60 and the backslash one, 79 in all, while the shorter "Name"= leaves room for 21 bytes.
  const std::wstring all = Hex130(c) + L",";
  std::wstring out = L"hex(1):" + all.substr(0, 3 * first);
  // Each round closes the line before it with a backslash and opens the next with two blanks, so
  // the last line gets no backslash. A full line has 2 + 75 + 1 = 78 columns. With first at 20,
  // 240 bytes are left: nine lines of 25 and one of 15, where substr stops at the end of the text
  // by itself.
  for (size_t at = 3 * first; at < all.size(); at += 3 * 25) out += L"\\\r\n  " + all.substr(at, 3 * 25);
  out.pop_back();  // no comma after the last byte
  return out;
}

// The longest scheme whose action 9100 fits the library's key paths of 259
// characters ("Software\Corvane\Corvane Vel\Schemes\" SCHEME "\9100").
const std::wstring kLongestScheme(259 - 37 - 5, L's');

} // namespace

// Each row has a name, the file's bytes and the settings as text. The expected text shows the
// normal form: the product key comes first even where the file names only an action, comments are
// gone, and dword:7 becomes dword:00000007. The fixed parts of a path get their usual spelling,
// but a scheme keeps the file's own ("default"). A text with a line break comes out as hex(1) with
// its terminator, and one stored without a terminator stays hex(1), so that the difference is not
// lost.
const std::vector<Accepted>& AcceptedFiles() {
  // The flags at the end of a row are set on few of them: the first on the UTF-8 file with its
  // mark, the second on the two files whose bytes FC and DF are read in the ANSI code page, the
  // third on the texts of 130 characters without a terminator. Literals such as "\xDF" "e" are
  // split because e is a hex digit too and would otherwise become part of the escape.
  static const std::vector<Accepted> files = {
      {"a comment that ends in a backslash ends its line",
       File(L"; the next line is its own \\\r\n" + ActionLine(L"305") + L"; and so is this one\\\r\n\"Name\"=\"Lock\"\r\n"),
       Key() + Action(L"305") + L"\"Name\"=\"Lock\"\r\n"},
      {"the escapes \\r, \\n, \\\\ and \\\"",
       File(ActionLine(L"9100") + L"\"Name\"=\"a\\r\\nb\"\r\n\"Icon\"=\"C:\\\\icons\\\\lock.ico\"\r\n"
                                  L"\"Assignment\"=\"say \\\"hi\\\"\"\r\n"),
       Key() + Action(L"9100") + L"\"Name\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"
                                 L"\"Icon\"=\"C:\\\\icons\\\\lock.ico\"\r\n\"Assignment\"=\"say \\\"hi\\\"\"\r\n"},
      {"HKCU for HKEY_CURRENT_USER, and key names in any case",
       Utf16(kHeader + L"[HKCU\\Software\\Corvane\\Corvane Vel]\r\n\"Count\"=dword:7\r\n"
                       L"[hkcu\\software\\corvane\\corvane vel\\schemes\\default\\9100]\r\n\"Flags\"=dword:1\r\n"),
       Key() + L"\"Count\"=dword:00000007\r\n" + Key(L"\\Schemes\\default\\9100") + L"\"Flags\"=dword:00000001\r\n"},
      {"# and ; comments, indented ones, and blank lines",
       Utf16(kHeader + L"# settings of one user\r\n" + KeyLine() + L"\r\n   ; indented\r\n\t# indented\r\n"
                       L"\"Count\"=dword:7\r\n\r\n"),
       Key() + L"\"Count\"=dword:00000007\r\n"},
      {"a comment after a value",
       File(L"\"Count\"=dword:7 ; seven\r\n\"Other\"=dword:8;eight\r\n\"Greeting\"=\"hi\" ; hello \\\r\n"
            L"\"VMenuActionIDList\"=hex:8c,23,00,00 ; one entry\r\n"),
       Key() + L"\"Count\"=dword:00000007\r\n\"Other\"=dword:00000008\r\n\"Greeting\"=\"hi\"\r\n"
               L"\"VMenuActionIDList\"=hex:8c,23,00,00\r\n"},
      {"a blank line and a comment inside a hex continuation",
       File(L"\"VMenuActionIDList\"=hex:8c,23,00,00,\\\r\n\r\n  ; the second entry\r\n  31,01,00,00\r\n"),
       Key() + L"\"VMenuActionIDList\"=hex:8c,23,00,00,31,01,00,00\r\n"},
      {"a continuation with blanks and a comment after its backslash, and one at the end of the file",
       File(L"\"VMenuActionIDList\"=hex:8c,23,00,00, \\ ; more\r\n\t31,01,00,00,\\"),
       Key() + L"\"VMenuActionIDList\"=hex:8c,23,00,00,31,01,00,00\r\n"},
      {"field names in any case",
       File(ActionLine(L"9100") + L"\"name\"=\"Camera\"\r\n\"FLAGS\"=dword:21\r\n\"szactiondll\"=\"CAMOPS.DLL\"\r\n"),
       Key() + Action(L"9100") + L"\"name\"=\"Camera\"\r\n\"FLAGS\"=dword:00000021\r\n\"szactiondll\"=\"CAMOPS.DLL\"\r\n"},
      {"lines ended by CR alone",
       Utf16(Replace(kHeader + KeyLine() + L"\"Count\"=dword:7\r\n" + ActionLine(L"9100") + L"\"Name\"=\"Camera\"\r\n",
                     L"\r\n", L"\r")),
       Key() + L"\"Count\"=dword:00000007\r\n" + Action(L"9100") + L"\"Name\"=\"Camera\"\r\n"},
      {"lines ended by LF alone, and CR LF, mixed",
       Utf16(Replace(kHeader + KeyLine(), L"\r\n", L"\n") + L"\"Count\"=dword:7\r\n\"Other\"=dword:8\n"),
       Key() + L"\"Count\"=dword:00000007\r\n\"Other\"=dword:00000008\r\n"},
      {"REGEDIT4 in the ANSI code page, its hex(1) texts too",
       "REGEDIT4\r\n\r\n" + Narrow(KeyLine()) + "\"Greeting\"=\"Gr\xFC\xDF" "e\"\r\n" + Narrow(ActionLine(L"9100")) +
           "\"Name\"=hex(1):47,72,fc,df,65,00\r\n",
       Key() + L"\"Greeting\"=\"Gr\u00FC\u00DFe\"\r\n" + Action(L"9100") + L"\"Name\"=\"Gr\u00FC\u00DFe\"\r\n", false,
       true},
      {"hex(1) texts in a UTF-16 file are UTF-16, under REGEDIT4 too",
       Utf16(L"REGEDIT4\r\n\r\n" + ActionLine(L"9100") + L"\"Name\"=hex(1):43,00,61,00,6d,00,00,00\r\n"),
       Key() + Action(L"9100") + L"\"Name\"=\"Cam\"\r\n"},
      {"hex(1) texts in a file without a mark are in the ANSI code page, under 5.00 too",
       Narrow(kHeader + ActionLine(L"9100") + L"\"Name\"=hex(1):47,72,fc,df,65,00\r\n"),
       Key() + Action(L"9100") + L"\"Name\"=\"Gr\u00FC\u00DFe\"\r\n", false, true},
      {"REGEDIT4 in UTF-16", Utf16(L"REGEDIT4\r\n\r\n" + KeyLine() + L"\"Greeting\"=\"Gr\u00FC\u00DFe \u2603\"\r\n"),
       Key() + L"\"Greeting\"=\"Gr\u00FC\u00DFe \u2603\"\r\n"},
      {"UTF-8 with its byte-order mark",
       "\xEF\xBB\xBF" + Narrow(kHeader + KeyLine()) + "\"Greeting\"=\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\x83\"\r\n",
       Key() + L"\"Greeting\"=\"Gr\u00FC\u00DFe \u2603\"\r\n", true},
      {"ASCII without a byte-order mark", Narrow(kHeader + KeyLine() + L"\"Count\"=dword:7\r\n"),
       Key() + L"\"Count\"=dword:00000007\r\n"},
      {"names, texts and a scheme at the library's limits",
       File(L"\"" + std::wstring(259, L'n') + L"\"=dword:1\r\n\"Greeting\"=\"" + std::wstring(129, L'g') + L"\"\r\n" +
            KeyLine(L"\\Schemes\\" + kLongestScheme + L"\\9100") + L"\"Name\"=\"" + std::wstring(129, L'x') +
            L"\"\r\n"),
       Key() + L"\"" + std::wstring(259, L'n') + L"\"=dword:00000001\r\n\"Greeting\"=\"" + std::wstring(129, L'g') +
           L"\"\r\n" + Key(L"\\Schemes\\" + kLongestScheme + L"\\9100") + L"\"Name\"=\"" + std::wstring(129, L'x') +
           L"\"\r\n"},
      {"an empty action key, and the keys above it",
       File(KeyLine(L"\\Schemes") + KeyLine(L"\\Schemes\\Mine") + ActionLine(L"305")),
       Key() + Key(L"\\Schemes") + Key(L"\\Schemes\\Mine") + Action(L"305")},
      {"the spacing reg import allows",
       Utf16(kHeader + L"  " + Replace(KeyLine(), L"]\r\n", L"] ; the product key\r\n") +
             L"  \"Count\" = dword: 7\r\n\"Other\"=dword:\t8  \r\n\" Greeting \"=\"  padded  \"\r\n"
             L"\"VMenuActionIDList\"= hex: 8c, 23,0,0\r\n"),
       Key() + L"\"Count\"=dword:00000007\r\n\"Other\"=dword:00000008\r\n\" Greeting \"=\"  padded  \"\r\n"
               L"\"VMenuActionIDList\"=hex:8c,23,00,00\r\n"},
      {"the last value of a name wins, under the spelling that created it",
       File(L"\"Count\"=dword:1\r\n\"COUNT\"=dword:2\r\n" + ActionLine(L"9100") + L"\"Name\"=\"first\"\r\n" +
            KeyLine(L"\\Schemes\\DEFAULT\\9100") + L"\"name\"=\"second\"\r\n\"Flags\"=dword:3\r\n"),
       Key() + L"\"Count\"=dword:00000002\r\n" + Action(L"9100") + L"\"Name\"=\"second\"\r\n\"Flags\"=dword:00000003\r\n"},
      {"hex(1) texts with their terminator, without it, and empty",
       File(ActionLine(L"9100") + L"\"Name\"=hex(1):43,00,61,00,6d,00,00,00\r\n\"Icon\"=hex(1):49,00\r\n"
                                  L"\"Assignment\"=hex(1):\r\n"),
       Key() + Action(L"9100") + L"\"Name\"=\"Cam\"\r\n\"Icon\"=hex(1):49,00\r\n\"Assignment\"=\"\"\r\n"},
      {"texts of 130 characters without a terminator, which fill the library's read limit",
       File(L"\"Greeting\"=hex(1):" + Hex130(L'g') + L"\r\n" + ActionLine(L"9100") + L"\"Name\"=hex(1):" + Hex130(L'x') +
            L"\r\n"),
       Key() + L"\"Greeting\"=" + Wrapped130(L'g', 20) + L"\r\n" + Action(L"9100") + L"\"Name\"=" + Wrapped130(L'x', 21) +
           L"\r\n",
       false, false, true},
      {"blanks before the header", Utf16(L"  " + kHeader + KeyLine() + L"\"Count\"=dword:7\r\n"),
       Key() + L"\"Count\"=dword:00000007\r\n"},
      {"the header alone", Utf16(kHeader), L""},
  };
  return files;
}

const std::vector<Refused>& RefusedFiles() {
  // A lambda called on the spot, so that the long quick menu can be put together in a loop while
  // the table stays const and is still built only once.
  static const std::vector<Refused> files = [] {
    std::wstring sixty_five = L"\"VMenuActionIDList\"=hex:";
    // 65 entries of four bytes each, one more than the 64 the message allows. The count of bytes,
    // 260, is still a multiple of four, so the row meets the limit on entries and not the check
    // for whole 32-bit numbers.
    for (int i = 0; i < 65; ++i) sixty_five += std::wstring(i ? L"," : L"") + L"8c,23,00,00";
    const std::wstring action = ActionLine(L"9100");
    // In the rows with U+0000 the null is added as a character of its own, because a null inside a
    // literal would end the text there when it is made into a wstring. One side of each such sum
    // has to be a wstring already: a bare literal plus L'\0' only moves a pointer by nothing and
    // adds no character.
    return std::vector<Refused>{
        {"a key of the machine", File(L"[HKEY_LOCAL_MACHINE\\Software\\Corvane\\Corvane Vel]\r\n\"Count\"=dword:1\r\n"), 4,
         "outside the user's product key"},
        {"a key beside the product key", File(L"[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel Evil]\r\n"), 4,
         "outside the user's product key"},
        {"another program's key",
         File(L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n\"x\"=\"C:\\\\evil.exe\"\r\n"), 4,
         "outside the user's product key"},
        {"a climb out of the product key", File(KeyLine(L"\\..\\..\\Microsoft")), 4, "not one of the user's settings"},
        {"a key below an action", File(KeyLine(L"\\Schemes\\Default\\1\\Sub")), 4, "not one of the user's settings"},
        {"an action key with a leading zero", File(KeyLine(L"\\Schemes\\Default\\09100")), 4,
         "does not name an action ID"},
        {"an empty name in a key's path", File(KeyLine(L"\\Schemes\\Default\\9100\\")), 4, "empty name in its path"},
        {"a removed key", File(L"[-HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel]\r\n"), 4, "removes a key"},
        {"a removed value", File(L"\"Count\"=-\r\n"), 4, "removes the value"},
        {"the default value as @", File(L"@=\"x\"\r\n"), 4, "default value (@)"},
        {"the default value as \"\"", File(L"\"\"=\"x\"\r\n"), 4, "the key's default value"},
        {"a text where a number belongs", File(action + L"\"Flags\"=\"3\"\r\n"), 5, "is a number (dword:)"},
        {"a number where a text belongs", File(action + L"\"Name\"=dword:00000001\r\n"), 5, "is a text (REG_SZ)"},
        {"an expandable text", File(action + L"\"Name\"=hex(2):41,00,00,00\r\n"), 5, "is a text (REG_SZ)"},
        {"a field the record lacks", File(action + L"\"Colour\"=\"red\"\r\n"), 5, "not a field of an action's record"},
        {"a binary parameter", File(L"\"Count\"=hex:01\r\n"), 4, "neither a number (dword:) nor a text"},
        {"a value in the Schemes key", File(KeyLine(L"\\Schemes") + L"\"Count\"=dword:1\r\n"), 5,
         "holds no settings of its own"},
        {"a quick menu of 65 entries", File(sixty_five + L"\r\n"), 4, "65 entries; it holds at most 64"},
        {"a quick menu of 6 bytes", File(L"\"VMenuActionIDList\"=hex:8c,23,00,00,31,01\r\n"), 4, "not whole 32-bit"},
        {"a quick menu as text", File(L"\"VMenuActionIDList\"=\"9100\"\r\n"), 4, "binary data (hex:)"},
        // U+0000 cuts a name or a text where the library stores it.
        {"U+0000 in a value name",
         File(std::wstring(L"\"VMenuActionIDList") + L'\0' + L"x\"=\"AAAAAAAA\"\r\n"), 4, "U+0000"},
        {"U+0000 in a quoted text", File(action + L"\"Name\"=\"Cam" + L'\0' + L"era\"\r\n"), 5, "U+0000"},
        {"U+0000 in a scheme's name", File(KeyLine(std::wstring(L"\\Schemes\\Mine") + L'\0' + L"x\\9100")), 4,
         "U+0000"},
        {"U+0000 inside a hex(1) text", File(action + L"\"Name\"=hex(1):41,00,00,00,42,00,00,00\r\n"), 5,
         "U+0000 inside its text"},
        {"a hex(1) text with two terminators", File(action + L"\"Name\"=hex(1):41,00,00,00,00,00\r\n"), 5,
         "U+0000 inside its text"},
        {"U+0000 in a hex continuation line",
         File(L"\"VMenuActionIDList\"=hex:8c,23,00,00,\\\r\n  31,01," + std::wstring(1, L'\0') + L"00,00\r\n"), 5,
         "U+0000"},
        {"a hex(1) text of an odd number of bytes", File(action + L"\"Name\"=hex(1):41,00,42\r\n"), 5,
         "odd number of bytes"},
        // The library's own limits.
        {"a scheme of 230 characters", File(KeyLine(L"\\Schemes\\" + std::wstring(230, L's') + L"\\9100")), 4,
         "is too long"},
        {"a scheme of 230 characters without an action", File(KeyLine(L"\\Schemes\\" + std::wstring(230, L's'))), 4,
         "is too long"},
        {"a scheme one character too long for its action",
         File(KeyLine(L"\\Schemes\\" + kLongestScheme + L"s\\9100")), 4, "too long for action 9100"},
        {"a value name of 260 characters", File(L"\"" + std::wstring(260, L'n') + L"\"=dword:1\r\n"), 4,
         "has 260 characters; the library takes names of at most 259"},
        {"a value name of 16,400 characters", File(L"\"" + std::wstring(16400, L'n') + L"\"=dword:1\r\n"), 4,
         "has 16400 characters"},
        {"a record text of 130 characters", File(action + L"\"Name\"=\"" + std::wstring(130, L'x') + L"\"\r\n"), 5,
         "has 130 characters; the library reads texts of at most 129"},
        {"a parameter text of 130 characters", File(L"\"Greeting\"=\"" + std::wstring(130, L'g') + L"\"\r\n"), 4,
         "has 130 characters"},
        {"a hex(1) text of 130 characters",
         File(action + L"\"Name\"=hex(1):" + Replace(std::wstring(130, L'x'), L"x", L"41,00,") + L"00,00\r\n"), 5,
         "has 130 characters"},
        {"a hex(1) text of 131 characters without a terminator",
         File(action + L"\"Name\"=hex(1):" + Hex130(L'x') + L",41,00\r\n"), 5,
         "has 131 characters; the library reads texts of at most 129 and their terminator, or 130 stored without one"},
        // The grammar, where reg import would read otherwise or skip the line.
        {"a dword of nine digits", File(L"\"Count\"=dword:123456789\r\n"), 4, "1 to 8 hex digits"},
        {"a type in capitals", File(L"\"Count\"=DWORD:7\r\n"), 4, "neither a quoted text, dword: nor hex:"},
        {"# after a value", File(L"\"Count\"=dword:7 #seven\r\n"), 4, "1 to 8 hex digits"},
        {"more than a comment after a text", File(L"\"Greeting\"=\"hi\" there\r\n"), 4,
         "followed by more than a comment"},
        {"an escape reg import does not know", File(L"\"Greeting\"=\"a\\tb\"\r\n"), 4, "\\t is no escape"},
        {"the escape \\0", File(L"\"Greeting\"=\"a\\0b\"\r\n"), 4, "\\0 is no escape"},
        {"a quoted text that goes on at the next line", File(L"\"Greeting\"=\"abc\\\r\ndef\"\r\n"), 4,
         "does not end on its line"},
        {"hex that is not hex", File(L"\"VMenuActionIDList\"=hex:zz\r\n"), 4, "one or two hex digits"},
        {"a byte of three hex digits", File(L"\"VMenuActionIDList\"=hex:8c2,3\r\n"), 4, "one or two hex digits"},
        {"a blank before a comma", File(L"\"VMenuActionIDList\"=hex:8c ,23,00,00\r\n"), 4, "one or two hex digits"},
        {"a continuation right after a byte", File(L"\"VMenuActionIDList\"=hex:8c,23,00,00\\\r\n  31,01,00,00\r\n"),
         4, "one or two hex digits"},
        {"a continuation that begins with a comma", File(L"\"VMenuActionIDList\"=hex:8c,23,00,\\\r\n  ,00\r\n"), 5,
         "one or two hex digits"},
        {"a continuation into a key line", File(L"\"VMenuActionIDList\"=hex:8c,23,00,00,\\\r\n" + action), 5,
         "one or two hex digits"},
        {"a continuation into a value", File(L"\"VMenuActionIDList\"=hex:8c,23,00,00,\\\r\n\"Count\"=dword:1\r\n"),
         5, "one or two hex digits"},
        {"a # comment inside a continuation",
         File(L"\"VMenuActionIDList\"=hex:8c,23,00,00,\\\r\n# more\r\n  31,01,00,00\r\n"), 5, "one or two hex digits"},
        {"an unclosed text", File(L"\"Greeting\"=\"hello\r\n"), 4, "does not end on its line"},
        {"an unclosed key", File(L"[HKEY_CURRENT_USER\\Software\r\n"), 4, "no closing ']'"},
        {"more than a comment after a key line", Utf16(kHeader + Replace(KeyLine(), L"]", L"] there")), 3,
         "goes on after its closing ']'"},
        {"']' inside a key's path", File(KeyLine(L"\\Schemes\\X]Y\\9100")), 4, "holds ']'"},
        {"a control character in a scheme's name", File(KeyLine(L"\\Schemes\\A\tB\\9100")), 4, "control character"},
        {"a line break in a value name", File(L"\"Line\\nbreak\"=dword:1\r\n"), 4, "a line break"},
        {"a key line of 200 KB", File(L"[HKEY_CURRENT_USER\\Software\\" + std::wstring(200000, L'x') + L"]\r\n"), 4,
         "outside the user's product key"},
        {"a line of nothing known", File(L"rm -rf /\r\n"), 4, "neither a key, a value nor a comment"},
        {"a value before any key", Utf16(kHeader + L"\"Count\"=dword:1\r\n" + KeyLine()), 3, "before any key"},
        {"a good file with its last line bad",
         File(L"\"Count\"=dword:7\r\n" + action + L"\"Name\"=\"Camera\"\r\n\"Flags\"=hex:01\r\n"), 7,
         "is a number (dword:)"},
        // The header, exactly as regedit writes it.
        {"another header", Utf16(L"Windows Registry Editor Version 4.00\r\n\r\n" + KeyLine()), 1,
         "the first line is neither"},
        {"the header with blanks after it", Utf16(L"Windows Registry Editor Version 5.00 \r\n\r\n" + KeyLine()), 1,
         "the first line is neither"},
        {"the header in other letters", Utf16(L"windows registry editor version 5.00\r\n\r\n" + KeyLine()), 1,
         "the first line is neither"},
        {"UTF-16 without its byte-order mark", Utf16(kHeader + KeyLine()).substr(2), 1, "the first line is neither"},
        {"an empty file", "", 1, "the first line is neither"},
    };
  }();
  return files;
}

const std::vector<Undecodable>& UndecodableFiles() {
  // The first row holds C3 BC and C3 9F, valid UTF-8 pairs, and is to be told as such and not read
  // as ANSI text; the lone FC and DF in AcceptedFiles are not valid UTF-8 and do pass as ANSI. In
  // the second, the extra "A" leaves an odd number of bytes. In the third, C3 asks for a following
  // byte from 80 to BF and gets 28.
  static const std::vector<Undecodable> files = {
      {"UTF-8 without its byte-order mark",
       Narrow(kHeader + KeyLine()) + "\"Greeting\"=\"Gr\xC3\xBC\xC3\x9F" "e\"\r\n", "are UTF-8"},
      {"UTF-16 cut in a character", Utf16(kHeader) + "A", "in the middle of a character"},
      {"UTF-8 after its mark that is not UTF-8", "\xEF\xBB\xBF" + Narrow(kHeader) + "\xC3\x28\r\n", "is not UTF-8"},
  };
  return files;
}

} // namespace vel::test::settings_cases
