// velctl export, import, reset, menu reset and action list: a user's
// settings to a registry file and back, refused files that change nothing,
// and the resets after which the Global records are copied afresh.
#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

#include "settings_cases.h"
#include "vel_test.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

const std::wstring kProduct = L"Software\\Corvane\\Corvane Vel";
const std::wstring kLocal9100 = kProduct + L"\\Schemes\\Default\\9100";
const std::wstring kHeader = L"Windows Registry Editor Version 5.00\r\n\r\n";
const std::wstring kUserKey = settings_cases::KeyLine();

// The subkeys of a user's key, in the registry's order, by the registry's own calls.
std::vector<std::wstring> SubKeysInOrder(const std::wstring& path) {
  std::vector<std::wstring> names;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD chars = 256;
    if (::RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  ::RegCloseKey(key);
  return names;
}

// The user's product key, value by value and key by key, for "nothing changed".
std::map<std::wstring, std::vector<BYTE>> Snapshot(const std::wstring& path = kProduct) {
  std::map<std::wstring, std::vector<BYTE>> all;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return all;
  all[path + L"\\"] = {};
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD chars = 16384;
    BYTE data[4096];
    DWORD size = sizeof data;
    DWORD type = 0;
    if (::RegEnumValueW(key, i, name, &chars, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> value(data, data + size);
    value.push_back(static_cast<BYTE>(type));
    all[path + L"\\:" + name] = value;
  }
  ::RegCloseKey(key);
  for (const std::wstring& sub : SubKeysInOrder(path)) {
    for (auto& entry : Snapshot(path + L"\\" + sub)) all.insert(entry);
  }
  return all;
}

// Fixture of the settings tests: a temporary folder for the registry file on top of what
// ProductKeysTest sets up.
class VelctlSettings : public ProductKeysTest {
 protected:
  void SetUp() override {
    ProductKeysTest::SetUp();
    // Names the file without creating it; it appears when a test writes it or velctl exports to
    // it.
    file_ = folder_.path() + L"\\settings.reg";
  }

  // A user with settings of every kind, and a Global action the user has no copy of.
  void ArrangeUser() {
    // The quotes and the backslash have to be escaped in a registry file, so this name shows
    // whether export and import agree on the escaping.
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kLocal9100, L"Name", L"Camera \"front\" \\ back"), ERROR_SUCCESS);
    ASSERT_EQ(WriteUnterminatedString(HKEY_CURRENT_USER, kLocal9100, L"szActionDll", L"CAMOPS.DLL"), ERROR_SUCCESS);
    // The line break lies inside the text, so the export has to carry it without ending the value
    // there.
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kLocal9100, L"Assignment", L"Fn+F10\r\nsecond line"), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kLocal9100, L"Flags", 0x21), ERROR_SUCCESS);
    // The key name -5 is a valid action ID: as an unsigned 32-bit number it is 4294967291, the
    // form in which the action list shows it.
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Mine\\-5", L"Name", L"Negative"), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, L"ShowIconOnSystemTray", 0), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kProduct, L"Greeting", L"Gr\u00fc\u00dfe \u2603"), ERROR_SUCCESS);
    // Two 32-bit IDs, low byte first: 8C 23 is 0x238C, which is 9100, and 31 01 is 0x131, which is
    // 305.
    const BYTE list[] = {0x8C, 0x23, 0, 0, 0x31, 0x01, 0, 0};
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList", REG_BINARY, list, sizeof list),
              ERROR_SUCCESS);
    // Action 305 stands in the Global database alone. It must not turn up in an export, and a
    // later read can show that it is copied.
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct + L"\\Schemes\\Default\\305", L"Name", L"Lock"), ERROR_SUCCESS);
  }

  bool WriteFile(const std::string& bytes) { return WriteFileBytes(file_, bytes); }

  TempDir folder_;
  std::wstring file_;
};

