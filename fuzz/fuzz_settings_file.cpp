// velctl's settings-file reader: whatever the bytes, it reads within them;
// a refusal names a line of the file; what it accepts stays within the
// library's limits; and what it accepts, written by WriteRegFile and read
// again, gives the same settings.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "menu/menu_list.h"
#include "menu/menu_rules.h"
#include "settings/settings_file.h"
#include "store/action_keys.h"

namespace {

namespace file = velctl::settings;

// The ANSI code page taken as Latin-1: byte n is U+00nn.
bool Latin1(const std::string& bytes, std::wstring& text) {
  text.clear();
  for (char c : bytes) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return true;
}

size_t LineCount(const std::wstring& text) {
  size_t lines = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' || (text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n'))) ++lines;
  }
  return lines;
}

// A text as the import stores it (its characters, and a terminator unless
// it is unterminated) fits the library's read limit, and holds no U+0000.
void CheckValue(const file::Value& value) {
  if (!file::JudgeValueName(value.name).empty()) std::abort();
  if (value.kind != file::Kind::kText) return;
  const size_t stored_bytes = 2 * (value.text.size() + (value.unterminated ? 0 : 1));
  if (stored_bytes > vel::store::kTextReadLimitBytes || value.text.find(L'\0') != std::wstring::npos) std::abort();
}

void CheckLimits(const file::Settings& settings) {
  for (const file::Value& value : settings.parameters) CheckValue(value);
  if (settings.menu.size() % vel::menu::kMenuListIdBytes != 0 ||
      vel::menu::MenuListCount(settings.menu.size()) > vel::menu::kMaxEntries) {
    std::abort();
  }
  for (const std::wstring& scheme : settings.scheme_keys) {
    if (!file::JudgeSchemeName(scheme).empty()) std::abort();
  }
  for (const file::Action& action : settings.actions) {
    if (!file::JudgeSchemeName(action.scheme).empty()) std::abort();
    for (const file::Value& value : action.values) {
      file::Kind kind = file::Kind::kNumber;
      if (!file::FieldKind(value.name, kind) || kind != value.kind) std::abort();
      CheckValue(value);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const file::Decoded decoded = file::DecodeFile(bytes, Latin1);
  if (!decoded.ok) return 0;
  const file::Reading reading = file::ReadRegFile(decoded.text, decoded.encoding, Latin1);
  const size_t lines = LineCount(decoded.text);
  for (const file::Problem& problem : reading.problems) {
    if (problem.line == 0 || problem.line > lines || problem.message.empty()) std::abort();
  }
  if (reading.problems.size() > file::kMaxProblemsListed || reading.refused < reading.problems.size()) std::abort();
  if ((reading.refused == 0) != reading.problems.empty()) std::abort();
  if (reading.refused != 0) return 0;
  CheckLimits(reading.settings);

  const file::Decoded written = file::DecodeFile(file::EncodeUtf16(file::WriteRegFile(reading.settings)), Latin1);
  if (!written.ok) std::abort();
  const file::Reading again = file::ReadRegFile(written.text, written.encoding, Latin1);
  if (again.refused != 0 || !(again.settings == reading.settings)) std::abort();
  return 0;
}
