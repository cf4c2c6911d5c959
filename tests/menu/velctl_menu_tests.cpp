// velctl menu, velctl menu set and the brand in velctl platform, run as their
// users run them.
#include <windows.h>

#include <string>

#include "menu_test.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

class VelctlMenu : public ProductKeysTest {};

// With no stored list the first run builds brand 3's default, and the second reads what the first
// stored. Position counts the menu's entries, not the list's: 414 is the tenth stored value but
// position 2, since the IDs between have no record here. The 0 stands where 8550 was, blanked for
// want of bezel button 8301.
TEST_F(VelctlMenu, ShowsTheMenuAsTheLibraryReadsIt) {
  StoreBrand(3);
  PutAction(HKEY_LOCAL_MACHINE, 305, L"Lock");
  PutAction(HKEY_LOCAL_MACHINE, 414, L"Mute");
  const auto json = VelctlJson(L"menu");
  EXPECT_EQ(json.exit_code, 0u) << json.err;
  EXPECT_EQ(Body(json.json),
            nlohmann::json::parse("{\"status\":{\"code\":0,\"hex\":\"0x00000000\"},\"lastUserActionID\":9000,\"entries\":["
                                  "{\"position\":1,\"id\":305,\"name\":\"Lock\",\"library\":\"Lock.dll\"},"
                                  "{\"position\":2,\"id\":414,\"name\":\"Mute\",\"library\":\"Mute.dll\"}],"
                                  "\"stored\":[305,8549,8530,8532,8533,8534,8535,0,8536,414,8546]}"));
  const auto plain = Velctl(L"menu");
  EXPECT_EQ(plain.exit_code, 0u) << plain.err;
  EXPECT_NE(plain.out.find("2 entries"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("414     \"Mute\""), std::string::npos) << plain.out;
}

TEST_F(VelctlMenu, SetWritesEachRecordBackWhole) {
  PutAction(HKEY_LOCAL_MACHINE, 305, L"Lock", 12);
  PutAction(HKEY_CURRENT_USER, 414, L"Mute (mine)");
  // The command line gives just IDs, so 31 survives only if the user's record is read in full and
  // written back with fields the command doesn't show.
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, ActionKey(414), L"HelpId", 31), ERROR_SUCCESS);
  // A read of the menu reports 9000 as the last action, so handing that on to the write would
  // store 9000 here; the value must stay 305 instead.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kProduct, L"LastUserActionID", 305), ERROR_SUCCESS);
  const auto set = Velctl(L"menu set 414 305");
  EXPECT_EQ(set.exit_code, 0u) << set.err;
  EXPECT_EQ(StoredList(), (Ids{414, 305}));
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(414), L"Name"), L"Mute (mine)");
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, ActionKey(414), L"HelpId"), 31u);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, ActionKey(305), L"szActionDll"), L"Lock.dll");
  // The plain form of the record: "IDS" stays with the Global record, where the menu's read finds it.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, ActionKey(305), L"IDS"), std::nullopt);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kProduct, L"LastUserActionID"), 305u) << "kept";

  const auto show = VelctlJson(L"menu");
  EXPECT_EQ(show.json["entries"][0]["id"], 414) << show.out;
  EXPECT_EQ(show.json["entries"][0]["name"], "Mute (mine)") << show.out;
}

// velctl initialises COM itself before the read, which asks the firmware.
class VelctlMenuFirmware : public MenuTest {};