TEST_F(VelctlSettings, ExportResetImportBringsTheUsersSettingsBack) {
  ArrangeUser();
  const auto before = Snapshot();
  const auto exported = VelctlJson(L"export \"" + file_ + L"\"");
  ASSERT_EQ(exported.exit_code, 0u) << exported.out;
  EXPECT_EQ(exported.json["settings"]["menu"], nlohmann::json::array({9100, 305}));
  EXPECT_EQ(exported.json["settings"]["parameters"]["ShowIconOnSystemTray"], 0);
  EXPECT_EQ(exported.json["settings"]["actions"].size(), 2u) << exported.out;
  EXPECT_EQ(Snapshot(), before) << "the export read the Local keys as they are";
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Default\\305")) << "nothing copied";

  const auto bytes = ReadFileBytes(file_);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->rfind(settings_cases::Utf16(kHeader + kUserKey), 0), 0u)
      << "UTF-16 with its mark, as regedit writes it";

  EXPECT_EQ(Velctl(L"reset --user --yes").exit_code, 0u);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kProduct + L"\\Schemes\\Default\\305")) << "the Global database stays";

  const auto dry = VelctlJson(L"import \"" + file_ + L"\" --dry-run");
  EXPECT_EQ(dry.exit_code, 0u) << dry.out;
  EXPECT_EQ(dry.json["settings"], exported.json["settings"]);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct)) << "--dry-run writes nothing";

  const auto imported = Velctl(L"import \"" + file_ + L"\"");
  EXPECT_EQ(imported.exit_code, 0u) << imported.out << imported.err;
  // Texts come back as the library writes them, without a stored terminator.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kLocal9100, L"Name"), L"Camera \"front\" \\ back");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kLocal9100, L"Assignment"), L"Fn+F10\r\nsecond line");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kLocal9100, L"szActionDll"), L"CAMOPS.DLL");
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kLocal9100, L"Flags"), 0x21u);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Mine\\-5", L"Name"), L"Negative");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kProduct, L"Greeting"), L"Gr\u00fc\u00dfe \u2603");
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kProduct, L"ShowIconOnSystemTray"), 0u);
  const auto list = ReadValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(list->data, (std::vector<BYTE>{0x8C, 0x23, 0, 0, 0x31, 0x01, 0, 0}));
  // Export again: the same settings.
  EXPECT_EQ(VelctlJson(L"export \"" + file_ + L"\"").json["settings"], exported.json["settings"]);
}

// A database of hundreds of actions, which velctl reads and writes several
// keys at a time: the export lists the actions, and what it leaves out, in
// the registry's order, and the import brings back every value it took.
TEST_F(VelctlSettings, ManyActionsGoOutInTheRegistrysOrderAndComeBackWhole) {
  const std::wstring schemes = kProduct + L"\\Schemes";
  for (const auto& [scheme, count] : {std::pair{L"Default", 240}, std::pair{L"Mine", 60}}) {
    for (int id = 1; id <= count; ++id) {
      const std::wstring key = schemes + L"\\" + scheme + L"\\" + std::to_wstring(id);
      ASSERT_EQ(WriteString(HKEY_CURRENT_USER, key, L"Name", std::wstring(scheme) + L" " + std::to_wstring(id)),
                ERROR_SUCCESS);
      ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, key, L"Flags", static_cast<DWORD>(id)), ERROR_SUCCESS);
      if (id % 40 == 0) {
        ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, key, L"Extra", 1), ERROR_SUCCESS);
      }
    }
  }
  auto before = Snapshot();
  std::vector<std::pair<std::string, std::uint32_t>> order;  // scheme and ID, as the registry lists them
  std::vector<std::string> left_out;
  for (const std::wstring& scheme : SubKeysInOrder(schemes)) {
    for (const std::wstring& id : SubKeysInOrder(schemes + L"\\" + scheme)) {
      order.emplace_back(Narrow(scheme), static_cast<std::uint32_t>(std::stoul(id)));
      if (std::stoul(id) % 40 == 0) {
        left_out.push_back("\"Extra\" of action " + Narrow(id) + " (not a field of the record)");
        before.erase(schemes + L"\\" + scheme + L"\\" + id + L"\\:Extra");
      }
    }
  }
  ASSERT_EQ(order.size(), 300u);

  const auto exported = VelctlJson(L"export \"" + file_ + L"\"");
  ASSERT_EQ(exported.exit_code, 0u) << exported.out;
  const nlohmann::json& actions = exported.json["settings"]["actions"];
  ASSERT_EQ(actions.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(actions[i]["scheme"], order[i].first) << i;
    EXPECT_EQ(actions[i]["id"], order[i].second) << i;
    EXPECT_EQ(actions[i]["values"]["Name"], order[i].first + " " + std::to_string(order[i].second)) << i;
    EXPECT_EQ(actions[i]["values"]["Flags"], order[i].second) << i;
  }
  EXPECT_EQ(exported.json["skipped"], nlohmann::json(left_out));

  ASSERT_EQ(Velctl(L"reset --user --yes").exit_code, 0u);
  const auto imported = Velctl(L"import \"" + file_ + L"\"");
  ASSERT_EQ(imported.exit_code, 0u) << imported.out << imported.err;
  EXPECT_EQ(Snapshot(), before);
}

