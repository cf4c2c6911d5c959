// velctl export, import, reset, menu reset and action list: a user's
// settings to a registry file and back, refused files that change nothing,
// and the resets after which the Global records are copied afresh.
#include <windows.h>

#include <string>
#include <vector>

#include "vel_test.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

const std::wstring kProduct = L"Software\\Corvane\\Corvane Vel";
const std::wstring kLocal9100 = kProduct + L"\\Schemes\\Default\\9100";
const std::wstring kHeader = L"Windows Registry Editor Version 5.00\r\n\r\n";
const std::wstring kUserKey = L"[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel]\r\n";
const std::wstring kAction9100 = L"[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel\\Schemes\\Default\\9100]\r\n";

std::string Utf16(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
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
  std::vector<std::wstring> subkeys;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD chars = 256;
    if (::RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.push_back(name);
  }
  ::RegCloseKey(key);
  for (const std::wstring& sub : subkeys) {
    for (auto& entry : Snapshot(path + L"\\" + sub)) all.insert(entry);
  }
  return all;
}

class VelctlSettings : public ProductKeysTest {
 protected:
  void SetUp() override {
    ProductKeysTest::SetUp();
    file_ = folder_.path() + L"\\settings.reg";
  }

  // A user with settings of every kind, and a Global action the user has no copy of.
  void ArrangeUser() {
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kLocal9100, L"Name", L"Camera \"front\" \\ back"), ERROR_SUCCESS);
    ASSERT_EQ(WriteUnterminatedString(HKEY_CURRENT_USER, kLocal9100, L"szActionDll", L"CAMOPS.DLL"), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kLocal9100, L"Assignment", L"Fn+F10\r\nsecond line"), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kLocal9100, L"Flags", 0x21), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Mine\\-5", L"Name", L"Negative"), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, L"ShowIconOnSystemTray", 0), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kProduct, L"Greeting", L"Gr\u00fc\u00dfe \u2603"), ERROR_SUCCESS);
    const BYTE list[] = {0x8C, 0x23, 0, 0, 0x31, 0x01, 0, 0};
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList", REG_BINARY, list, sizeof list),
              ERROR_SUCCESS);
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
  EXPECT_EQ(bytes->rfind(Utf16(kHeader + kUserKey), 0), 0u) << "UTF-16 with its mark, as regedit writes it";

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

// A text is exported exactly when the library reads it: 130 characters
// stored without a terminator fill the 260 bytes it reads, and param get and
// action show give them whole; with a stored terminator they are too long
// for it, and export leaves them out, naming them.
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
  EXPECT_EQ(skipped, std::vector<std::string>{"\"Icon\" of action 9100: a text longer than the library reads (error 234)"});

  const auto parameter = VelctlJson(L"param get Long --string");
  EXPECT_EQ(parameter.json["value"], Narrow(c130)) << parameter.out;
  const auto shown = VelctlJson(L"action show 9100");
  EXPECT_EQ(shown.json["record"]["Name"], Narrow(c130)) << shown.out;
}

