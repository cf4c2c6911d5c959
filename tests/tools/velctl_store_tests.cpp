// velctl action and param: what velctl adds to the exports (field names,
// changing some fields of a stored record, its answers and exit codes).
#include <windows.h>

#include "vel_test.h"
#include "velctl_json.h"

namespace vel::test {
namespace {

// Checks how velctl's record and parameter commands move data between the Global database
// (HKEY_LOCAL_MACHINE) and the user's Local one (HKEY_CURRENT_USER). The tests write Global values
// directly, run velctl, and read both sides back. A read or a change without --global first copies
// the Global record to the user, and from then on the copy is what counts. Steps that look like
// plain reads are therefore part of the arrangement and cannot be moved.
const std::wstring kAction = L"Software\\Corvane\\Corvane Vel\\Schemes\\Default\\8420";

// The tests count on starting without any Corvane key of the user: several expect "not found"
// answers or look for a key that a command should not have made.
class VelctlStore : public ProductKeysTest {};

TEST_F(VelctlStore, SetChangesTheNamedFieldsAndKeepsTheOthers) {
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kAction, L"Name", L"Mute"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kAction, L"szActionDll", L"crvMute.dll"), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kAction, L"IconId", 3), ERROR_SUCCESS);

  // Numbers may be hexadecimal or decimal: 0x21 is read back as 33. The quotes go round the whole
  // FIELD=VALUE because the value has spaces in it.
  const auto set = Velctl(L"action set 8420 Flags=0x21 \"AssignmentDisplay=Fn + F3\" IDS=687");
  EXPECT_EQ(set.exit_code, 0u) << set.err;
  // The Local record came from the Global one and has the new fields beside the old.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kAction, L"szActionDll"), L"crvMute.dll");
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kAction, L"Flags"), 0x21u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kAction, L"IDS"), 687u);
  EXPECT_FALSE(ReadDword(HKEY_LOCAL_MACHINE, kAction, L"Flags").has_value()) << "without --global, Local only";

  const auto show = VelctlJson(L"action show 8420");
  EXPECT_EQ(show.exit_code, 0u) << show.err;
  // Compares the record whole, so a field too many fails as well. Fields that were never stored
  // appear as an empty text or 0.
  EXPECT_EQ(show.json["record"], (nlohmann::json{{"Name", "Mute"},
                                                 {"Icon", ""},
                                                 {"Assignment", ""},
                                                 {"AssignmentDisplay", "Fn + F3"},
                                                 {"szActionDll", "crvMute.dll"},
                                                 {"Alias", 0},
                                                 {"IconId", 3},
                                                 {"Flags", 33},
                                                 {"HelpId", 0},
                                                 {"IDS", 687}}));
  EXPECT_EQ(show.json["key"], "HKEY_CURRENT_USER\\" + Narrow(kAction));
}

// Field names are the registry's value names, and it compares them without
// regard to case; the record's own names are told back.
TEST_F(VelctlStore, SetTakesFieldNamesInAnyCase) {
  const auto set = VelctlJson(L"action set 8420 flags=0x21 NAME=Mute \"assignmentdisplay=Fn + F3\" altICONid=5");
  EXPECT_EQ(set.exit_code, 0u) << set.out;
  EXPECT_EQ(set.json["changed"], nlohmann::json::array({"Flags", "Name", "AssignmentDisplay", "AltIconId"}));
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kAction, L"Flags"), 0x21u);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kAction, L"Name"), L"Mute");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kAction, L"AssignmentDisplay"), L"Fn + F3");
  // AltIconId is the icon number's second name: both names store it.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kAction, L"IconId"), 5u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kAction, L"AltIconId"), 5u);
  EXPECT_EQ(VelctlJson(L"action show 8420").json["record"]["IconId"], 5);
}

// After the first read or press the user has a Local copy, and a change of
// the Global record no longer changes what a press does: velctl says so.
TEST_F(VelctlStore, AGlobalChangeUnderALocalCopySaysThatPressesUseTheCopy) {
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kAction, L"szActionDll", L"Old.dll"), ERROR_SUCCESS);
  // With --global the change goes to the machine's record and makes no Local copy, which is why no
  // note is due yet.
  const auto before = VelctlJson(L"action set 8420 szActionDll=New.dll --global");
  EXPECT_EQ(before.exit_code, 0u) << before.out;
  EXPECT_FALSE(before.json.contains("notes")) << "no Local copy yet: " << before.out;

  ASSERT_EQ(Velctl(L"action show 8420").exit_code, 0u);  // the read copies the record
  const auto plain = Velctl(L"action set 8420 szActionDll=Newer.dll --global");
  EXPECT_EQ(plain.exit_code, 0u);
  // The note goes to standard error and the exit code stays 0: the change itself succeeded.
  EXPECT_NE(plain.err.find("velctl: note: the current user has a Local copy of action 8420"), std::string::npos)
      << plain.err;
  const auto json = VelctlJson(L"action set 8420 szActionDll=Newest.dll --global");
  ASSERT_TRUE(json.json["notes"].is_array()) << json.out;
  // The note names the command that removes the copy, after which the Global record is used again.
  EXPECT_NE(json.json["notes"][0].get<std::string>().find("velctl action remove 8420"), std::string::npos);
  // A missing "notes" is read as an empty array, so its absence fails the check by size 0.
  EXPECT_NE(VelctlJson(L"action show 8420 --global").json.value("notes", nlohmann::json::array()).size(), 0u);
  // The copy was taken when Global held New.dll. The two later changes, to Newer.dll and
  // Newest.dll, did not reach it.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kAction, L"szActionDll"), L"New.dll") << "the copy as it was";
}

TEST_F(VelctlStore, AnswersAndExitCodes) {
  struct Case {
    std::wstring arguments;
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
      {L"action remove 8420 --global", 2, "velctl action remove has no option '--global'"},
      {L"action show", 2, "ID is required"},
      {L"action set 8420 Name=\"" + std::wstring(260, L'x') + L"\"", 2, "Name holds at most 259 characters"},
      {L"param get Nothing", 1, "error 2"},
      {L"param set Count seven", 2, "not a number"},
      {L"param frob X", 2, "frob; velctl param --help shows its usage"},
  };
  for (const Case& c : cases) {
    const auto result = Velctl(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << Narrow(c.arguments);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << Narrow(c.arguments) << ": " << result.err;
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Corvane")) << "no failed command wrote anything";

  EXPECT_EQ(Velctl(L"param set Count 7 --global").exit_code, 0u);
  const auto get = VelctlJson(L"param get Count");
  EXPECT_EQ(Body(get.json), (nlohmann::json{{"name", "Count"}, {"database", "Local"}, {"value", 7}}));
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, L"Software\\Corvane\\Corvane Vel", L"Count"), 7u) << "copied on read";
}

} // namespace
} // namespace vel::test
