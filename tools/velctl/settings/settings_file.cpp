/*
 * Turns the text of a registry file into settings and settings back into such text, with the byte
 * encodings on either side. Decoding picks the encoding from the first bytes. The reader then
 * takes the lines in order: each key line sets the state by which the value lines under it are
 * judged, and what cannot be accepted is noted with its line while reading goes on, except that a
 * wrong first line ends it. Names and key paths are measured with the store's own functions. The
 * writer chooses for each value a form that the reader can take back.
 */
#include "settings/settings_file.h"

#include <array>
#include <cwchar>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/text.h"
#include "menu/menu_list.h"
#include "menu/menu_rules.h"
#include "store/action_keys.h"
#include "store/record_fields.h"

namespace velctl::settings {
namespace {

using View = std::wstring_view;

// The first line must equal one of these two exactly, in this case; only blanks before it are
// skipped. Which of them it is changes nothing later: how hex(1) bytes are read follows the
// encoding the caller passes.
constexpr wchar_t kHeader[] = L"Windows Registry Editor Version 5.00";
constexpr wchar_t kHeaderAnsi[] = L"REGEDIT4";
constexpr wchar_t kSchemes[] = L"Schemes";
// The registry's type numbers for a text and for binary data. In a file, hex(1): names the first,
// and hex: without a number means the second.
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
// Counts characters of the source text, so a shown text grows longer than this when Shown spells
// out control characters.
constexpr std::size_t kShownChars = 80;

// ASCII letters in either case, as the registry compares names.
wchar_t Fold(wchar_t c) { return vel::text::detail::FoldAscii(c); }

// Two names that EqualNoCase holds equal give the same folded string, which is what lets the
// reader's maps find a name in whatever case it is written.
std::wstring Folded(View text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = Fold(c);
  return out;
}

bool EqualNoCase(View a, View b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

View TrimLeft(View text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

// Nothing, or a comment: what may follow a value's data or a key line.
bool EndsHere(View rest) {
  rest = TrimLeft(rest);
  return rest.empty() || rest[0] == L';';
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// For messages only: the name is shortened and its control characters spelled out. Quoted, below,
// gives the whole name escaped for a file.
std::wstring Quote(const std::wstring& name) { return L"\"" + Shown(name) + L"\""; }

// ---- Writing ----------------------------------------------------------------

void AppendQuoted(std::wstring& out, const std::wstring& text) {
  // C:\a comes out as "C:\\a". Line breaks are not escaped here, so a text that holds one must
  // take the hex(1) form or it would split its line in two.
  out.push_back(L'"');
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') out.push_back(L'\\');
    out.push_back(c);
  }
  out.push_back(L'"');
}

std::wstring Quoted(const std::wstring& text) {
  std::wstring out;
  AppendQuoted(out, text);
  return out;
}

bool HasControl(const std::wstring& text) {
  // Everything below 0x20 counts, the tab and U+0000 too; 0x7F does not.
  for (wchar_t c : text) {
    if (c < 0x20) return true;
  }
  return false;
}

// "hex:" or "hex(1):" and the bytes, wrapped within 80 columns as regedit
// wraps them; lead is what stands before them on the line.
std::wstring HexData(const std::wstring& lead, const std::wstring& prefix, const std::vector<std::uint8_t>& bytes) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring out = lead + prefix;
  // Counting starts with what already stands on the line, so a long name leaves room for fewer
  // bytes before the first break.
  size_t column = out.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
    column += 2;
    // Only a byte with another after it gets a comma, and only after a comma can the line break,
    // so the list never ends in a dangling backslash. No bytes at all leave just the prefix, which
    // ReadHexList reads as an empty list.
    if (i + 1 < bytes.size()) {
      out.push_back(L',');
      ++column;
      // A continued line starts at column 2 and each byte with its comma takes 3: after 25 bytes
      // the column is 2 + 75 = 77, so the line breaks there and is 78 characters long with its
      // backslash.
      if (column > 76) {
        out += L"\\\r\n  ";
        column = 2;
      }
    }
  }
  return out;
}

// The value's line and its end, appended to out (a whole file is thousands
// of them, each written in place).
void AppendValueLine(std::wstring& out, const Value& value) {
  // The quoted form can say neither that a text lacks its terminator nor hold a line break, so
  // such texts go out as bytes instead. Numbers take dword: whatever the other fields hold.
  if (value.kind == Kind::kNumber || (!value.unterminated && !HasControl(value.text))) {
    AppendQuoted(out, value.name);
    out.push_back(L'=');
    if (value.kind == Kind::kNumber) {
      // "dword:" and 8 digits take 14 characters and the terminator one more, so 16 are enough for
      // any 32-bit number.
      wchar_t number[16];
      std::swprintf(number, 16, L"dword:%08lx", static_cast<unsigned long>(value.number));
      out += number;
    } else {
      AppendQuoted(out, value.text);
    }
  } else {
    std::vector<std::uint8_t> bytes;
    // Low byte first, as HexText reads them in a file that is not ANSI: the text A with its
    // terminator becomes hex(1):41,00,00,00.
    for (wchar_t c : value.text) {
      bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    }
    // These two zero bytes are all that tells a terminated text from an unterminated one when the
    // file is read again.
    if (!value.unterminated) bytes.insert(bytes.end(), {0, 0});
    out += HexData(Quoted(value.name) + L"=", L"hex(1):", bytes);
  }
  out += L"\r\n";
}

// ---- Reading ----------------------------------------------------------------

// The file's lines, each without its end: CR LF, a lone CR or a lone LF, as
// reg import takes them.
class Lines {
 public:
  // Keeps a reference, and the lines handed out are views into the same text, so the text must
  // outlive both this object and the views.
  explicit Lines(const std::wstring& text) : text_(text) {}

