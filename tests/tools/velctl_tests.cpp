// velctl end to end: its output, its --json form and its exit codes.
#include <windows.h>

#include "vel_test.h"

namespace vel::test {
namespace {

TEST(Velctl, SelftestAnswersInPlainWordsAndInJson) {
  const auto plain = Velctl(L"selftest");
  EXPECT_EQ(plain.exit_code, 0u);
  EXPECT_NE(plain.out.find("A call to VELSERVICE.DLL is successful"), std::string::npos) << plain.out;
  const auto json = Velctl(L"--json selftest");
  EXPECT_EQ(json.exit_code, 0u);
  EXPECT_EQ(json.out.rfind("{\"ok\":true,\"text\":\"A call to VELSERVICE.DLL is successful\"", 0), 0u) << json.out;
}

TEST(Velctl, StringShowsTheTextOrSaysThereIsNone) {
  const auto found = Velctl(L"--json string 101");
  EXPECT_EQ(found.exit_code, 0u);
  EXPECT_EQ(found.out, "{\"id\":101,\"length\":11,\"text\":\"Corvane Vel\"}\n");
  const auto missing = Velctl(L"string 6");
  EXPECT_EQ(missing.exit_code, 1u);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("no string 6"), std::string::npos) << missing.err;
}

TEST(Velctl, WrongCommandLinesExitWithTwo) {
  for (const wchar_t* arguments : {L"", L"no-such-command", L"string", L"string seven", L"selftest extra"}) {
    const auto result = Velctl(arguments);
    EXPECT_EQ(result.exit_code, 2u) << Narrow(arguments);
    EXPECT_FALSE(result.err.empty()) << Narrow(arguments);
  }
  EXPECT_EQ(Velctl(L"--help").exit_code, 0u);
}

class VelctlLog : public ProductKeysTest {};

TEST_F(VelctlLog, SwitchesTheLogThroughTheLibrary) {
  EXPECT_EQ(Velctl(L"log on").exit_code, 0u);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings"), 1u);
  EXPECT_NE(Velctl(L"--json log").out.find("\"logOnFail\":true"), std::string::npos);
  EXPECT_EQ(Velctl(L"log off").exit_code, 0u);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings"), 0u);
}

} // namespace
} // namespace vel::test