TEST_F(VelctlMenuFirmware, TheHotKey425AppendsItsEntry) {
  PutAction(HKEY_LOCAL_MACHINE, 305, L"Lock");
  PutAction(HKEY_LOCAL_MACHINE, 8549, L"Presentation settings");
  // The stored order {8549, 305} and the shown order {305, 8549} differ: the JSON gives the menu
  // as read next to the list as stored.
  StoreList({8549, 305});
  SetKeyTable({425}, {});
  const auto json = VelctlJson(L"menu");
  EXPECT_EQ(json.exit_code, 0u) << json.err;
  ASSERT_EQ(json.json["entries"].size(), 2u) << json.out;
  EXPECT_EQ(json.json["entries"][0]["id"], 305);
  EXPECT_EQ(json.json["entries"][1]["id"], 8549);
  EXPECT_EQ(json.json["entries"][1]["name"], "Presentation settings");
  EXPECT_EQ(json.json["stored"], nlohmann::json::array({8549, 305}));
  EXPECT_EQ(CallCount(kKeyTable), 1u);
}

TEST_F(VelctlMenu, AnswersAndExitCodes) {
  PutAction(HKEY_LOCAL_MACHINE, 305, L"Lock");
  std::wstring sixty_five = L"menu set";
  for (int i = 0; i < 65; ++i) sixty_five += L" 305";
  struct Case {
    std::wstring arguments;
    DWORD exit_code;
    const char* err;
  };
  const Case cases[] = {
      {L"menu", 1, "without a brand number"},
      {L"menu set 305 7777", 1, "action 7777 has no record"},
      {L"menu set", 2, "ID is required"},
      {sixty_five, 2, "1 to 64"},
      {L"menu set 305 lock", 2, "not 'lock'"},
      {L"menu show", 2, "show; velctl menu --help shows its usage"},
  };
  for (const auto& c : cases) {
    const auto result = Velctl(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << Narrow(c.arguments);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << Narrow(c.arguments) << ": " << result.err;
    EXPECT_EQ(StoredList(), std::nullopt) << Narrow(c.arguments) << ": nothing stored";
  }
  StoreBrand(9);
  EXPECT_NE(Velctl(L"menu").err.find("brand 9 has no default list"), std::string::npos);
}

// The board matters for some brands: 201 on board 251F gets the Falun list, but 4 on the same
// board keeps the short one. Without a brand number the status code is 2, ERROR_FILE_NOT_FOUND, as
// crvGetSystemBrand returns for a missing value.
TEST_F(VelctlMenu, PlatformShowsTheBrandAndItsDefaultMenu) {
  struct Case {
    const char* name;
    std::optional<DWORD> brand;
    const wchar_t* board;
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {"no brand", std::nullopt, nullptr, "\"brand\":null,\"brandStatus\":{\"code\":2,\"hex\":\"0x00000002\"},\"defaultMenu\":null",
       "Brand number: not recorded"},
      {"brand 5", 5, nullptr, "\"brand\":5,\"defaultMenu\":\"general\"",
       "Brand number: 5 (default quick menu: general list, 22 entries)"},
      {"brand 201 on a Falun board", 201, L"251F", "\"brand\":201,\"defaultMenu\":\"Falun\"",
       "Brand number: 201 (default quick menu: Falun list, 23 entries)"},
      {"brand 4", 4, L"251F", "\"brand\":4,\"defaultMenu\":\"short\"",
       "Brand number: 4 (default quick menu: short list, 11 entries)"},
      {"brand 2", 2, nullptr, "\"brand\":2,\"defaultMenu\":null",
       "Brand number: 2 (default quick menu: none)"},
  };
  for (const auto& c : cases) {
    ResetProductKeys();
    if (c.brand) StoreBrand(*c.brand);
    if (c.board) StoreBoard(c.board);
    const auto json = VelctlJson(L"platform");
    EXPECT_EQ(json.exit_code, 0u) << c.name;
    const auto expected = nlohmann::json::parse(std::string("{") + c.json + "}");
    // The expected members are compared one by one, so the platform answer may hold others without
    // failing this test.
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(json.json[key], value) << c.name << ": " << key;
    const auto plain = Velctl(L"platform");
    EXPECT_NE(plain.out.find(c.text), std::string::npos) << c.name << ": " << plain.out;
  }
}

} // namespace
} // namespace vel::test