// A text is exported exactly when the library reads it: 130 characters
// stored without a terminator fill the 260 bytes it reads, and param get and
// action show give them whole; with a stored terminator they are too long
// for it, and export leaves them out, naming them. The import of the export
// stores the 130 characters again without a terminator.
TEST_F(VelctlSettings, ExportTakesTheTextsTheLibraryReadsAndNoOthers) {
  const std::wstring c130(130, L'n');
  ASSERT_EQ(WriteUnterminatedString(HKEY_CURRENT_USER, kLocal9100, L"Name", c130), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kLocal9100, L"Icon", c130), ERROR_SUCCESS);
  ASSERT_EQ(WriteUnterminatedString(HKEY_CURRENT_USER, kProduct, L"Long", c130), ERROR_SUCCESS);

  const auto exported = VelctlJson(L"export \"" + file_ + L"\"");
  ASSERT_EQ(exported.exit_code, 0u) << exported.out;
  const nlohmann::json& settings = exported.json["settings"];
  ASSERT_EQ(settings["actions"].size(), 1u) << exported.out;
  EXPECT_EQ(settings["actions"][0]["values"]["Name"], Narrow(c130));
  EXPECT_FALSE(settings["actions"][0]["values"].contains("Icon")) << exported.out;
  EXPECT_EQ(settings["parameters"]["Long"], Narrow(c130));
  const std::vector<std::string> skipped = exported.json["skipped"];
  ASSERT_EQ(skipped.size(), 1u) << exported.out;
  // The error in the system's words, and its number.
  EXPECT_EQ(skipped[0].rfind("\"Icon\" of action 9100: a text longer than the library reads: ", 0), 0u) << skipped[0];
  EXPECT_NE(skipped[0].find("(error 234)"), std::string::npos) << skipped[0];

  const auto parameter = VelctlJson(L"param get Long --string");
  EXPECT_EQ(parameter.json["value"], Narrow(c130)) << parameter.out;
  const auto shown = VelctlJson(L"action show 9100");
  EXPECT_EQ(shown.json["record"]["Name"], Narrow(c130)) << shown.out;

  // Imported again, they are stored as they were, without a terminator, and
  // the library reads them whole.
  ASSERT_EQ(Velctl(L"reset --user --yes").exit_code, 0u);
  const auto imported = Velctl(L"import \"" + file_ + L"\"");
  ASSERT_EQ(imported.exit_code, 0u) << imported.out << imported.err;
  for (const auto& [key, name] : {std::pair{kLocal9100, L"Name"}, std::pair{kProduct, L"Long"}}) {
    const auto stored = ReadValue(HKEY_CURRENT_USER, key, name);
    ASSERT_TRUE(stored.has_value()) << Narrow(name);
    EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ)) << Narrow(name);
    EXPECT_EQ(stored->data.size(), 260u) << Narrow(name);
  }
  EXPECT_EQ(VelctlJson(L"param get Long --string").json["value"], Narrow(c130));
  EXPECT_EQ(VelctlJson(L"action show 9100").json["record"]["Name"], Narrow(c130));
}

