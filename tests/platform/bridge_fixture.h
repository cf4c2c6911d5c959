// The stand-in firmware bridge for tests: crvbridge.dll registered in
// process for the length of a case, COM initialised on the test's thread
// (as every caller of the firmware queries must do), and the reply table set
// and read through the stand-in's own code.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reply_table.h"
#include "vel_test.h"

namespace vel::test {

constexpr ULONG kCmd = 1;
constexpr ULONG kWirelessState = 5;
constexpr ULONG kKeyTable = 8;
constexpr ULONG kRadioTable = 0x1B;
constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154);  // REGDB_E_CLASSNOTREG

// crvbridge.dll's own registration entry points, called from the test program.
HRESULT RegisterInprocBridge();
HRESULT UnregisterInprocBridge();
// crvbridge.dll's DllCanUnloadNow: S_OK when none of its objects is alive.
HRESULT BridgeCanUnloadNow();

// Sets the reply of one query.
void SetReply(ULONG type, const std::vector<BYTE>& bytes, DWORD return_code = 0, HRESULT result = S_OK,
              std::optional<DWORD> elements = std::nullopt);
// How many calls of (1, type) the bridge got.
DWORD CallCount(ULONG type);

// The fixture: product keys (the reply table lives under them) reset, the
// bridge registered in process, COM initialised for the case.
class BridgeTest : public ProductKeysTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Reading the byte-text fixtures: "08 e0 ff" as bytes.
std::vector<BYTE> Bytes(const char* hex);

} // namespace vel::test