  bool Next(View& line) {
    // The last line is the one that reaches the end of the text, even when it is empty: an empty
    // text gives one empty line, and "a" with a line feed gives "a" and then an empty line.
    if (done_) return false;
    size_t end = at_;
    while (end < text_.size() && text_[end] != L'\r' && text_[end] != L'\n') ++end;
    line = View(text_).substr(at_, end - at_);
    ++number_;
    if (end == text_.size()) {
      done_ = true;
    } else {
      // CR LF is stepped over as one end, so the line numbers match what an editor shows; any
      // other end is one character.
      at_ = end + (text_[end] == L'\r' && end + 1 < text_.size() && text_[end + 1] == L'\n' ? 2 : 1);
    }
    return true;
  }
  size_t number() const { return number_; }

 private:
  const std::wstring& text_;
  size_t at_ = 0;
  size_t number_ = 0;
  bool done_ = false;
};

// What the last key line allows below it. Under kNone a value is refused as standing before any
// key, while under kRefused its syntax is still checked but its place is not reported again, the
// key having been told already.
enum class KeyKind { kNone, kRefused, kProduct, kNoValues, kAction };

// The data of one value line as written, before it is known whether the name may hold it. Only the
// members that belong to form have a meaning: hex_type and bytes with kHex, number with kNumber,
// text with kText.
struct Data {
  enum class Form { kText, kNumber, kHex, kDelete } form = Form::kText;
  std::wstring text;
  std::uint32_t number = 0;
  std::uint32_t hex_type = kRegBinary;
  std::vector<std::uint8_t> bytes;
};

constexpr wchar_t kNulRefused[] =
    L"the line holds the character U+0000, which would cut the name or text it stands in";

// Reads one text once. KeyLine sets key_ and action_; ValueLine parses a value, judges it by them
// and hands it to Keep or TakeMenu; every refusal goes through Refuse. The text and the decoder
// are held by reference and must outlive the reader.
class Reader {
 public:
  Reader(const std::wstring& text, Encoding encoding, const AnsiDecoder& ansi)
      : lines_(text), ansi_(ansi), ansi_texts_(encoding == Encoding::kAnsi) {}
  Reading Read();

 private:
  void Refuse(size_t line, std::wstring message) {
    // Every refusal is counted but only the first kMaxProblemsListed are stored, so the count
    // stays exact while a file full of errors cannot grow the list without bound.
    ++reading_.refused;
    if (reading_.problems.size() < kMaxProblemsListed) reading_.problems.push_back({line, std::move(message)});
  }
  bool ReadQuoted(size_t line, View text, size_t& at, std::wstring& out);
  bool ReadData(size_t line, View data, Data& out);
  bool ReadHexList(size_t line, View list, std::vector<std::uint8_t>& bytes);
  bool HexText(size_t line, const std::wstring& name, const std::vector<std::uint8_t>& bytes, Value& value);
  void KeyLine(size_t line, View text);
  void SchemesKey(size_t line, View inside, const std::vector<View>& parts);
  void ValueLine(size_t line, View text);
  bool TakeText(size_t line, Data& data, Value& value);
  void TakeMenu(size_t line, const std::wstring& name, const Data& data);
  void Keep(Value value);