TEST_F(VelctlSettings, TheSystemsRegImportAcceptsTheExport) {
  ArrangeUser();
  ASSERT_EQ(Velctl(L"export \"" + file_ + L"\"").exit_code, 0u);
  // Exports a second time over the same file, now to keep the parsed settings for the comparison
  // at the end.
  const auto before = VelctlJson(L"export \"" + file_ + L"\"").json["settings"];
  ASSERT_EQ(Velctl(L"reset --user --yes").exit_code, 0u);
  // reg.exe is started by its full path in the system folder, so no other program of that name on
  // the search path can answer instead.
  wchar_t system[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const auto reg = RunChecked(std::wstring(system) + L"\\reg.exe", L"import \"" + file_ + L"\"");
  EXPECT_EQ(reg.exit_code, 0u) << reg.out << reg.err;
  // The export reads what reg.exe wrote to the registry, so equal settings mean that the system's
  // own reader understood the file as velctl meant it.
  EXPECT_EQ(VelctlJson(L"export \"" + file_ + L"\"").json["settings"], before);
}

// Every line is judged before the first write, --dry-run too: a refused
// line, wherever it stands, names its line and leaves the user's settings as
// they were, and the refusal never shows a long line whole.
TEST_F(VelctlSettings, ARefusedLineNamesItsLineAndNothingChanges) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, L"Count", 1), ERROR_SUCCESS);
  const auto before = Snapshot();
  for (const settings_cases::Refused& c : settings_cases::RefusedFiles()) {
    ASSERT_TRUE(WriteFile(c.file)) << c.name;
    const auto plain = Velctl(L"import \"" + file_ + L"\"");
    EXPECT_EQ(plain.exit_code, 1u) << c.name;
    EXPECT_NE(plain.out.find("line " + std::to_string(c.line) + ": "), std::string::npos) << c.name << ": " << plain.out;
    EXPECT_LT(plain.out.size(), 2000u) << c.name;
    const auto json = VelctlJson(L"import \"" + file_ + L"\" --dry-run");
    EXPECT_EQ(json.json["error"]["code"], ERROR_INVALID_DATA) << c.name;
    ASSERT_TRUE(json.json["refused"].is_array() && !json.json["refused"].empty()) << c.name << ": " << json.out;
    EXPECT_EQ(json.json["refused"][0]["line"], c.line) << c.name << ": " << json.out;
    EXPECT_NE(json.json["refused"][0]["message"].get<std::string>().find(c.message), std::string::npos)
        << c.name << ": " << json.out;
    EXPECT_EQ(Snapshot(), before) << c.name << ": nothing changed";
  }
  for (const settings_cases::Undecodable& c : settings_cases::UndecodableFiles()) {
    ASSERT_TRUE(WriteFile(c.file)) << c.name;
    const auto json = VelctlJson(L"import \"" + file_ + L"\"");
    EXPECT_EQ(json.exit_code, 1u) << c.name;
    EXPECT_NE(json.out.find(c.message), std::string::npos) << c.name << ": " << json.out;
    EXPECT_EQ(Snapshot(), before) << c.name << ": nothing changed";
  }
  const auto missing = VelctlJson(L"import \"" + folder_.path() + L"\\none.reg\"");
  EXPECT_EQ(missing.json["error"]["code"], ERROR_FILE_NOT_FOUND) << missing.out;
  EXPECT_NE(missing.out.find("(error 2)"), std::string::npos) << "the number with its words: " << missing.out;
}