TEST_F(VelctlSettings, TheSystemsRegImportAcceptsTheExport) {
  ArrangeUser();
  ASSERT_EQ(Velctl(L"export \"" + file_ + L"\"").exit_code, 0u);
  const auto before = VelctlJson(L"export \"" + file_ + L"\"").json["settings"];
  ASSERT_EQ(Velctl(L"reset --user --yes").exit_code, 0u);
  wchar_t system[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const auto reg = RunChecked(std::wstring(system) + L"\\reg.exe", L"import \"" + file_ + L"\"");
  EXPECT_EQ(reg.exit_code, 0u) << reg.out << reg.err;
  EXPECT_EQ(VelctlJson(L"export \"" + file_ + L"\"").json["settings"], before);
}

// Every line is judged before the first write: a refused line, wherever it
// stands, names its line and leaves the user's settings as they were.
TEST_F(VelctlSettings, ARefusedLineNamesItsLineAndNothingChanges) {
  std::wstring sixty_five = L"\"VMenuActionIDList\"=hex:";
  for (int i = 0; i < 65; ++i) sixty_five += std::wstring(i ? L"," : L"") + L"8c,23,00,00";
  struct Case {
    const char* name;
    std::wstring body;  // after the header and the user's product key
    size_t line;        // the line refused
    const char* message;
  };
  const Case cases[] = {
      {"a key of the machine", L"[HKEY_LOCAL_MACHINE\\Software\\Corvane\\Corvane Vel]\r\n\"Count\"=dword:1\r\n", 4,
       "outside the user's product key"},
      {"a key beside the product key", L"[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel Evil]\r\n", 4,
       "outside the user's product key"},
      {"another program's key", L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
                                L"\"x\"=\"C:\\\\evil.exe\"\r\n",
       4, "outside the user's product key"},
      {"a climb out of the product key", L"[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel\\..\\..\\Microsoft]\r\n",
       4, "not one of the user's settings"},
      {"a key below an action", L"[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel\\Schemes\\Default\\1\\Sub]\r\n",
       4, "not one of the user's settings"},
      {"an action key with a leading zero", L"[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel\\Schemes\\Default\\09100]\r\n",
       4, "does not name an action ID"},
      {"a removed key", L"[-HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel]\r\n", 4, "removes a key"},
      {"a removed value", L"\"Count\"=-\r\n", 4, "removes the value"},
      {"the default value", L"@=\"x\"\r\n", 4, "default value"},
      {"a text where a number belongs", kAction9100 + L"\"Flags\"=\"3\"\r\n", 5, "is a number (dword:)"},
      {"a number where a text belongs", kAction9100 + L"\"Name\"=dword:00000001\r\n", 5, "is a text (REG_SZ)"},
      {"an expandable text", kAction9100 + L"\"Name\"=hex(2):41,00,00,00\r\n", 5, "is a text (REG_SZ)"},
      {"a field the record lacks", kAction9100 + L"\"Colour\"=\"red\"\r\n", 5, "not a field of an action's record"},
      {"a text too long", kAction9100 + L"\"Name\"=\"" + std::wstring(260, L'x') + L"\"\r\n", 5, "260 characters"},
      {"a binary parameter", L"\"Count\"=hex:01\r\n", 4, "neither a number (dword:) nor a text"},
      {"a quick menu of 65 entries", sixty_five + L"\r\n", 4, "65 entries; it holds at most 64"},
      {"a quick menu of 6 bytes", L"\"VMenuActionIDList\"=hex:8c,23,00,00,31,01\r\n", 4, "not whole 32-bit"},
      {"a quick menu as text", L"\"VMenuActionIDList\"=\"9100\"\r\n", 4, "binary data (hex:)"},
      {"a dword of nine digits", L"\"Count\"=dword:123456789\r\n", 4, "1 to 8 hex digits"},
      {"hex that is not hex", L"\"VMenuActionIDList\"=hex:zz\r\n", 4, "two hex digits a byte"},
      {"an unclosed text", L"\"Greeting\"=\"hello\r\n", 4, "not one quoted text"},
      {"an unclosed key", L"[HKEY_CURRENT_USER\\Software\r\n", 4, "no closing ']'"},
      {"a line of nothing known", L"rm -rf /\r\n", 4, "neither a key, a value nor a comment"},
      {"a good file with its last line bad", L"\"Count\"=dword:7\r\n" + kAction9100 + L"\"Name\"=\"Camera\"\r\n"
                                             L"\"Flags\"=hex:01\r\n",
       7, "is a number (dword:)"},
  };
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, L"Count", 1), ERROR_SUCCESS);
  const auto before = Snapshot();
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile(Utf16(kHeader + kUserKey + c.body))) << c.name;
    const auto plain = Velctl(L"import \"" + file_ + L"\"");
    EXPECT_EQ(plain.exit_code, 1u) << c.name;
    EXPECT_NE(plain.out.find("line " + std::to_string(c.line) + ": "), std::string::npos) << c.name << ": " << plain.out;
    const auto json = VelctlJson(L"import \"" + file_ + L"\"");
    EXPECT_EQ(json.json["error"]["code"], ERROR_INVALID_DATA) << c.name;
    ASSERT_TRUE(json.json["refused"].is_array() && !json.json["refused"].empty()) << c.name << ": " << json.out;
    EXPECT_EQ(json.json["refused"][0]["line"], c.line) << c.name << ": " << json.out;
    EXPECT_NE(json.json["refused"][0]["message"].get<std::string>().find(c.message), std::string::npos)
        << c.name << ": " << json.out;
    EXPECT_EQ(Snapshot(), before) << c.name << ": nothing changed";
  }

  struct Whole {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Whole wholes[] = {
      {"another header", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel]\r\n",
       "the first line is not"},
      {"an empty file", "", "the first line is not"},
      {"bytes that are no text", "Windows Registry Editor Version 5.00\r\n\xC3\x28\r\n", "neither UTF-16 nor UTF-8"},
      {"UTF-16 cut in a character", Utf16(kHeader) + "A", "neither UTF-16 nor UTF-8"},
  };
  for (const Whole& w : wholes) {
    ASSERT_TRUE(WriteFile(w.bytes)) << w.name;
    const auto json = VelctlJson(L"import \"" + file_ + L"\"");
    EXPECT_EQ(json.exit_code, 1u) << w.name;
    EXPECT_NE(json.out.find(w.message), std::string::npos) << w.name << ": " << json.out;
    EXPECT_EQ(Snapshot(), before) << w.name << ": nothing changed";
  }
  const auto missing = VelctlJson(L"import \"" + folder_.path() + L"\\none.reg\"");
  EXPECT_EQ(missing.json["error"]["code"], ERROR_FILE_NOT_FOUND) << missing.out;
}