  // Shared by Read and ReadHexList: continuation lines that the hex list takes from here are not
  // seen by Read again as lines of their own.
  Lines lines_;
  const AnsiDecoder& ansi_;
  const bool ansi_texts_;  // hex(1) texts in the ANSI code page
  Reading reading_;
  KeyKind key_ = KeyKind::kNone;
  // Has a meaning only while key_ is kAction. It is an index because a pointer into actions would
  // dangle once the vector grows.
  size_t action_ = 0;  // index into reading_.settings.actions
  // Names folded as the registry compares them, each to its place: actions
  // by scheme and ID, parameters by name; and the schemes. An action's
  // values can only be record fields: each field's place in the action's
  // values, by the field's place in the store's table (kNoPlace: not yet).
  static constexpr size_t kNoPlace = static_cast<size_t>(-1);
  using FieldPlaces = std::array<size_t, std::size(vel::store::kRecordFields)>;
  std::unordered_map<std::wstring, size_t> actions_;
  // Runs parallel to settings.actions: SchemesKey adds to both in one step, so action_ is an index
  // into either.
  std::vector<FieldPlaces> fields_;  // one per action
  std::unordered_map<std::wstring, size_t> parameters_;
  // Holds only the schemes that have a key line of their own; a scheme known just from the path of
  // an action is not entered.
  std::unordered_set<std::wstring> schemes_;
};

// A quoted text from at (after its opening quote) to its closing quote, with
// the escapes reg import reads: \\, \", \r and \n. at ends after the quote.
bool Reader::ReadQuoted(size_t line, View text, size_t& at, std::wstring& out) {
  out.clear();
  out.reserve(text.size() - at);  // at most the rest of the line: one allocation
  for (; at < text.size(); ++at) {
    const wchar_t c = text[at];
    if (c == L'"') {
      ++at;
      return true;
    }
    if (c != L'\\') {
      out.push_back(c);
      continue;
    }
    // A backslash as the last character escapes nothing, so the loop ends and the text is refused
    // as not ending on its line.
    if (++at == text.size()) break;
    switch (text[at]) {
      case L'\\':
      case L'"':
        out.push_back(text[at]);
        break;
      case L'r':
        out.push_back(L'\r');
        break;
      case L'n':
        out.push_back(L'\n');
        break;
      default:
        Refuse(line, std::wstring(L"\\") + text[at] +
                         L" is no escape reg import reads as written (it reads \\\\, \\\", \\r and \\n); write a "
                         L"backslash as \\\\");
        return false;
    }
  }
  Refuse(line, L"the quoted text does not end on its line");
  return false;
}

// Bytes of one or two hex digits, separated by commas; a line that ends with
// a comma and a backslash goes on at the next line that is neither blank nor
// a comment. The end of the file ends the list.
bool Reader::ReadHexList(size_t line, View list, std::vector<std::uint8_t>& bytes) {
  constexpr wchar_t kForm[] = L"hex data takes bytes of one or two hex digits, separated by commas";
  size_t i = 0;
  // True between a byte and its comma. It makes a comma legal only after a byte, so "01,,02" is
  // refused, and it makes a line continuation legal only after a comma.
  bool after_byte = false;
  for (;;) {
    if (after_byte) {
      if (i < list.size() && list[i] == L',') {
        ++i;
        after_byte = false;
        continue;
      }
      // Blanks may follow a comma but not stand before one: in "01 ,02" the rest after the blank
      // is neither empty nor a comment, so the list is refused.
      if (EndsHere(list.substr(i))) return true;
      Refuse(line, kForm);
      return false;
    }
    while (i < list.size() && IsBlank(list[i])) ++i;
    // Reached at the start or after a comma, so an empty list and one with a trailing comma are
    // both accepted.
    if (i == list.size() || list[i] == L';') return true;
    if (list[i] == L'\\') {
      if (!EndsHere(list.substr(i + 1))) {
        Refuse(line, L"hex data goes on at the next line only after a backslash that ends its line");
        return false;
      }
      View next;
      bool more = false;
      while (!more && lines_.Next(next)) {
        // From here on refusals name the continuation line. The caller's own number is a copy and
        // still names the line where the value began.
        line = lines_.number();
        // Read checks only the lines it fetches itself, so a continuation line has to be checked
        // for U+0000 here.
        if (next.find(L'\0') != View::npos) {
          Refuse(line, kNulRefused);
          return false;
        }
        next = TrimLeft(next);
        more = !next.empty() && next[0] != L';';
      }
      if (!more) return true;
      list = next;
      i = 0;
      continue;
    }
    int value = HexDigit(list[i]);
    if (value < 0) {
      Refuse(line, kForm);
      return false;
    }
    // One digit is a whole byte and a second shifts the first up: "7" is 7 and "1f" is 1 * 16 + 15
    // = 31. A third digit is refused below instead of starting a new byte.
    if (++i < list.size() && HexDigit(list[i]) >= 0) value = value * 16 + HexDigit(list[i++]);
    if (i < list.size() && HexDigit(list[i]) >= 0) {
      Refuse(line, kForm);
      return false;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
    after_byte = true;
  }
}

bool Reader::ReadData(size_t line, View data, Data& out) {
  // The forms are told apart by how the data begins, and the words dword and hex are taken only in
  // lower case. On false the reason has already been passed to Refuse, so callers just return.
  if (!data.empty() && data[0] == L'"') {
    size_t at = 1;
    out.form = Data::Form::kText;
    if (!ReadQuoted(line, data, at, out.text)) return false;
    if (!EndsHere(data.substr(at))) {
      Refuse(line, L"the quoted text is followed by more than a comment");
      return false;
    }
    return true;
  }
  // A removal is recognised as a form of its own so that ValueLine can refuse it by name rather
  // than as unreadable data.
  if (!data.empty() && data[0] == L'-' && EndsHere(data.substr(1))) {
    out.form = Data::Form::kDelete;
    return true;
  }
  if (data.substr(0, 6) == L"dword:") {
    size_t at = 6;
    while (at < data.size() && IsBlank(data[at])) ++at;
    size_t digits = 0;
    for (; at < data.size() && HexDigit(data[at]) >= 0; ++at, ++digits) {
      // More than 8 digits wrap around in 32 bits, which does no harm because the digit count then
      // refuses the line before the number is used.
      out.number = out.number * 16 + static_cast<std::uint32_t>(HexDigit(data[at]));
    }
    if (digits == 0 || digits > 8 || !EndsHere(data.substr(at))) {
      Refuse(line, L"a dword takes 1 to 8 hex digits");
      return false;
    }
    out.form = Data::Form::kNumber;
    return true;
  }
  if (data.substr(0, 3) == L"hex") {
    size_t at = 3;
    out.hex_type = kRegBinary;
    if (at < data.size() && data[at] == L'(') {
      std::uint32_t type = 0;
      size_t digits = 0;
      // Stopping at 8 digits keeps the type within 32 bits; a ninth digit then stands where the
      // ')' should be and is refused. The number is hexadecimal, so hex(10) is type 16.
      for (++at; at < data.size() && HexDigit(data[at]) >= 0 && digits < 8; ++at, ++digits) {
        type = type * 16 + static_cast<std::uint32_t>(HexDigit(data[at]));
      }
      if (digits == 0 || at >= data.size() || data[at] != L')') {
        Refuse(line, L"hex(N) takes a type number of 1 to 8 hex digits");
        return false;
      }
      ++at;
      out.hex_type = type;
    }
    // Without the colon nothing is returned here, and control falls to the general refusal at the
    // end.
    if (at < data.size() && data[at] == L':') {
      out.form = Data::Form::kHex;
      return ReadHexList(line, data.substr(at + 1), out.bytes);
    }
  }
  Refuse(line, L"the data is neither a quoted text, dword: nor hex:");
  return false;
}

// A text in the hex(1) form: UTF-16 little-endian (in a file read in the
// ANSI code page, bytes in it), with or without its one terminator.
bool Reader::HexText(size_t line, const std::wstring& name, const std::vector<std::uint8_t>& bytes, Value& value) {
  std::wstring& text = value.text;
  text.clear();
  bool nul = false;
  if (ansi_texts_) {
    std::string ansi(bytes.begin(), bytes.end());
    // An empty text is the same with a terminator or without.
    value.unterminated = !ansi.empty() && ansi.back() != '\0';
    // Exactly one terminator is taken off. Any zero byte still left is therefore inside the text
    // and is refused below.
    if (!ansi.empty() && !value.unterminated) ansi.pop_back();
    nul = ansi.find('\0') != std::string::npos;
    if (!nul && !ansi_(ansi, text)) {
      Refuse(line, Quote(name) + L" is not text in the system's ANSI code page");
      return false;
    }
  } else {
    // Checked first because the loop below reads the bytes in pairs and would run past the end of
    // an odd list.
    if (bytes.size() % 2 != 0) {
      Refuse(line, Quote(name) + L" has an odd number of bytes, which is no UTF-16 text");
      return false;
    }
    for (size_t i = 0; i < bytes.size(); i += 2) text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
    // The bytes 41,00,42,00 give AB unterminated, 41,00,00,00 give A terminated, and
    // 41,00,00,00,00,00 are refused, since one zero character is left after the terminator is
    // removed.
    value.unterminated = !text.empty() && text.back() != L'\0';
    if (!text.empty() && !value.unterminated) text.pop_back();
    nul = text.find(L'\0') != std::wstring::npos;
  }
  if (nul) {
    Refuse(line, Quote(name) + L" holds the character U+0000 inside its text, which would cut it");
    return false;
  }
  return true;
}

void Reader::KeyLine(size_t line, View text) {
  // Set before anything is tested, so that every early return leaves the key refused and its
  // values cannot land in the key before it. Only a key that passes all tests replaces this.
  key_ = KeyKind::kRefused;
  // The last ']' of the line is taken as the closing one. An earlier one, even where the last
  // stands in a comment, thus ends up inside the name and is refused below.
  const size_t close = text.rfind(L']');
  if (close == View::npos) {
    Refuse(line, L"the key line has no closing ']'");
    return;
  }
  if (!EndsHere(text.substr(close + 1))) {
    Refuse(line, L"the key line goes on after its closing ']'");
    return;
  }
  const View inside = text.substr(1, close - 1);
  const auto shown = [inside] { return Shown(std::wstring(inside)); };
  if (!inside.empty() && inside[0] == L'-') {
    Refuse(line, L"the line removes a key (" + Shown(std::wstring(inside.substr(1))) +
                     L"); an import only writes settings");
    return;
  }
  if (inside.find(L']') != View::npos) {
    Refuse(line, L"the key " + shown() + L" holds ']', which readers of registry files take in different ways");
    return;
  }
  // The root as regedit writes it, or its short form.
  const size_t slash = inside.find(L'\\');
  // Without a backslash slash is npos, and the whole of inside is the root.
  const View root = inside.substr(0, slash);
  const View product = vel::store::kProductKeyW;
  const View rest = slash == View::npos ? View() : inside.substr(slash + 1);
  // The product key must match as whole path components: after it comes the end or a backslash, so
  // a key whose name merely begins the same way is outside. The length is tested first, which
  // keeps the index in range.
  if ((!EqualNoCase(root, L"HKEY_CURRENT_USER") && !EqualNoCase(root, L"HKCU")) || rest.size() < product.size() ||
      !EqualNoCase(rest.substr(0, product.size()), product) ||
      (rest.size() > product.size() && rest[product.size()] != L'\\')) {
    Refuse(line, L"the key " + shown() + L" is outside the user's product key (" + UserProductKey() + L")");
    return;
  }
  // Set for any key at or below the product key, also for one that a later test refuses.
  reading_.settings.product_key = true;
  if (rest.size() == product.size()) {
    key_ = KeyKind::kProduct;
    return;
  }
  std::vector<View> parts;
  const View below = rest.substr(product.size() + 1);
  // Splits at every backslash and keeps empty pieces: a trailing backslash gives an empty last
  // part, which the next loop refuses. At least one part always results, so parts[0] exists.
  for (size_t start = 0;;) {
    const size_t next = below.find(L'\\', start);
    parts.push_back(below.substr(start, next == View::npos ? View::npos : next - start));
    if (next == View::npos) break;
    start = next + 1;
  }
  for (const View part : parts) {
    if (part.empty()) {
      Refuse(line, L"the key " + shown() + L" has an empty name in its path");
      return;
    }
  }
  if (!EqualNoCase(parts[0], kSchemes) || parts.size() > 3) {
    Refuse(line, L"the key " + shown() + L" is not one of the user's settings (the product key, Schemes\\SCHEME\\ID)");
    return;
  }
  SchemesKey(line, inside, parts);
}

// Schemes, Schemes\<scheme> or Schemes\<scheme>\<ID>, judged as the library
// will form the action's key path.
void Reader::SchemesKey(size_t line, View inside, const std::vector<View>& parts) {
  Settings& settings = reading_.settings;
  if (parts.size() == 1) {
    settings.schemes_key = true;
    key_ = KeyKind::kNoValues;
    return;
  }
  // Copied because a view has no terminator of its own and the store's functions take C strings.
  const std::wstring scheme(parts[1]);
  const std::wstring refused = JudgeSchemeName(scheme);
  if (!refused.empty()) {
    Refuse(line, L"the scheme's name " + Quote(scheme) + L" " + refused);
    return;
  }
  // For a key that names only a scheme the ID stays 0, the one JudgeSchemeName has just measured
  // with, so the length test below can fail only for a key with an ID.
  std::uint32_t id = 0;
  if (parts.size() == 3 && !vel::store::ParseActionKey(std::wstring(parts[2]).c_str(), id)) {
    Refuse(line, L"the key " + Shown(std::wstring(inside)) +
                     L" does not name an action ID as the library writes it (signed decimal)");
    return;
  }
  wchar_t path[vel::kMaxPath];
  // Only the verdict matters; the path itself is dropped. A scheme that fits with ID 0 can still
  // be too long with an ID of more digits, hence this second test.
  if (vel::store::FormatActionKeyPath(scheme.c_str(), id, path, vel::kMaxPath) != vel::kOk) {
    Refuse(line, L"the scheme's name " + Quote(scheme) + L" is too long for action " + ActionKeyName(id) +
                     L": the library's key path of it would take more than " + std::to_wstring(vel::kMaxPath - 1) +
                     L" characters");
    return;
  }
  if (parts.size() == 2) {
    // A scheme named twice, in whatever case, is kept once with its first spelling.
    if (schemes_.insert(Folded(scheme)).second) settings.scheme_keys.push_back(scheme);
    key_ = KeyKind::kNoValues;
    return;
  }
  key_ = KeyKind::kAction;
  // The ID enters the map as the library writes it, not as the file spells it, and a scheme cannot
  // hold the backslash that joins the two, so different actions never share an entry. A key that
  // appears again finds its earlier place, and its values join that action.
  const auto found = actions_.emplace(Folded(scheme) + L"\\" + ActionKeyName(id), settings.actions.size());
  action_ = found.first->second;
  if (found.second) {
    settings.actions.push_back(Action{scheme, id, {}, line});
    fields_.emplace_back();
    fields_.back().fill(kNoPlace);
  }
}

bool Reader::TakeText(size_t line, Data& data, Value& value) {
  const std::wstring& name = value.name;
  if (data.form == Data::Form::kText) {
    // Moves the text out, so data.text must not be used after this.
    value.text = std::move(data.text);
  } else if (data.form != Data::Form::kHex || data.hex_type != kRegSz) {
    Refuse(line, Quote(name) + L" is a text (REG_SZ): a quoted text or hex(1)");
    return false;
  } else if (!HexText(line, name, data.bytes, value)) {
    return false;
  }
  // The limit depends on whether a terminator is stored with the text; the size compared never
  // includes it.
  const size_t most = value.unterminated ? kMaxUnterminatedTextChars : kMaxTextChars;
  if (value.text.size() > most) {
    Refuse(line, Quote(name) + L" has " + std::to_wstring(value.text.size()) +
                     L" characters; the library reads texts of at most " + std::to_wstring(kMaxTextChars) +
                     (value.unterminated ? L" and their terminator, or " + std::to_wstring(most) + L" stored without one"
                                         : std::wstring()));
    return false;
  }
  return true;
}

// The quick-menu list: binary, whole 32-bit action IDs, as many as a menu holds.
void Reader::TakeMenu(size_t line, const std::wstring& name, const Data& data) {
  if (data.form != Data::Form::kHex || data.hex_type != kRegBinary) {
    Refuse(line, L"the quick-menu list " + Quote(name) + L" is binary data (hex:)");
    return;
  }
  // Has to pass before the entries are counted, since a list with part of an ID at its end has no
  // whole count.
  if (data.bytes.size() % vel::menu::kMenuListIdBytes != 0) {
    Refuse(line, L"the quick-menu list has " + std::to_wstring(data.bytes.size()) +
                     L" bytes, which are not whole 32-bit action IDs");
    return;
  }
  const std::size_t entries = vel::menu::MenuListCount(data.bytes.size());
  if (entries > vel::menu::kMaxEntries) {
    Refuse(line, L"the quick menu has " + std::to_wstring(entries) + L" entries; it holds at most " +
                     std::to_wstring(vel::menu::kMaxEntries));
    return;
  }
  Settings& settings = reading_.settings;
  // A later list replaces the earlier bytes and line, but the name keeps its first spelling, as
  // Keep does for other values.
  if (!settings.has_menu) settings.menu_name = name;
  settings.has_menu = true;
  settings.menu = data.bytes;
  settings.menu_line = line;
}

// The last of values of one name wins, as reg import has it; the name keeps
// the spelling that created it.
void Reader::Keep(Value value) {
  const bool in_action = key_ == KeyKind::kAction;
  auto& values = in_action ? reading_.settings.actions[action_].values : reading_.settings.parameters;
  size_t* place = nullptr;
  if (in_action) {
    // The field is not null here: ValueLine has already looked the same name up through FieldKind.
    // A new caller must do so too, because the subtraction below needs a pointer into the table.
    const vel::store::RecordField* field = vel::store::FindRecordField(value.name.data(), value.name.size());
    place = &fields_[action_][static_cast<size_t>(field - vel::store::kRecordFields)];
  } else {
    // For a name seen before, emplace changes nothing and gives back its existing place; a new
    // name gets kNoPlace, which is filled in just below.
    place = &parameters_.emplace(Folded(value.name), kNoPlace).first->second;
  }
  if (*place == kNoPlace) {
    *place = values.size();
    values.push_back(std::move(value));
    return;
  }
  Value& earlier = values[*place];
  // The earlier name must be taken out before the assignment overwrites it. With "Abc" set to 1
  // and later "ABC" set to 2, one value remains at the first place, named Abc, with 2 and the
  // later line.
  value.name = std::move(earlier.name);
  earlier = std::move(value);
}

void Reader::ValueLine(size_t line, View text) {
  std::wstring name;
  // Steps over the opening quote or the '@'. For '@' the name stays empty.
  size_t at = 1;
  const bool at_sign = text[0] == L'@';
  if (!at_sign && !ReadQuoted(line, text, at, name)) return;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at >= text.size() || text[at] != L'=') {
    Refuse(line, L"the value has no '=' after its name");
    return;
  }
  Data data;
  // Read before the key is considered, because hex data may go on over several lines. Were it
  // skipped under a refused key, those lines would come back to Read as lines of their own and be
  // refused one by one.
  if (!ReadData(line, TrimLeft(text.substr(at + 1)), data)) return;
  if (key_ == KeyKind::kRefused) return;  // told with its key
  if (key_ == KeyKind::kNone) {
    Refuse(line, L"the value stands before any key");
    return;
  }
  if (at_sign) {
    Refuse(line, L"the key's default value (@) is not one of the settings");
    return;
  }
  if (data.form == Data::Form::kDelete) {
    Refuse(line, L"the line removes the value " + Quote(name) + L"; an import only writes settings");
    return;
  }
  if (key_ == KeyKind::kNoValues) {
    Refuse(line, L"the value " + Quote(name) + L" stands in a key that holds no settings of its own");
    return;
  }
  const std::wstring refused = JudgeValueName(name);
  if (!refused.empty()) {
    Refuse(line, L"the value name " + Quote(name) + L" " + refused);
    return;
  }
  // Only directly in the product key does this name mean the menu; in an action's key it is judged
  // as a field like any other.
  if (key_ == KeyKind::kProduct && EqualNoCase(name, vel::menu::kMenuListValue)) {
    TakeMenu(line, name, data);
    return;
  }
  Value value;
  value.name = std::move(name);
  value.line = line;
  // In an action's key the store's table fixes the kind and the data must fit it. In the product
  // key any name is allowed, and the kind follows from the data.
  Kind kind = Kind::kNumber;
  if (key_ == KeyKind::kAction) {
    if (!FieldKind(value.name, kind)) {
      Refuse(line, Quote(value.name) + L" is not a field of an action's record");
      return;
    }
  } else if (data.form == Data::Form::kHex && data.hex_type != kRegSz) {
    Refuse(line, L"the parameter " + Quote(value.name) + L" is neither a number (dword:) nor a text");
    return;
  } else {
    // What is left besides a number is a quoted text or hex(1), as removals and other hex types
    // have been refused by now.
    kind = data.form == Data::Form::kNumber ? Kind::kNumber : Kind::kText;
  }
  value.kind = kind;
  if (kind == Kind::kNumber) {
    if (data.form != Data::Form::kNumber) {
      Refuse(line, Quote(value.name) + L" is a number (dword:)");
      return;
    }
    value.number = data.number;
  } else if (!TakeText(line, data, value)) {
    return;
  }
  Keep(std::move(value));
}

Reading Reader::Read() {
  View line;
  const bool any = lines_.Next(line);
  const View header = any ? TrimLeft(line) : View();
  // Without a known header nothing further is read, so the file yields this one problem and no
  // settings. An empty file arrives here with one empty line.
  if (header != kHeader && header != kHeaderAnsi) {
    Refuse(1, std::wstring(L"the first line is neither \"") + kHeader + L"\" nor \"" + kHeaderAnsi + L"\"");
    // A member is not moved on return by itself; the move avoids copying all the settings and
    // leaves the reader spent.
    return std::move(reading_);
  }
  while (lines_.Next(line)) {
    // Taken before the line is handled, since ReadHexList moves the count on when a value
    // continues over several lines.
    const size_t number = lines_.number();
    const View text = TrimLeft(line);
    if (line.find(L'\0') != View::npos) {
      // The line is refused, but it still ends the key before it; otherwise the values that follow
      // would be filed under that earlier key.
      if (!text.empty() && text[0] == L'[') key_ = KeyKind::kRefused;
      Refuse(number, kNulRefused);
    } else if (text.empty() || text[0] == L';' || text[0] == L'#') {
      // A comment ends its line, whatever it ends with.
    } else if (text[0] == L'[') {
      KeyLine(number, text);
    } else if (text[0] == L'"' || text[0] == L'@') {
      ValueLine(number, text);
    } else {
      Refuse(number, L"the line is neither a key, a value nor a comment: " + Shown(std::wstring(text)));
    }
  }
  return std::move(reading_);
}

// Strict UTF-8: no overlong forms, surrogates or values beyond U+10FFFF.
bool DecodeUtf8(const std::string& bytes, size_t i, std::wstring& text) {
  // Starts at i so that a caller can step over the byte-order mark. On failure text may already
  // hold the characters before the bad one, so it is of use only when the result is true.
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    std::uint32_t code = 0;
    size_t more = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F;
      more = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F;
      more = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07;
      more = 3;
    } else {
      return false;
    }
    // The last byte of the sequence is at i + more and must lie within the text: a two-byte lead
    // as the final byte gives i + 1 == size and is refused.
    if (i + more >= bytes.size()) return false;  // cut short
    for (size_t k = 1; k <= more; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each further byte adds 6 bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    // The smallest code that needs each length, indexed by the count of further bytes. C0 80
    // decodes to 0, which is below 0x80, and is refused as overlong.
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code >= 0x10000) {
      // Beyond U+FFFF a character takes two UTF-16 units: U+1F600 leaves 0xF600, whose upper part
      // 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
      code -= 0x10000;
      text.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
      text.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else {
      text.push_back(static_cast<wchar_t>(code));
    }
    i += more + 1;
  }
  return true;
}

bool IsDeviceBase(const std::wstring& base) {
  // The comparison is exact, so the base must arrive as DevicePath prepares it: folded, and
  // without extension or trailing spaces.
  static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
  for (const wchar_t* name : kNames) {
    if (base == name) return true;
  }
  // COM1 to COM9 and LPT1 to LPT9, also with the superscript digits 1 to 3.
  if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0)) return false;
  const wchar_t digit = base[3];
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

} // namespace