// What the library makes of a text whose stored bytes exceed its read limit.
constexpr char kBeyondTheReadLimit[] = "1:beyond the read limit";

// The registry below HKEY_CURRENT_USER "Software\Corvane" as the library
// reads it: names without regard to case, as the registry compares them,
// and a text without a terminator stored after it (reg import stores one,
// the library's writers do not; an empty text is the one that then differs),
// or no text at all when its bytes exceed the library's read limit.
std::map<std::wstring, std::string> AsTheLibraryReadsIt(const std::wstring& path = L"Software\\Corvane") {
  std::map<std::wstring, std::string> all;
  for (const auto& [name, value] : Snapshot(path)) {
    std::wstring folded = name;
    ::CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
    std::vector<BYTE> data = value;
    std::string text;
    if (!data.empty()) {
      const BYTE type = data.back();
      data.pop_back();
      if (type == REG_SZ && data.size() > 260) {
        all[folded] = kBeyondTheReadLimit;
        continue;
      }
      if (type == REG_SZ && data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 1] == 0 &&
          data[data.size() - 2] == 0) {
        data.resize(data.size() - 2);
      }
      text = std::to_string(type) + ":";
      for (BYTE b : data) text += "0123456789abcdef"[b >> 4], text += "0123456789abcdef"[b & 15];
    }
    all[folded] = text;
  }
  return all;
}

// The yardstick: the system's own reg import of the same file. Each file
// velctl accepts leaves the registry as reg import leaves it.
TEST_F(VelctlSettings, EveryAcceptedFileLeavesWhatRegImportLeaves) {
  wchar_t system[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring reg_file = folder_.path() + L"\\for-reg.reg";
  for (const settings_cases::Accepted& c : settings_cases::AcceptedFiles()) {
    ASSERT_TRUE(WriteFile(c.file)) << c.name;
    std::string for_reg = c.file;
    if (c.reg_reads_it_in_utf16) {  // reg import reads no UTF-8: give it the same text in UTF-16
      std::wstring text(c.file.size(), L'\0');
      text.resize(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, c.file.data() + 3,
                                                            static_cast<int>(c.file.size() - 3), &text[0],
                                                            static_cast<int>(text.size()))));
      for_reg = settings_cases::Utf16(text);
    }
    ASSERT_TRUE(WriteFileBytes(reg_file, for_reg)) << c.name;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corvane");
    const auto reg = RunChecked(std::wstring(system) + L"\\reg.exe", L"import \"" + reg_file + L"\"");
    EXPECT_EQ(reg.exit_code, 0u) << c.name << ": " << reg.out << reg.err;
    const auto by_reg = AsTheLibraryReadsIt();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corvane");
    const auto imported = Velctl(L"import \"" + file_ + L"\"");
    EXPECT_EQ(imported.exit_code, 0u) << c.name << ": " << imported.out << imported.err;
    const auto by_velctl = AsTheLibraryReadsIt();
    EXPECT_EQ(by_reg.empty(), c.settings.empty()) << c.name << ": reg import read it";
    if (!c.reg_stores_a_terminator) {
      EXPECT_EQ(by_velctl, by_reg) << c.name;
      continue;
    }
    // The same, but that a text reg import took beyond the library's read
    // limit (as it does when memory after its bytes holds a terminator) is
    // read by the library after velctl's import: its 260 bytes.
    ASSERT_EQ(by_velctl.size(), by_reg.size()) << c.name;
    for (const auto& [name, value] : by_reg) {
      if (value == kBeyondTheReadLimit) {
        EXPECT_EQ(by_velctl.at(name).size(), 2 + 2 * 260u) << c.name << ": " << Narrow(name);
      } else {
        EXPECT_EQ(by_velctl.at(name), value) << c.name << ": " << Narrow(name);
      }
    }
  }
}

