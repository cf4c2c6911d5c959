#include "settings/settings_file.h"

#include <cwchar>

#include "common/text.h"
#include "menu/menu_list.h"
#include "menu/menu_rules.h"
#include "store/action_keys.h"

namespace velctl::settings {
namespace {

constexpr wchar_t kHeader[] = L"Windows Registry Editor Version 5.00";
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;

wchar_t Fold(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

std::wstring TrimRight(std::wstring text) {
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\r')) text.pop_back();
  return text;
}

std::wstring TrimLeft(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  return text.substr(i);
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

std::wstring Quoted(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') out.push_back(L'\\');
    out.push_back(c);
  }
  return out + L"\"";
}

bool HasControl(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c < 0x20) return true;
  }
  return false;
}

// "hex:" or "hex(1):" and the bytes, wrapped as regedit wraps them.
std::wstring HexData(const std::wstring& prefix, const std::vector<std::uint8_t>& bytes) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring out = prefix;
  size_t column = out.size();
  for (size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
    column += 2;
    if (i + 1 < bytes.size()) {
      out.push_back(L',');
      ++column;
      if (column > 76) {
        out += L"\\\r\n  ";
        column = 2;
      }
    }
  }
  return out;
}

std::wstring ValueLine(const Value& value) {
  std::wstring line = Quoted(value.name) + L"=";
  if (value.kind == Kind::kNumber) {
    wchar_t number[16];
    std::swprintf(number, 16, L"dword:%08lx", static_cast<unsigned long>(value.number));
    return line + number;
  }
  if (!HasControl(value.text)) return line + Quoted(value.text);
  std::vector<std::uint8_t> bytes;
  for (wchar_t c : value.text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return line + HexData(L"hex(1):", bytes);
}

// ---- Reading ----------------------------------------------------------------

enum class KeyKind { kNone, kRefused, kProduct, kNoValues, kAction };

struct Data {
  enum class Form { kText, kNumber, kHex, kDelete } form = Form::kText;
  std::wstring text;
  std::uint32_t number = 0;
  std::uint32_t hex_type = kRegBinary;
  std::vector<std::uint8_t> bytes;
};

// A quoted text from at (after its opening quote) with \\ and \" escapes;
// at ends after the closing quote. False when it does not end.
bool ReadQuoted(const std::wstring& line, size_t& at, std::wstring& text) {
  text.clear();
  for (; at < line.size(); ++at) {
    const wchar_t c = line[at];
    if (c == L'"') {
      ++at;
      return true;
    }
    if (c == L'\\' && at + 1 < line.size() && (line[at + 1] == L'\\' || line[at + 1] == L'"')) ++at;
    text.push_back(line[at]);
  }
  return false;
}

bool ReadData(const std::wstring& data, Data& out, std::wstring& why) {
  if (data == L"-") {
    out.form = Data::Form::kDelete;
    return true;
  }
  if (!data.empty() && data[0] == L'"') {
    size_t at = 1;
    out.form = Data::Form::kText;
    if (!ReadQuoted(data, at, out.text) || !TrimLeft(data.substr(at)).empty()) {
      why = L"the text is not one quoted text";
      return false;
    }
    return true;
  }
  if (data.compare(0, 6, L"dword:") == 0) {
    const std::wstring digits = data.substr(6);
    if (digits.empty() || digits.size() > 8) {
      why = L"a dword takes 1 to 8 hex digits";
      return false;
    }
    out.form = Data::Form::kNumber;
    for (wchar_t c : digits) {
      if (HexDigit(c) < 0) {
        why = L"a dword takes 1 to 8 hex digits";
        return false;
      }
      out.number = out.number * 16 + static_cast<std::uint32_t>(HexDigit(c));
    }
    return true;
  }
  if (data.compare(0, 3, L"hex") == 0) {
    size_t at = 3;
    out.hex_type = kRegBinary;
    if (at < data.size() && data[at] == L'(') {
      std::uint32_t type = 0;
      size_t digits = 0;
      for (++at; at < data.size() && HexDigit(data[at]) >= 0 && digits < 8; ++at, ++digits) {
        type = type * 16 + static_cast<std::uint32_t>(HexDigit(data[at]));
      }
      if (digits == 0 || at >= data.size() || data[at] != L')') {
        why = L"hex(N) takes a type number in hex";
        return false;
      }
      ++at;
      out.hex_type = type;
    }
    if (at >= data.size() || data[at] != L':') {
      why = L"the data is neither a quoted text, dword: nor hex:";
      return false;
    }
    out.form = Data::Form::kHex;
    const std::wstring list = data.substr(at + 1);
    size_t i = 0;
    while (i < list.size()) {
      while (i < list.size() && (list[i] == L' ' || list[i] == L'\t')) ++i;
      if (i >= list.size()) break;
      if (i + 1 >= list.size() || HexDigit(list[i]) < 0 || HexDigit(list[i + 1]) < 0) {
        why = L"hex data takes two hex digits a byte, separated by commas";
        return false;
      }
      out.bytes.push_back(static_cast<std::uint8_t>(HexDigit(list[i]) * 16 + HexDigit(list[i + 1])));
      i += 2;
      while (i < list.size() && (list[i] == L' ' || list[i] == L'\t')) ++i;
      if (i < list.size()) {
        if (list[i] != L',') {
          why = L"hex data takes two hex digits a byte, separated by commas";
          return false;
        }
        ++i;
      }
    }
    return true;
  }
  why = L"the data is neither a quoted text, dword: nor hex:";
  return false;
}

// A text in the hex(1) form: UTF-16 little-endian, its terminator left off.
bool HexText(const std::vector<std::uint8_t>& bytes, std::wstring& text) {
  if (bytes.size() % 2 != 0) return false;
  text.clear();
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text.find(L'\0') == std::wstring::npos;
}

class Reader {
 public:
  Reading Read(const std::wstring& text);

 private:
  void Refuse(size_t line, const std::wstring& message) { reading_.problems.push_back({line, message}); }
  void Key(size_t line, const std::wstring& path);
  void ValueOf(size_t line, const std::wstring& text);
  bool TakeText(size_t line, const std::wstring& name, const Data& data, std::wstring& text);

  Reading reading_;
  KeyKind key_ = KeyKind::kNone;
  size_t action_ = 0;  // index into reading_.settings.actions
};

void Reader::Key(size_t line, const std::wstring& inside) {
  key_ = KeyKind::kRefused;
  if (!inside.empty() && inside[0] == L'-') {
    Refuse(line, L"the line removes a key (" + inside.substr(1) + L"); an import only writes settings");
    return;
  }
  const std::wstring product = UserProductKey();
  const bool is_product = EqualNoCase(inside, product);
  if (!is_product && !(inside.size() > product.size() && EqualNoCase(inside.substr(0, product.size()), product) &&
                       inside[product.size()] == L'\\')) {
    Refuse(line, L"the key " + inside + L" is outside the user's product key (" + product + L")");
    return;
  }
  if (is_product) {
    key_ = KeyKind::kProduct;
    return;
  }
  std::vector<std::wstring> parts;
  std::wstring rest = inside.substr(product.size() + 1);
  for (size_t start = 0;;) {
    const size_t slash = rest.find(L'\\', start);
    parts.push_back(rest.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start));
    if (slash == std::wstring::npos) break;
    start = slash + 1;
  }
  for (const std::wstring& part : parts) {
    if (part.empty()) {
      Refuse(line, L"the key " + inside + L" has an empty name in its path");
      return;
    }
  }
  if (!EqualNoCase(parts[0], L"Schemes") || parts.size() > 3) {
    Refuse(line, L"the key " + inside + L" is not one of the user's settings (the product key, Schemes\\SCHEME\\ID)");
    return;
  }
  if (parts.size() < 3) {
    key_ = KeyKind::kNoValues;
    return;
  }
  std::uint32_t id = 0;
  if (!vel::store::ParseActionKey(parts[2].c_str(), id)) {
    Refuse(line, L"the key " + inside + L" does not name an action ID as the library writes it (signed decimal)");
    return;
  }
  key_ = KeyKind::kAction;
  auto& actions = reading_.settings.actions;
  for (action_ = 0; action_ < actions.size(); ++action_) {
    if (actions[action_].id == id && actions[action_].scheme == parts[1]) return;
  }
  actions.push_back(Action{parts[1], id, {}, line});
}

