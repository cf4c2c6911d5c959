// The command lines: velctl's firmware and platform commands as their users
// run them (plain words, --json, exit codes), and the stand-in bridge's own
// command line that sets its reply table.
#include <windows.h>

#include "bridge_fixture.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

ChildResult Bridge(const std::wstring& arguments) { return RunChecked(ExeDir() + L"\\crvwmiex.exe", arguments); }

using VelctlFirmware = BridgeTest;

TEST_F(VelctlFirmware, HotKeysAndBezelButtonsInPlainWordsAndJson) {
  // One reply serves both commands: the two codes before ff ff are the hot keys, and 31 01 after
  // it is bezel code 305.
  SetReply(kKeyTable, Bytes("08 e0 09 e0 ff ff 31 01"));
  const auto hot = Velctl(L"hotkeys");
  EXPECT_EQ(hot.exit_code, 0u) << hot.err;
  EXPECT_EQ(hot.out, "The firmware's hot-key codes: 57352 (0xE008), 57353 (0xE009)\r\n");
  const auto bezel = VelctlJson(L"bezel");
  EXPECT_EQ(bezel.exit_code, 0u) << bezel.err;
  // The JSON carries the export's raw text with its trailing comma next to the parsed numbers, so
  // "305," and 305 must both be there.
  EXPECT_EQ(Body(bezel.json), (nlohmann::json{{"result", Status(0)}, {"list", "305,"}, {"codes", {305}}}));
}