// The line number is left out, here and in the two comparisons below, so settings read from files
// laid out differently can still be equal. Names are compared with their case.
bool operator==(const Value& a, const Value& b) {
  return a.name == b.name && a.kind == b.kind && a.number == b.number && a.text == b.text &&
         a.unterminated == b.unterminated;
}

bool operator==(const Action& a, const Action& b) {
  return a.scheme == b.scheme && a.id == b.id && a.values == b.values;
}

bool operator==(const Settings& a, const Settings& b) {
  // The menu's name and bytes count only when there is a menu. Parameters, schemes and actions
  // must also stand in the same order.
  return a.product_key == b.product_key && a.parameters == b.parameters && a.has_menu == b.has_menu &&
         (!a.has_menu || (a.menu_name == b.menu_name && a.menu == b.menu)) && a.schemes_key == b.schemes_key &&
         a.scheme_keys == b.scheme_keys && a.actions == b.actions;
}

std::wstring UserProductKey() { return std::wstring(L"HKEY_CURRENT_USER\\") + vel::store::kProductKeyW; }

bool FieldKind(const std::wstring& name, Kind& kind) {
  const vel::store::RecordField* field = vel::store::FindRecordField(name.data(), name.size());
  // An unknown name leaves kind as it was.
  if (field == nullptr) return false;
  kind = field->kind;
  return true;
}

