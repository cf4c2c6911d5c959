// The settings file's reader and writer, called directly: every file of the
// table of cases read, or refused at its line, as the table says; what the
// writer writes read back as the same settings; the paths that name devices.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/menu_rules.h"
#include "settings/settings_apply.h"
#include "settings/settings_file.h"
#include "settings_cases.h"
#include "vel_test.h"

namespace vel::test {
namespace {

namespace file = velctl::settings;
using namespace settings_cases;

constexpr wchar_t kHeaderLine[] = L"Windows Registry Editor Version 5.00\r\n";

TEST(SettingsFileReader, ReadsEveryAcceptedFileAsRegImportReadsIt) {
  for (const Accepted& c : AcceptedFiles()) {
    if (c.ansi_1252 && ::GetACP() != 1252) {
      std::printf("note: \"%s\" not checked: its bytes are in the code page 1252, this system's is %u\n", c.name,
                  ::GetACP());
      continue;
    }
    const file::Decoded decoded = file::DecodeFile(c.file, file::DecodeAnsi);
    ASSERT_TRUE(decoded.ok) << c.name << ": " << Narrow(decoded.why);
    const file::Reading reading = file::ReadRegFile(decoded.text, decoded.encoding, file::DecodeAnsi);
    EXPECT_EQ(reading.refused, 0u) << c.name << ": "
                                   << (reading.problems.empty() ? "" : Narrow(reading.problems[0].message));
    const std::wstring written = file::WriteRegFile(reading.settings);
    EXPECT_EQ(Narrow(written), Narrow(kHeaderLine + c.settings)) << c.name;
    // Written and read again: the same settings.
    const file::Reading again = file::ReadRegFile(written, file::Encoding::kUtf16, file::DecodeAnsi);
    EXPECT_EQ(again.refused, 0u) << c.name;
    EXPECT_TRUE(again.settings == reading.settings) << c.name;
  }
}

// A refused line is named, and the refusal never shows a long line whole.
TEST(SettingsFileReader, RefusesEachRefusedFileAtItsLine) {
  for (const Refused& c : RefusedFiles()) {
    const file::Decoded decoded = file::DecodeFile(c.file, file::DecodeAnsi);
    ASSERT_TRUE(decoded.ok) << c.name << ": " << Narrow(decoded.why);
    const file::Reading reading = file::ReadRegFile(decoded.text, decoded.encoding, file::DecodeAnsi);
    ASSERT_FALSE(reading.problems.empty()) << c.name;
    EXPECT_EQ(reading.refused, reading.problems.size()) << c.name;
    EXPECT_EQ(reading.problems[0].line, c.line) << c.name << ": " << Narrow(reading.problems[0].message);
    EXPECT_NE(Narrow(reading.problems[0].message).find(c.message), std::string::npos)
        << c.name << ": " << Narrow(reading.problems[0].message);
    for (const file::Problem& problem : reading.problems) {
      EXPECT_LT(problem.message.size(), 400u) << c.name << ": " << Narrow(problem.message.substr(0, 400));
    }
  }
  for (const Undecodable& c : UndecodableFiles()) {
    const file::Decoded decoded = file::DecodeFile(c.file, file::DecodeAnsi);
    EXPECT_FALSE(decoded.ok) << c.name;
    EXPECT_NE(Narrow(decoded.why).find(c.message), std::string::npos) << c.name << ": " << Narrow(decoded.why);
  }
}

TEST(SettingsFileReader, ListsTheFirstRefusalsAndCountsThemAll) {
  std::wstring text = std::wstring(kHeaderLine) + L"\r\n" + KeyLine();
  for (int i = 0; i < 150; ++i) text += L"\"Count\"=dword:xyz\r\n";
  const file::Reading reading = file::ReadRegFile(text, file::Encoding::kUtf16, file::DecodeAnsi);
  EXPECT_EQ(reading.refused, 150u);
  ASSERT_EQ(reading.problems.size(), file::kMaxProblemsListed);
  EXPECT_EQ(reading.problems.back().line, 3 + file::kMaxProblemsListed);
}

// Every kind of setting, with the characters a file must escape or cannot
// hold as a quoted text, at the library's limits.
TEST(SettingsFileWriter, WritesSettingsThatReadBackTheSame) {
  file::Settings settings;
  settings.product_key = true;
  const auto number = [](const wchar_t* name, std::uint32_t n) {
    file::Value value;
    value.name = name;
    value.number = n;
    return value;
  };
  const auto text = [](const std::wstring& name, const std::wstring& t) {
    file::Value value;
    value.name = name;
    value.kind = file::Kind::kText;
    value.text = t;
    return value;
  };
  settings.parameters = {number(L"Count", 0xFFFFFFFFu), text(L"quote \" and \\ backslash", L"C:\\Vel \"x\""),
                         text(L"lines", L"one\r\ntwo\tthree"), text(L"wide", L"Gr\u00FC\u00DFe \u2603 \U0001F600"),
                         text(L"empty", L""), text(std::wstring(file::kMaxNameChars, L'n'),
                                                   std::wstring(file::kMaxTextChars, L't'))};
  settings.has_menu = true;
  for (std::uint32_t i = 0; i < vel::menu::kMaxEntries; ++i) {
    for (int shift = 0; shift < 32; shift += 8) settings.menu.push_back(static_cast<std::uint8_t>((9000 + i) >> shift));
  }
  settings.schemes_key = true;
  settings.scheme_keys = {L"Mine", L"with \"quotes\" and spaces "};
  settings.actions.push_back({L"Default", 0xFFFFFFFFu, {text(L"Name", L"minus one"), number(L"Flags", 3)}, 0});
  settings.actions.push_back({L"Mine", 305, {}, 0});
  settings.actions.push_back({L"with \"quotes\" and spaces ", 0, {text(L"Assignment", L"a\x01" L"b")}, 0});

  const std::wstring written = file::WriteRegFile(settings);
  const file::Reading reading = file::ReadRegFile(written, file::Encoding::kUtf16, file::DecodeAnsi);
  EXPECT_EQ(reading.refused, 0u) << (reading.problems.empty() ? "" : Narrow(reading.problems[0].message));
  EXPECT_TRUE(reading.settings == settings) << Narrow(written);
  EXPECT_EQ(written.rfind(kHeaderLine, 0), 0u);
  // Lines end in CR LF, and the quick menu's hex lines wrap within 80 columns
  // as regedit wraps them.
  size_t hex_lines = 0;
  for (size_t start = 0; start < written.size();) {
    const size_t end = written.find(L"\r\n", start);
    ASSERT_NE(end, std::wstring::npos) << "the last line ends in CR LF";
    const std::wstring line = written.substr(start, end - start);
    EXPECT_EQ(line.find_first_of(L"\r\n"), std::wstring::npos) << Narrow(line);
    if (line.rfind(L"  ", 0) == 0 || line.rfind(L"\"VMenuActionIDList\"", 0) == 0) {
      ++hex_lines;
      EXPECT_LE(line.size(), 80u) << Narrow(line);
    }
    start = end + 2;
  }
  EXPECT_GT(hex_lines, 4u);
}

TEST(SettingsFilePaths, DeviceNamesAreNoSettingsFiles) {
  struct Case {
    const wchar_t* path;
    bool device;
  };
  const Case cases[] = {
      {L"COM1", true},
      {L"com1.reg", true},
      {L"C:\\users\\me\\NUL", true},
      {L"folder/LPT9.txt", true},
      {L"CON", true},
      {L"aux .reg", true},
      {L"C:COM3", true},
      {L"COM1:", true},
      {L"CONOUT$", true},
      {L"COM\u00B9", true},
      {L"\\\\.\\pipe\\velctl", true},
      {L"\\\\.\\C:\\settings.reg", true},
      {L"\\\\?\\GLOBALROOT\\Device\\Null", true},
      {L"settings.reg", false},
      {L"COM10.reg", false},
      {L"console.reg", false},
      {L"NULL", false},
      {L"C:\\CON\\settings.reg", false},
      {L"\\\\?\\C:\\users\\me\\settings.reg", false},
      {L"\\\\?\\UNC\\server\\share\\settings.reg", false},
      {L"\\\\server\\share\\settings.reg", false},
  };
  for (const Case& c : cases) {
    const std::wstring why = file::DevicePath(c.path);
    EXPECT_EQ(!why.empty(), c.device) << Narrow(c.path) << ": " << Narrow(why);
  }
}

} // namespace
} // namespace vel::test