bool Reader::TakeText(size_t line, const std::wstring& name, const Data& data, std::wstring& text) {
  if (data.form == Data::Form::kText) {
    text = data.text;
  } else if (data.form == Data::Form::kHex && data.hex_type == kRegSz && HexText(data.bytes, text)) {
  } else {
    Refuse(line, L"\"" + name + L"\" is a text (REG_SZ): a quoted text or hex(1)");
    return false;
  }
  if (text.size() > kMaxTextChars) {
    Refuse(line, L"\"" + name + L"\" has " + std::to_wstring(text.size()) + L" characters; the library writes at most " +
                     std::to_wstring(kMaxTextChars));
    return false;
  }
  return true;
}

void Reader::ValueOf(size_t line, const std::wstring& text) {
  std::wstring name;
  size_t at = 0;
  if (text[0] == L'@') {
    at = 1;
  } else if (text[0] != L'"' || !ReadQuoted(text, ++at, name)) {
    Refuse(line, L"the line is neither a key, a value nor a comment");
    return;
  }
  while (at < text.size() && (text[at] == L' ' || text[at] == L'\t')) ++at;
  if (at >= text.size() || text[at] != L'=') {
    Refuse(line, L"the value has no '=' after its name");
    return;
  }
  Data data;
  std::wstring why;
  if (!ReadData(TrimLeft(text.substr(at + 1)), data, why)) {
    Refuse(line, why);
    return;
  }
  if (key_ == KeyKind::kRefused) return;  // told with its key
  if (key_ == KeyKind::kNone) {
    Refuse(line, L"the value stands before any key");
    return;
  }
  if (text[0] == L'@') {
    Refuse(line, L"the key's default value (@) is not one of the settings");
    return;
  }
  if (data.form == Data::Form::kDelete) {
    Refuse(line, L"the line removes the value \"" + name + L"\"; an import only writes settings");
    return;
  }
  if (key_ == KeyKind::kNoValues) {
    Refuse(line, L"the value \"" + name + L"\" stands in a key that holds no settings of its own");
    return;
  }
  Value value;
  value.name = name;
  value.line = line;
  Kind kind = Kind::kNumber;
  if (key_ == KeyKind::kAction) {
    if (!FieldKind(name, kind)) {
      Refuse(line, L"\"" + name + L"\" is not a field of an action's record");
      return;
    }
  } else if (EqualNoCase(name, vel::menu::kMenuListValue)) {
    if (data.form != Data::Form::kHex || data.hex_type != kRegBinary) {
      Refuse(line, L"the quick-menu list \"" + name + L"\" is binary data (hex:)");
      return;
    }
    if (data.bytes.size() % vel::menu::kMenuListIdBytes != 0) {
      Refuse(line, L"the quick-menu list has " + std::to_wstring(data.bytes.size()) +
                       L" bytes, which are not whole 32-bit action IDs");
      return;
    }
    if (vel::menu::MenuListCount(data.bytes.size()) > vel::menu::kMaxEntries) {
      Refuse(line, L"the quick menu has " + std::to_wstring(vel::menu::MenuListCount(data.bytes.size())) +
                       L" entries; it holds at most " + std::to_wstring(vel::menu::kMaxEntries));
      return;
    }
    reading_.settings.has_menu = true;
    reading_.settings.menu = data.bytes;
    reading_.settings.menu_line = line;
    return;
  } else if (data.form == Data::Form::kHex && data.hex_type != kRegSz) {
    Refuse(line, L"the parameter \"" + name + L"\" is neither a number (dword:) nor a text");
    return;
  } else {
    kind = data.form == Data::Form::kNumber ? Kind::kNumber : Kind::kText;
  }
  value.kind = kind;
  if (kind == Kind::kNumber) {
    if (data.form != Data::Form::kNumber) {
      Refuse(line, L"\"" + name + L"\" is a number (dword:)");
      return;
    }
    value.number = data.number;
  } else if (!TakeText(line, name, data, value.text)) {
    return;
  }
  auto& values = key_ == KeyKind::kAction ? reading_.settings.actions[action_].values : reading_.settings.parameters;
  for (Value& earlier : values) {
    if (EqualNoCase(earlier.name, value.name)) {
      earlier = value;  // the last one wins, as reg import has it
      return;
    }
  }
  values.push_back(value);
}