std::wstring ActionKeyName(std::uint32_t id) {
  wchar_t written[vel::store::kActionKeyNameChars];
  vel::store::FormatActionKeyName(id, written);
  return written;
}

std::wstring UnsafeName(const std::wstring& name, NameOf what) {
  // U+0000 and line breaks are reported as soon as they are met, while another control character
  // is only remembered: a tab followed by a line feed is reported as a line break.
  bool control = false;
  for (wchar_t c : name) {
    if (c == L'\0') return L"the character U+0000";
    if (c == L'\r' || c == L'\n') return L"a line break";
    if (c < 0x20 || c == 0x7F) control = true;
  }
  if (control) return L"a control character";
  // A ']' matters only in a key's name, where KeyLine would refuse the line; in a value's name the
  // quotes enclose it. An empty result means nothing was found.
  if (what == NameOf::kKey && name.find(L']') != std::wstring::npos) return L"the character ']'";
  return std::wstring();
}

std::wstring JudgeValueName(const std::wstring& name) {
  // The result is the rest of a sentence that the caller begins with the name, and an empty result
  // means the name is accepted.
  if (name.empty()) return L"is the key's default value (as @ is), which is not one of the settings";
  const std::wstring unsafe = UnsafeName(name, NameOf::kValue);
  if (!unsafe.empty()) return L"holds " + unsafe + L", which a registry file cannot carry safely";
  if (name.size() > kMaxNameChars) {
    return L"has " + std::to_wstring(name.size()) + L" characters; the library takes names of at most " +
           std::to_wstring(kMaxNameChars);
  }
  return std::wstring();
}