TEST_F(VelctlFirmware, AFailedQueryExitsWithOneAndSaysWhy) {
  ASSERT_EQ(UnregisterInprocBridge(), S_OK);
  const auto missing = Velctl(L"hotkeys");
  EXPECT_EQ(missing.exit_code, 1u);
  // On failure nothing goes to standard output, so a script that reads it cannot take an error
  // text for a list of codes.
  EXPECT_EQ(missing.out, "");
  // 0x80040154 is COM's "class not registered"; the plain words must give the number as well as
  // its meaning.
  EXPECT_NE(missing.err.find("0x80040154"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("not installed"), std::string::npos) << missing.err;
  const auto json = VelctlJson(L"hotkeys");
  EXPECT_EQ(json.json["error"]["code"], 0x80040154u) << json.out;
  EXPECT_EQ(json.json["result"], Status(0x80040154)) << json.out;
  // The wireless part needs a working bridge again: its failure has to come from unanswered
  // queries, which end as 0x80004005 (E_FAIL), and not from a missing class.
  ASSERT_EQ(RegisterInprocBridge(), S_OK);
  SetReply(kWirelessState, {}, 1);  // neither query answered
  const auto wireless = Velctl(L"wireless");
  EXPECT_EQ(wireless.exit_code, 1u);
  EXPECT_NE(wireless.err.find("0x80004005"), std::string::npos) << wireless.err;
}

TEST_F(VelctlFirmware, WirelessStates) {
  // The last two state bytes describe the WAN radio, so this reply must show up as wwan 1 and wlan
  // 0.
  SetReply(kWirelessState, Bytes("00 00 00 03"));
  const auto json = VelctlJson(L"wireless");
  EXPECT_EQ(json.exit_code, 0u) << json.err;
  EXPECT_EQ(Body(json.json), (nlohmann::json{{"result", Status(0)}, {"wlan", 0}, {"wwan", 1}}));
}

TEST_F(VelctlFirmware, SettingsAndLanguage) {
  const std::wstring key = L"Software\\Corvane\\Corvane Vel";
  // The order matters, since nothing is reset between the steps: the absent value is asked for
  // first, then the same key is written and asked again. The raw answer runs opposite to the flag:
  // 1 means not fitted, 0 means fitted.
  EXPECT_EQ(Body(VelctlJson(L"wwan").json), (nlohmann::json{{"answer", 1}, {"wwanFitted", false}}));
  WriteString(HKEY_LOCAL_MACHINE, key, L"Wwan", L"yes");
  EXPECT_EQ(Body(VelctlJson(L"wwan").json), (nlohmann::json{{"answer", 0}, {"wwanFitted", true}}));
  EXPECT_EQ(Body(VelctlJson(L"ati").json), (nlohmann::json{{"atiUnit", false}}));
  // This setting has to be spelled exactly "Yes" and lie under HKCU, while the lower-case "yes"
  // above is enough for Wwan.
  WriteString(HKEY_CURRENT_USER, key, L"ATIUnit", L"Yes");
  EXPECT_EQ(Body(VelctlJson(L"ati").json), (nlohmann::json{{"atiUnit", true}}));
  // Wine's interface language is English here.
  const auto lang = Velctl(L"lang");
  EXPECT_EQ(lang.exit_code, 0u);
  EXPECT_NE(lang.out.find("written left to right"), std::string::npos) << lang.out;
  EXPECT_EQ(VelctlJson(L"lang").json["rightToLeft"], false);
}

TEST(VelctlPlatform, ExtraArgumentsExitWithTwo) {
  for (const wchar_t* arguments : {L"hotkeys x", L"bezel x", L"wireless x", L"wwan x", L"lang x", L"ati x"}) {
    const auto result = Velctl(arguments);
    EXPECT_EQ(result.exit_code, 2u) << Narrow(arguments);
    const std::wstring command = std::wstring(arguments).substr(0, std::wstring(arguments).find(L' '));
    EXPECT_NE(result.err.find("x; velctl " + Narrow(command) + " --help shows its usage"), std::string::npos)
        << Narrow(arguments) << ": " << result.err;
  }
}

// ---------------------------------------------------------------------------
// The stand-in's command line

class BridgeCommandLine : public ProductKeysTest {};

TEST_F(BridgeCommandLine, ReplySetsOneQueryOfTheTable) {
  // The byte groups are split by a comma, a space and a colon on purpose; all three must give the
  // same eight bytes. Numbers are accepted in hexadecimal and decimal.
  EXPECT_EQ(Bridge(L"reply 1 8 08e0,09e0 ffff:3101 --rc 0x10 --hr 0x80004005 --elements 127").exit_code, 0u);
  const auto reply = bridge::ReadReply(1, 8);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->bytes, Bytes("08 e0 09 e0 ff ff 31 01"));
  EXPECT_EQ(reply->return_code, 0x10u);
  EXPECT_EQ(reply->result, E_FAIL);
  EXPECT_EQ(reply->elements, std::optional<DWORD>(127));

  // Query 0x1B is the same as 27. Without --elements no count is stored at all, which is a
  // different state from storing a number.
  EXPECT_EQ(Bridge(L"reply 1 0x1B 00").exit_code, 0u);
  ASSERT_TRUE(bridge::ReadReply(1, 27).has_value());
  EXPECT_EQ(bridge::ReadReply(1, 27)->elements, std::nullopt);
  const auto shown = Bridge(L"show");
  EXPECT_EQ(shown.exit_code, 0u);
  EXPECT_NE(shown.out.find("1.8: return code 16, HRESULT 0x80004005, 127 elements, bytes 08 e0 09 e0 ff ff 31 01"),
            std::string::npos)
      << shown.out;

  // Forgetting removes one query only, so the reply for 1.27 is left for clear to remove, together
  // with the refuse flag.
  EXPECT_EQ(Bridge(L"forget 1 8").exit_code, 0u);
  EXPECT_FALSE(bridge::ReadReply(1, 8).has_value());
  EXPECT_EQ(Bridge(L"refuse on").exit_code, 0u);
  EXPECT_TRUE(bridge::RefusesInterface());
  EXPECT_EQ(Bridge(L"clear").exit_code, 0u);
  EXPECT_FALSE(bridge::RefusesInterface());
  EXPECT_FALSE(bridge::ReadReply(1, 27).has_value());
}

TEST_F(BridgeCommandLine, WrongCommandLinesExitWithTwoAndChangeNothing) {
  // The list covers missing arguments, a digit that is not hexadecimal, an odd number of digits,
  // an option without its value and unknown words.
  for (const wchar_t* arguments : {L"", L"reply", L"reply 1", L"reply 1 8 0g", L"reply 1 8 123", L"reply 1 8 --rc",
                                   L"reply x 8", L"refuse maybe", L"no-such-command", L"forget 1"}) {
    const auto result = Bridge(arguments);
    EXPECT_EQ(result.exit_code, 2u) << Narrow(arguments);
    EXPECT_FALSE(result.err.empty()) << Narrow(arguments);
  }
  // Even the configuration key must be absent, so a command line has to be checked as a whole
  // before anything is written: "reply 1 8 0g" names a valid query and fails only at its bytes.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, bridge::kConfigKey));
}

} // namespace
} // namespace vel::test
