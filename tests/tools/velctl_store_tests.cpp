// velctl action and param: what velctl adds to the exports (field names,
// changing some fields of a stored record, its answers and exit codes).
#include <windows.h>

#include "vel_test.h"

namespace vel::test {
namespace {

const std::wstring kAction = L"Software\\Corvane\\Corvane Vel\\Schemes\\Default\\8420";


class VelctlStore : public ProductKeysTest {};

TEST_F(VelctlStore, SetChangesTheNamedFieldsAndKeepsTheOthers) {
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kAction, L"Name", L"Mute"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kAction, L"szActionDll", L"crvMute.dll"), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kAction, L"IconId", 3), ERROR_SUCCESS);

  const auto set = Velctl(L"action set 8420 Flags=0x21 \"AssignmentDisplay=Fn + F3\" IDS=687");
  EXPECT_EQ(set.exit_code, 0u) << set.err;
  // The Local record came from the Global one and has the new fields beside the old.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kAction, L"szActionDll"), L"crvMute.dll");
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kAction, L"Flags"), 0x21u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kAction, L"IDS"), 687u);
  EXPECT_FALSE(ReadDword(HKEY_LOCAL_MACHINE, kAction, L"Flags").has_value()) << "without --global, Local only";

  const auto show = Velctl(L"--json action show 8420");
  EXPECT_EQ(show.exit_code, 0u) << show.err;
  EXPECT_NE(show.out.find("\"record\":{\"Name\":\"Mute\",\"Icon\":\"\",\"Assignment\":\"\",\"AssignmentDisplay\":"
                          "\"Fn + F3\",\"szActionDll\":\"crvMute.dll\",\"Alias\":0,\"IconId\":3,\"Flags\":33,"
                          "\"HelpId\":0,\"IDS\":687}"),
            std::string::npos)
      << show.out;
}

TEST_F(VelctlStore, AnswersAndExitCodes) {
  struct Case {
    const wchar_t* arguments;
    DWORD exit_code;
    const char* err;  // part of standard error
  };
  const Case cases[] = {
      {L"action show 8420", 1, "not in the Local database nor in the Global one"},
      {L"action show 8420 --global", 1, "not in the Global database"},
      {L"action remove 8420", 1, "not in the Local database"},
      {L"action set 8420 Colour=red", 2, "no field named 'Colour'"},
      {L"action set 8420 Flags=many", 2, "takes a number"},
      {L"action set 8420 Name", 2, "FIELD=VALUE"},
      {L"action remove 8420 --global", 2, "Local database"},
      {L"action show", 2, "usage"},
      {L"param get Nothing", 1, "error 2"},
      {L"param set Count seven", 2, "not a number"},
      {L"param frob X", 2, "usage"},
  };
  for (const Case& c : cases) {
    const auto result = Velctl(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << Narrow(c.arguments);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << Narrow(c.arguments) << ": " << result.err;
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Corvane")) << "no failed command wrote anything";

  EXPECT_EQ(Velctl(L"param set Count 7 --global").exit_code, 0u);
  const auto get = Velctl(L"--json param get Count");
  EXPECT_EQ(get.out, "{\"name\":\"Count\",\"database\":\"Local\",\"value\":7}\n");
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"Software\\Corvane\\Corvane Vel", L"Count"), 7u) << "copied on read";
}

} // namespace
} // namespace vel::test