std::wstring JudgeSchemeName(const std::wstring& scheme) {
  // Passing is needed but not enough: an ID longer than 0 lengthens the path, so SchemesKey
  // measures again with the real one.
  const std::wstring unsafe = UnsafeName(scheme, NameOf::kKey);
  if (!unsafe.empty()) return L"holds " + unsafe + L", which a registry file cannot carry safely";
  // The shortest action ID, 0, gives the shortest key path.
  wchar_t path[vel::kMaxPath];
  if (vel::store::FormatActionKeyPath(scheme.c_str(), 0, path, vel::kMaxPath) != vel::kOk) {
    return L"is too long: the library's key path of an action in it would take more than " +
           std::to_wstring(vel::kMaxPath - 1) + L" characters";
  }
  return std::wstring();
}

std::wstring Shown(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Reached only when there is an 81st character, so a text of exactly 80 is shown whole and
    // without the ellipsis.
    if (i == kShownChars) return out + L"\u2026";
    const wchar_t c = text[i];
    if (c < 0x20 || c == 0x7F) {
      wchar_t code[12];
      // U+0007 is shown as <U+0007>, 8 characters and a terminator, which fits in 12. Raw control
      // characters could break up the message.
      std::swprintf(code, 12, L"<U+%04X>", static_cast<unsigned>(c));
      out += code;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Scheme names go between the brackets unescaped, so they must have passed JudgeSchemeName: a ']'
// or a line break in one would give a key line that the reader refuses. The result is text with CR
// LF ends, still to be encoded.
std::wstring WriteRegFile(const Settings& settings) {
  const std::wstring product = UserProductKey();
  std::wstring out = std::wstring(kHeader) + L"\r\n";
  // Values need a key line to stand under, so it is written whenever there are parameters or a
  // menu, even if product_key is not set.
  if (settings.product_key || !settings.parameters.empty() || settings.has_menu) {
    out += L"\r\n[" + product + L"]\r\n";
    for (const Value& value : settings.parameters) AppendValueLine(out, value);
    if (settings.has_menu) out += HexData(Quoted(settings.menu_name) + L"=", L"hex:", settings.menu) + L"\r\n";
  }
  const std::wstring schemes = product + L"\\" + kSchemes;
  if (settings.schemes_key) out += L"\r\n[" + schemes + L"]\r\n";
  for (const std::wstring& scheme : settings.scheme_keys) out += L"\r\n[" + schemes + L"\\" + scheme + L"]\r\n";
  for (const Action& action : settings.actions) {
    out += L"\r\n[";
    out += schemes;
    out += L"\\";
    out += action.scheme;
    out += L"\\";
    out += ActionKeyName(action.id);
    out += L"]\r\n";
    for (const Value& value : action.values) AppendValueLine(out, value);
  }
  return out;
}

Reading ReadRegFile(const std::wstring& text, Encoding encoding, const AnsiDecoder& ansi) {
  // The temporary reader lives to the end of this statement, so its references to text and ansi
  // hold throughout, and the result is moved out before it goes.
  return Reader(text, encoding, ansi).Read();
}

Decoded DecodeFile(const std::string& bytes, const AnsiDecoder& ansi) {
  Decoded out;
  // A plain char may be signed, and then 0xFF would read as -1 and never match the byte-order
  // mark.
  const auto byte = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    if (bytes.size() % 2 != 0) {
      out.why = L"the file begins as UTF-16 but ends in the middle of a character";
      return out;
    }
    out.text.reserve(bytes.size() / 2);
    // Starts after the two bytes of the mark and joins pairs low byte first. Surrogates are passed
    // on as they are, without checking that they form pairs.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) out.text.push_back(static_cast<wchar_t>(byte(i) | (byte(i + 1) << 8)));
    out.ok = true;
    return out;
  }
  // A file shorter than three bytes simply compares unequal here, so no separate size test is
  // needed.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    out.encoding = Encoding::kUtf8;
    out.ok = DecodeUtf8(bytes, 3, out.text);
    if (!out.ok) out.why = L"the file begins as UTF-8 but is not UTF-8 text";
    return out;
  }
  out.encoding = Encoding::kAnsi;
  bool ascii = true;
  // Text that is ASCII throughout needs no decoder. The encoding still stays kAnsi, so the reader
  // takes hex(1) data in such a file as single ANSI bytes, not as UTF-16.
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    out.text.assign(bytes.begin(), bytes.end());
    out.ok = true;
    return out;
  }
  std::wstring utf8;
  // Tested before the ANSI decoder, which may accept the same bytes as other characters: C3 A9 is
  // one letter in UTF-8 but two in code page 1252. Such a file is refused so that names and texts
  // are not silently changed.
  if (DecodeUtf8(bytes, 0, utf8)) {
    out.why = L"the file has no byte-order mark, so reg import reads it in the system's ANSI code page, but its "
              L"characters beyond ASCII are UTF-8; save it as UTF-16 (as velctl export and regedit write it) or as "
              L"UTF-8 with its byte-order mark";
    return out;
  }
  out.ok = ansi(bytes, out.text);
  if (!out.ok) out.why = L"the file is neither UTF-16 nor text in the system's ANSI code page";
  return out;
}