// A value name as another program can store it: with a U+0000 inside,
// which RegSetValueExW cannot write.
LONG WriteDwordNamed(const std::wstring& key_path, const std::wstring& name, DWORD value) {
  using SetValue = LONG(NTAPI*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, void*, ULONG);
  const auto set = reinterpret_cast<SetValue>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
  HKEY key = nullptr;
  LONG status = ::RegCreateKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr);
  if (status != ERROR_SUCCESS) return status;
  UNICODE_STRING text{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2),
                      const_cast<wchar_t*>(name.data())};
  status = set(key, &text, 0, REG_DWORD, &value, sizeof value);
  ::RegCloseKey(key);
  return status;
}

// A key or value name a registry file cannot carry safely is left out and
// named, and so is one the library cannot take: the file then holds only
// what reg import and velctl import read back as it was.
TEST_F(VelctlSettings, ExportLeavesOutAndNamesWhatAFileCannotCarry) {
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kLocal9100, L"Name", L"Camera"), ERROR_SUCCESS);
  // A scheme whose name would end the key line and begin another key.
  const std::wstring breaking = L"X]\r\n[HKEY_CURRENT_USER";
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\" + breaking + L"\\8549", L"Name", L"305"),
            ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, L"Line\r\nBreak", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteDwordNamed(kProduct, std::wstring(L"VMenuActionIDList\0x", 19), 2), 0);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kProduct, L"", L"the default value"), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, std::wstring(260, L'n').c_str(), 3), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kLocal9100, L"Name\t", 4), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\" + std::wstring(230, L's') + L"\\1", L"Name",
                        L"long"),
            ERROR_SUCCESS);

  const auto exported = VelctlJson(L"export \"" + file_ + L"\"");
  ASSERT_EQ(exported.exit_code, 0u) << exported.out;
  const std::vector<std::string> left_out = {
      "X]<U+000D><U+000A>[HKEY_CURRENT_USER", "Line<U+000D><U+000A>Break",   "VMenuActionIDList<U+0000>x",
      "default value",                        std::string(80, 'n') + "\xE2\x80\xA6", "Name<U+0009>",
      std::string(80, 's') + "\xE2\x80\xA6"};
  ASSERT_TRUE(exported.json["skipped"].is_array()) << exported.out;
  EXPECT_EQ(exported.json["skipped"].size(), left_out.size()) << exported.out;
  for (const std::string& what : left_out) {
    bool named = false;
    for (const auto& skipped : exported.json["skipped"]) named = named || skipped.get<std::string>().find(what) != std::string::npos;
    EXPECT_TRUE(named) << what << " in " << exported.out;
  }
  EXPECT_EQ(exported.json["settings"]["actions"], nlohmann::json::array({{{"scheme", "Default"}, {"id", 9100},
                                                                          {"values", {{"Name", "Camera"}}}}}))
      << exported.out;

  // reg import creates nothing outside the product key, and velctl reads
  // its own file.
  ASSERT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corvane"), ERROR_SUCCESS);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"8549");
  wchar_t system[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  EXPECT_EQ(RunChecked(std::wstring(system) + L"\\reg.exe", L"import \"" + file_ + L"\"").exit_code, 0u);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"8549"));
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"8549");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kLocal9100, L"Name"), L"Camera");
  const auto imported = Velctl(L"import \"" + file_ + L"\"");
  EXPECT_EQ(imported.exit_code, 0u) << imported.out;
}

// The library reads a user's Local record when its key is there, empty or
// not; an import that left an empty key out would have the next read copy
// the Global record instead.
TEST_F(VelctlSettings, AnEmptyLocalActionKeyComesBackEmpty) {
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct + L"\\Schemes\\Default\\305", L"Name", L"Lock"), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (kProduct + L"\\Schemes\\Default\\305").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  ASSERT_EQ(Velctl(L"export \"" + file_ + L"\"").exit_code, 0u);
  ASSERT_EQ(Velctl(L"reset --user --yes").exit_code, 0u);
  const auto imported = Velctl(L"import \"" + file_ + L"\"");
  EXPECT_EQ(imported.exit_code, 0u) << imported.out;
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Default\\305"));
  EXPECT_EQ(VelctlJson(L"action show 305").json["record"]["Name"], "") << "the Local record, not the Global copy";
}

