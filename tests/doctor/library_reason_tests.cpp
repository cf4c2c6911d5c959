// The exact reason a library could not be used, as velctl press and velctl
// state give it when no library was called: the doctor's judgement of the
// file the call named, or, when the file shows nothing wrong, that the
// library itself refused.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "doctor_fixture.h"

namespace vel::test {
namespace {

std::string Fake(const wchar_t* variant) {
  return ReadFileBytes(ExeDir() + L"\\fakes\\" + variant + L".dll").value_or("");
}

// The fake library built for 64 bits, as far as its headers say.
std::string SixtyFourBit() {
  std::string bytes = Fake(L"fake_action");
  std::uint32_t pe = 0;
  std::memcpy(&pe, bytes.data() + 0x3C, 4);
  const std::uint16_t machine = 0x8664, magic = 0x20B;
  std::memcpy(&bytes[pe + 4], &machine, 2);
  std::memcpy(&bytes[pe + 24], &magic, 2);
  return bytes;
}

// The fake library importing from a system library that does not exist.
std::string ImportingTheMissing() {
  std::string bytes = Fake(L"fake_action");
  const size_t at = bytes.find("KERNEL32.dll");
  if (at != std::string::npos) bytes.replace(at, 12, "KERNEL99.dll");
  return bytes;
}

class LibraryReason : public Doctor {
 protected:
  void TearDown() override {
    ::SetEnvironmentVariableW(L"VEL_FAKE_RESULT", nullptr);
    Doctor::TearDown();
  }
};

TEST_F(LibraryReason, PressAndStateTellWhyNoLibraryWasCalled) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // Case.dll in the install folder, or none
    const char* reason;               // after the library's path
    const char* state_reason;         // when the state's differs
    const wchar_t* result = nullptr;  // what the library answers (VEL_FAKE_RESULT)
  };
  const Case cases[] = {
      {"missing", std::nullopt, "is missing", nullptr},
      {"not a library", std::string("no image in here"), "is not a Windows library (no PE image in it)", nullptr},
      {"built for 64 bits", SixtyFourBit(), "is a 64-bit library (built for x64), not a 32-bit one", nullptr},
      {"cut short", Fake(L"fake_action").substr(0, 3000), "is cut short", nullptr},
      {"a missing import", ImportingTheMissing(),
       "needs KERNEL99.dll, which the loader finds neither beside it, beside the program nor in the system folder",
       nullptr},
      {"decorated names", Fake(L"fake_action_decorated"),
       "exports crvDoAction@4 instead of crvDoAction and crvInitAction@4 instead of crvInitAction: the names are "
       "decorated",
       "exports crvDoAction@4 instead of crvDoAction, crvInitAction@4 instead of crvInitAction and "
       "crvGetActionState@4 instead of crvGetActionState: the names are decorated"},
      {"no crvInitAction", Fake(L"fake_action_no_init"), "does not export crvInitAction (a library needs both",
       "does not export crvInitAction (a state needs all three"},
      {"the library refuses", Fake(L"fake_action"),
       "is a usable library, so the library itself refused: its start-up failed, or the entry point answered E_FAIL",
       nullptr, L"0x80004005"},
  };
  const std::string path = Narrow(InFolder(L"Case.dll"));
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(8601), L"szActionDll", L"Case.dll"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(7001), L"szActionDll", InFolder(L"Case.dll")), ERROR_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::DeleteFileW(InFolder(L"Case.dll").c_str());
    if (c.file) {
      ASSERT_TRUE(WriteFileBytes(InFolder(L"Case.dll"), *c.file));
    }
    ::SetEnvironmentVariableW(L"VEL_FAKE_RESULT", c.result);

    const ChildResult press = Run(L"press 8601");
    EXPECT_EQ(press.exit_code, 1u) << press.out;
    EXPECT_NE(press.out.find("No action library was called: " + path + " " + c.reason), std::string::npos)
        << press.out;
    const ChildResult state = Run(L"state 7001");
    EXPECT_EQ(state.exit_code, 1u) << state.out;
    EXPECT_NE(state.out.find("No state was asked: " + path + " " + (c.state_reason ? c.state_reason : c.reason)),
              std::string::npos)
        << state.out;
  }

  // The state asks for crvGetActionState as well; a press does not.
  ASSERT_TRUE(WriteFileBytes(InFolder(L"Case.dll"), Fake(L"fake_action_no_state")));
  ::SetEnvironmentVariableW(L"VEL_FAKE_RESULT", nullptr);
  EXPECT_EQ(Run(L"press 8601").exit_code, 0u);
  const ChildResult state = Run(L"state 7001");
  EXPECT_NE(state.out.find("No state was asked: " + path +
                           " does not export crvGetActionState (a state needs all three"),
            std::string::npos)
      << state.out;
}

}  // namespace
}  // namespace vel::test