std::string EncodeUtf16(const std::wstring& text) {
  // The byte-order mark by which DecodeFile recognises UTF-16; without it the file would be taken
  // as ANSI.
  std::string out = "\xFF\xFE";
  out.reserve(2 + 2 * text.size());
  for (wchar_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return out;
}

std::wstring DevicePath(const std::wstring& path) {
  const auto prefixed = [&path](const wchar_t* prefix) {
    // Only the third character, '.' or '?', is compared with the prefix; the other three may be
    // either slash, so //./ is caught as well. The size is tested first because four characters
    // are indexed.
    return path.size() >= 4 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
           path[2] == prefix[2] && (path[3] == L'\\' || path[3] == L'/');
  };
  if (prefixed(L"\\\\.\\")) return L"the path " + Shown(path) + L" is in the device namespace (\\\\.\\), not a file";
  if (prefixed(L"\\\\?\\")) {
    const std::wstring rest = path.substr(4);
    const bool drive = rest.size() >= 2 && rest[1] == L':';
    if (!drive && !EqualNoCase(View(rest).substr(0, 4), L"UNC\\")) {
      return L"the path " + Shown(path) + L" names no file on a drive or a share";
    }
  }
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring last = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (last.size() >= 2 && last[1] == L':') last.erase(0, 2);  // "C:COM1"
  // The name is cut at its first dot or colon and loses trailing spaces, so "nul.txt", "COM1:" and
  // "NUL .reg" are all told as devices.
  std::wstring base = Folded(last.substr(0, last.find_first_of(L".:")));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  if (IsDeviceBase(base)) return L"the name " + Shown(last) + L" names a device, not a file";
  return std::wstring();
}

// Only 1 takes the singular; 0 is written with the plural word.
std::wstring Count(std::size_t n, const wchar_t* one, const wchar_t* many) {
  return std::to_wstring(n) + L" " + (n == 1 ? one : many);
}

} // namespace velctl::settings