// A device is refused at once, before it is opened (opening a serial port
// waits for it), and every error number comes with its words.
TEST_F(VelctlSettings, DevicesAreRefusedAtOnceAndErrorsComeWithWords) {
  for (const wchar_t* command : {L"import COM1", L"import NUL", L"export COM1", L"export lpt1.reg"}) {
    const auto refused = VelctlJson(command);
    EXPECT_EQ(refused.exit_code, 1u) << Narrow(command);
    EXPECT_EQ(refused.json["error"]["code"], ERROR_INVALID_NAME) << refused.out;
    EXPECT_NE(refused.out.find("names a device"), std::string::npos) << refused.out;
  }
  const auto nowhere = VelctlJson(L"export \"" + folder_.path() + L"\\none\\settings.reg\"");
  EXPECT_EQ(nowhere.exit_code, 1u);
  EXPECT_EQ(nowhere.json["error"]["code"], ERROR_PATH_NOT_FOUND) << nowhere.out;
  EXPECT_NE(nowhere.out.find("(error 3)"), std::string::npos) << nowhere.out;
  EXPECT_EQ(nowhere.out.find("(error 3)"), nowhere.out.find("(error ") ) << nowhere.out;
}

TEST_F(VelctlSettings, TheSummaryCountsInWords) {
  ASSERT_TRUE(WriteFile(settings_cases::Utf16(kHeader + kUserKey + L"\"Count\"=dword:1\r\n"
                                              L"\"VMenuActionIDList\"=hex:8c,23,00,00\r\n" +
                                              settings_cases::ActionLine(L"9100") + L"\"Name\"=\"Camera\"\r\n")));
  const auto one = Velctl(L"import \"" + file_ + L"\" --dry-run");
  EXPECT_NE(one.out.find(": 1 parameter, the quick menu (1 entry), 1 action of the Local action database."),
            std::string::npos)
      << one.out;
  ASSERT_TRUE(WriteFile(settings_cases::Utf16(kHeader + kUserKey + L"\"Count\"=dword:1\r\n\"Other\"=dword:2\r\n")));
  const auto two = Velctl(L"import \"" + file_ + L"\" --dry-run");
  EXPECT_NE(two.out.find(": 2 parameters, no quick menu, 0 actions of the Local action database."), std::string::npos)
      << two.out;
}

TEST_F(VelctlSettings, AFileInUtf8WithCommentsAndContinuedLinesIsRead) {
  // Differs from velctl's own export in each respect that import must bear: UTF-8 with its mark,
  // bare LF line ends, a comment, and a hex value continued after a backslash with an indented
  // second line. The last literal is split before the "e" because a hex escape takes in every hex
  // digit that follows, and "e" is one.
  ASSERT_TRUE(WriteFile("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n; a comment\n"
                        "[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel]\n"
                        "\"VMenuActionIDList\"=hex:8c,23,00,00,\\\n  31,01,00,00\n"
                        "\"Greeting\"=\"Gr\xC3\xBC\xC3\x9F" "e\"\n"));
  const auto imported = VelctlJson(L"import \"" + file_ + L"\"");
  EXPECT_EQ(imported.exit_code, 0u) << imported.out;
  // 305 comes from the continued line, so both halves were joined into one value.
  EXPECT_EQ(imported.json["settings"]["menu"], nlohmann::json::array({9100, 305}));
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kProduct, L"Greeting"), L"Gr\u00fc\u00dfe");
}

