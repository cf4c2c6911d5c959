// The stand-in bridge as the service "crvwmiex": installed with its own
// command line, started by COM at the first firmware query and asked out of
// process (through the type-library marshaller), then removed again.
#include <windows.h>
#include <objbase.h>

#include "bridge_fixture.h"
#include "common/owners.h"
#include "velservice.h"

namespace vel::test {
namespace {

DWORD RunBridge(const std::wstring& arguments) {
  const ChildResult result = RunChecked(ExeDir() + L"\\crvwmiex.exe", arguments);
  if (result.exit_code != 0) ADD_FAILURE() << Narrow(arguments) << ": " << result.err;
  return result.exit_code;
}

std::optional<DWORD> ServiceState() {
  unique_schandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  unique_schandle service(manager ? ::OpenServiceW(manager.get(), L"crvwmiex", SERVICE_QUERY_STATUS) : nullptr);
  SERVICE_STATUS status = {};
  if (!service || !::QueryServiceStatus(service.get(), &status)) return std::nullopt;
  return status.dwCurrentState;
}

class BridgeService : public ProductKeysTest {
 protected:
  void SetUp() override {
    ProductKeysTest::SetUp();
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // Only the service form: an in-process registration would be chosen first.
    ASSERT_EQ(UnregisterInprocBridge(), S_OK);
    ASSERT_EQ(RunBridge(L"install"), 0u);
  }
  void TearDown() override {
    RunBridge(L"uninstall");
    ::CoUninitialize();
    ProductKeysTest::TearDown();
  }
};

TEST_F(BridgeService, AnswersTheFirmwareQueriesOutOfProcess) {
  ASSERT_EQ(ServiceState(), std::optional<DWORD>(SERVICE_STOPPED)) << "installed, not started yet";
  SetReply(kKeyTable, Bytes("08 e0 09 e0 ff ff 31 01"));
  SetReply(kWirelessState, Bytes("01 01 00 00"));

  wchar_t hot[VEL_KEY_LIST_CHARS] = L"";
  wchar_t bezel[VEL_KEY_LIST_CHARS] = L"";
  EXPECT_EQ(crvGetHotKeys(hot), S_OK);
  EXPECT_EQ(std::wstring(hot), L"57352,57353,");
  EXPECT_EQ(ServiceState(), std::optional<DWORD>(SERVICE_RUNNING)) << "COM starts the service";
  EXPECT_EQ(crvGetBezlButtons(bezel), S_OK);
  EXPECT_EQ(std::wstring(bezel), L"305,");
  DWORD lan = 0;
  DWORD wan = 0;
  EXPECT_EQ(crvGetWirelessStatus(&lan, &wan), S_OK);
  EXPECT_EQ(lan, 1u);
  EXPECT_EQ(wan, 0u);

  // What crossed the process boundary: a null request array and a reply
  // array of 128 elements, as the client made them.
  const auto call = bridge::ReadCall(kCmd, kKeyTable);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->count, 2u);
  EXPECT_EQ(call->request_type, VT_ARRAY | VT_UI1);
  EXPECT_EQ(call->request_elements, bridge::kNoArray);
  EXPECT_EQ(call->reply_elements, 128u);
  EXPECT_EQ(call->return_code_in, 0xFFFFu);
}

TEST_F(BridgeService, ShapesOfAFailedQueryCrossTheProcessBoundary) {
  wchar_t hot[VEL_KEY_LIST_CHARS] = L"x";
  // The service replaces the reply array by one of 127 elements.
  SetReply(kKeyTable, Bytes("08 e0 09 e0"), 0, S_OK, 127u);
  EXPECT_EQ(crvGetHotKeys(hot), E_FAIL);
  EXPECT_EQ(std::wstring(hot), L"");
  SetReply(kKeyTable, Bytes("08 e0 09 e0"), 0, E_ACCESSDENIED);
  EXPECT_EQ(crvGetHotKeys(hot), E_ACCESSDENIED);
  ASSERT_EQ(bridge::SetRefuseInterface(true), ERROR_SUCCESS);
  EXPECT_EQ(crvGetHotKeys(hot), E_FAIL);
  EXPECT_EQ(std::wstring(hot), L"");
}

TEST_F(BridgeService, UninstallRemovesTheServiceAndTheClass) {
  SetReply(kKeyTable, Bytes("08 e0"));
  wchar_t hot[VEL_KEY_LIST_CHARS] = L"";
  EXPECT_EQ(crvGetHotKeys(hot), S_OK);
  ASSERT_EQ(RunBridge(L"uninstall"), 0u);
  EXPECT_FALSE(ServiceState().has_value());
  EXPECT_EQ(crvGetHotKeys(hot), kClassNotRegistered);
  EXPECT_EQ(RunBridge(L"uninstall"), 0u) << "removing what is not installed is no error";
}

} // namespace
} // namespace vel::test
