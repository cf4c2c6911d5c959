#include "bridge_fixture.h"

#include <objbase.h>

#include <cstring>

namespace vel::test {

namespace {

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

HRESULT CallBridge(const char* name) {
  HMODULE module = ::LoadLibraryW((ExeDir() + L"\\crvbridge.dll").c_str());
  // The error is read at once, before another call can replace it.
  if (module == nullptr) return HRESULT_FROM_WIN32(::GetLastError());
  auto entry = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  const HRESULT hr = entry != nullptr ? entry() : E_NOTIMPL;
  ::FreeLibrary(module);
  return hr;
}

} // namespace

HRESULT RegisterInprocBridge() { return CallBridge("DllRegisterServer"); }
HRESULT UnregisterInprocBridge() { return CallBridge("DllUnregisterServer"); }

HRESULT BridgeCanUnloadNow() {
  // Looks the module up without loading it or adding a reference, so the check does not itself
  // change what is loaded.
  HMODULE module = ::GetModuleHandleW(L"crvbridge.dll");
  if (module == nullptr) return S_OK;  // not loaded: nothing of it can be alive
  auto entry = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(::GetProcAddress(module, "DllCanUnloadNow")));
  return entry != nullptr ? entry() : E_NOTIMPL;
}

void SetReply(ULONG type, const std::vector<BYTE>& bytes, DWORD return_code, HRESULT result,
              std::optional<DWORD> elements) {
  bridge::Reply reply;
  reply.bytes = bytes;
  reply.return_code = return_code;
  reply.result = result;
  reply.elements = elements;
  ASSERT_EQ(bridge::WriteReply(kCmd, type, reply), ERROR_SUCCESS);
}

DWORD CallCount(ULONG type) {
  const auto call = bridge::ReadCall(kCmd, type);
  return call ? call->count : 0;
}

void BridgeTest::SetUp() {
  ProductKeysTest::SetUp();
  // Insists on S_OK: a thread that already had COM initialised would give S_FALSE and fail here.
  ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  ASSERT_EQ(RegisterInprocBridge(), S_OK);
}

void BridgeTest::TearDown() {
  EXPECT_EQ(UnregisterInprocBridge(), S_OK);
  ::CoUninitialize();
  ProductKeysTest::TearDown();
}

// Characters that are not hexadecimal digits are skipped, even between the two digits of a byte,
// and an unpaired last digit is dropped: "08 e" gives the single byte 8.
std::vector<BYTE> Bytes(const char* hex) {
  std::vector<BYTE> bytes;
  int high = -1;
  for (; *hex != '\0'; ++hex) {
    const char c = *hex;
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<BYTE>(high * 16 + digit));
      high = -1;
    }
  }
  return bytes;
}

} // namespace vel::test