TEST_F(VelctlSettings, AFileInUtf8WithCommentsAndContinuedLinesIsRead) {
  ASSERT_TRUE(WriteFile("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n; a comment\n"
                        "[HKEY_CURRENT_USER\\Software\\Corvane\\Corvane Vel]\n"
                        "\"VMenuActionIDList\"=hex:8c,23,00,00,\\\n  31,01,00,00\n"
                        "\"Greeting\"=\"Gr\xC3\xBC\xC3\x9F" "e\"\n"));
  const auto imported = VelctlJson(L"import \"" + file_ + L"\"");
  EXPECT_EQ(imported.exit_code, 0u) << imported.out;
  EXPECT_EQ(imported.json["settings"]["menu"], nlohmann::json::array({9100, 305}));
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kProduct, L"Greeting"), L"Gr\u00fc\u00dfe");
}

TEST_F(VelctlSettings, ResetsRemoveOnlyWhatTheySayAndTheGlobalRecordsComeBack) {
  ArrangeUser();
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"SystemBrand", 3), ERROR_SUCCESS);
  const auto before = Snapshot();
  for (const wchar_t* arguments : {L"reset", L"reset --yes", L"reset --user"}) {
    const auto refused = VelctlJson(arguments);
    EXPECT_EQ(refused.exit_code, 2u) << Narrow(arguments);
    EXPECT_EQ(Snapshot(), before) << Narrow(arguments) << ": nothing removed";
  }

  // The quick menu alone: the records stay, the next read stores the default list.
  EXPECT_EQ(VelctlJson(L"menu reset").json["removed"], true);
  EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList").has_value());
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kLocal9100));
  EXPECT_EQ(VelctlJson(L"menu reset").json["removed"], false) << "nothing left to remove";
  const auto menu = VelctlJson(L"menu");
  EXPECT_EQ(menu.json["entries"][0]["id"], 305) << menu.out;  // brand 3's default list begins with 305
  EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList").has_value());

  const auto reset = VelctlJson(L"reset --user --yes");
  EXPECT_EQ(reset.json["removed"], true);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct));
  EXPECT_EQ(VelctlJson(L"action show 305").json["record"]["Name"], "Lock") << "copied afresh from Global";
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kProduct + L"\\Schemes\\Default\\305"));
}

TEST_F(VelctlSettings, ActionListNamesEachActionOfADatabaseAndCopiesNothing) {
  ArrangeUser();
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct + L"\\Schemes\\Default\\305", L"Alias", 9100), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct + L"\\Schemes\\Default\\305", L"szActionDll", L"Lock.dll"),
            ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct + L"\\Schemes\\Default\\notes", L"Name", L"x"), ERROR_SUCCESS);
  struct Case {
    const wchar_t* arguments;
    nlohmann::json actions;
    nlohmann::json other_keys;
  };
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
  EXPECT_NE(plain.out.find("1 actions in the Global database, scheme \"Default\"\r\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("305         \"Lock\""), std::string::npos) << plain.out;
}

} // namespace
} // namespace vel::test