Reading Reader::Read(const std::wstring& text) {
  // Physical lines, each with its number.
  std::vector<std::pair<size_t, std::wstring>> lines;
  size_t number = 1;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = text.find(L'\n', start);
    lines.emplace_back(number++, TrimRight(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  if (lines.empty() || lines[0].second != kHeader) {
    Refuse(1, std::wstring(L"the first line is not \"") + kHeader + L"\"");
    return reading_;
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t line = lines[i].first;
    std::wstring logical = TrimLeft(lines[i].second);
    // A value's data goes on past a line that ends with a backslash.
    while (!logical.empty() && logical.back() == L'\\' && logical[0] != L'[' && i + 1 < lines.size()) {
      logical.pop_back();
      logical += TrimLeft(lines[++i].second);
    }
    if (logical.empty() || logical[0] == L';') continue;
    if (logical[0] == L'[') {
      if (logical.back() != L']') {
        key_ = KeyKind::kRefused;
        Refuse(line, L"the key line has no closing ']'");
        continue;
      }
      Key(line, logical.substr(1, logical.size() - 2));
      continue;
    }
    ValueOf(line, logical);
  }
  return reading_;
}

} // namespace

std::wstring UserProductKey() { return std::wstring(L"HKEY_CURRENT_USER\\") + vel::store::kProductKeyW; }

bool FieldKind(const std::wstring& name, Kind& kind) {
  const vel::store::RecordField* field = vel::store::FindRecordField(name.data(), name.size());
  if (field == nullptr) return false;
  kind = field->kind;
  return true;
}

std::wstring ActionKeyName(std::uint32_t id) {
  wchar_t written[vel::store::kActionKeyNameChars];
  vel::store::FormatActionKeyName(id, written);
  return written;
}

std::wstring WriteRegFile(const Settings& settings) {
  const std::wstring product = UserProductKey();
  std::wstring out = std::wstring(kHeader) + L"\r\n\r\n[" + product + L"]\r\n";
  for (const Value& value : settings.parameters) out += ValueLine(value) + L"\r\n";
  if (settings.has_menu) out += Quoted(vel::menu::kMenuListValue) + L"=" + HexData(L"hex:", settings.menu) + L"\r\n";
  for (const Action& action : settings.actions) {
    out += L"\r\n[" + product + L"\\Schemes\\" + action.scheme + L"\\" + ActionKeyName(action.id) + L"]\r\n";
    for (const Value& value : action.values) out += ValueLine(value) + L"\r\n";
  }
  return out;
}

Reading ReadRegFile(const std::wstring& text) { return Reader().Read(text); }

bool DecodeFile(const std::string& bytes, std::wstring& text) {
  text.clear();
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    if (bytes.size() % 2 != 0) return false;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return true;
  }
  size_t i = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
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
    if (i + more >= bytes.size()) return false;  // cut short
    for (size_t k = 1; k <= more; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code >= 0x10000) {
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

std::string EncodeUtf16(const std::wstring& text) {
  std::string out = "\xFF\xFE";
  for (wchar_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return out;
}

} // namespace velctl::settings