TEST_F(VelctlSettings, ResetsRemoveOnlyWhatTheySayAndTheGlobalRecordsComeBack) {
  ArrangeUser();
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"SystemBrand", 3), ERROR_SUCCESS);
  const auto before = Snapshot();
  // Without --user and --yes together, reset is a mistaken command line (exit code 2), not a
  // question to the user.
  for (const wchar_t* arguments : {L"reset", L"reset --yes", L"reset --user"}) {
    const auto refused = VelctlJson(arguments);
    EXPECT_EQ(refused.exit_code, 2u) << Narrow(arguments);
    EXPECT_EQ(Snapshot(), before) << Narrow(arguments) << ": nothing removed";
  }

  // The quick menu alone: the records stay, the next read stores the default list.
  EXPECT_EQ(VelctlJson(L"menu reset").json["removed"], true);
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList").has_value());
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kLocal9100));
  // A second reset finds no list and answers false, so "removed" tells what happened and not
  // merely that the command ran.
  EXPECT_EQ(VelctlJson(L"menu reset").json["removed"], false) << "nothing left to remove";
  // This read has a side effect that the check two lines down relies on: it stores the default
  // list in the user's key.
  const auto menu = VelctlJson(L"menu");
  EXPECT_EQ(menu.json["entries"][0]["id"], 305) << menu.out;  // brand 3's default list begins with 305
  EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList").has_value());

  const auto reset = VelctlJson(L"reset --user --yes");
  EXPECT_EQ(reset.json["removed"], true);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct));
  // The whole user key is gone at this point, so the name "Lock" can come from the Global record
  // alone; showing it creates the Local copy checked next.
  EXPECT_EQ(VelctlJson(L"action show 305").json["record"]["Name"], "Lock") << "copied afresh from Global";
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Default\\305"));
}

TEST_F(VelctlSettings, ActionListNamesEachActionOfADatabaseAndCopiesNothing) {
  ArrangeUser();
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct + L"\\Schemes\\Default\\305", L"Alias", 9100), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct + L"\\Schemes\\Default\\305", L"szActionDll", L"Lock.dll"),
            ERROR_SUCCESS);
  // A subkey whose name is no number. It must be reported under otherKeys instead of being counted
  // as an action.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct + L"\\Schemes\\Default\\notes", L"Name", L"x"), ERROR_SUCCESS);
  struct Case {
    const wchar_t* arguments;
    nlohmann::json actions;
    nlohmann::json other_keys;
  };
  // Fields a record lacks are listed with defaults, an empty text or 0, as Alias of 9100 shows. A
  // scheme that does not exist gives an empty list and exit code 0, not an error. The doubled
  // braces make an array holding one object.
  const Case cases[] = {
      {L"action list",
       {{{"id", 9100}, {"Name", "Camera \"front\" \\ back"}, {"szActionDll", "CAMOPS.DLL"}, {"Alias", 0}}},
       nlohmann::json::array()},
      {L"action list --global",
       {{{"id", 305}, {"Name", "Lock"}, {"szActionDll", "Lock.dll"}, {"Alias", 9100}}},
       {"notes"}},
      {L"action list --scheme Mine",
       {{{"id", 4294967291u}, {"Name", "Negative"}, {"szActionDll", ""}, {"Alias", 0}}},
       nlohmann::json::array()},
      {L"action list --scheme None", nlohmann::json::array(), nlohmann::json::array()},
  };
  const auto before = Snapshot();
  for (const Case& c : cases) {
    const auto json = VelctlJson(c.arguments);
    EXPECT_EQ(json.exit_code, 0u) << Narrow(c.arguments);
    EXPECT_EQ(json.json["actions"], c.actions) << Narrow(c.arguments) << ": " << json.out;
    EXPECT_EQ(json.json["otherKeys"], c.other_keys) << Narrow(c.arguments) << ": " << json.out;
  }
  EXPECT_EQ(Snapshot(), before) << "a list copies nothing";
  const auto plain = Velctl(L"action list --global");
  // The count is 1 although the scheme has two subkeys, because "notes" is not an action.
  EXPECT_NE(plain.out.find("1 actions in the Global database, scheme \"Default\"\r\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("305         \"Lock\""), std::string::npos) << plain.out;
}

} // namespace
} // namespace vel::test
