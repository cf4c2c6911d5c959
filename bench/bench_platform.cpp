// The firmware queries against the platform calls they make: crvGetHotKeys
// against the bare sequence of every call the export makes (the
// service-manager lookup, the Program Files expansion, the reply buffer, the
// bridge object's creation, run and interface query, the call with its two
// arrays and the element reads, the releases), both through the same
// stand-in bridge registered in process, in the same run. Nothing is cached
// on either side.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "bench.h"
#include "crvcallbios.h"
#include "reply_table.h"
#include "vel_test.h"
#include "velservice.h"

namespace {

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

HRESULT CallBridge(const char* name) {
  HMODULE module = ::LoadLibraryW((vel::test::ExeDir() + L"\\crvbridge.dll").c_str());
  if (module == nullptr) return HRESULT_FROM_WIN32(::GetLastError());
  auto entry = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  const HRESULT hr = entry != nullptr ? entry() : E_NOTIMPL;
  ::FreeLibrary(module);
  return hr;
}

void BareHotKeys() {
  SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, GENERIC_READ);
  if (manager != nullptr) {
    SC_HANDLE service = ::OpenServiceW(manager, L"crvwmiex", SERVICE_QUERY_CONFIG);
    if (service != nullptr) ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
  }
  wchar_t path[MAX_PATH];
  ::ExpandEnvironmentStringsW(L"%ProgramFiles%", path, MAX_PATH);

  HGLOBAL block = ::GlobalAlloc(GPTR, 128);
  VARIANT request;
  VARIANT reply;
  ::VariantInit(&request);
  ::VariantInit(&reply);
  V_VT(&request) = VT_ARRAY | VT_UI1;
  V_ARRAY(&request) = nullptr;
  V_VT(&reply) = VT_ARRAY | VT_UI1;
  V_ARRAY(&reply) = ::SafeArrayCreateVector(VT_UI1, 0, 128);

  IUnknown* unknown = nullptr;
  IcrvCallBios* bios = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_crvCallBios, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(&unknown)))) {
    ::OleRun(unknown);
    unknown->QueryInterface(IID_IcrvCallBios, reinterpret_cast<void**>(&bios));
    unknown->Release();
  }
  if (bios != nullptr) {
    ULONG ret_code = 0xFFFF;
    if (SUCCEEDED(bios->crvExecMethodEx(1, 8, 0, 128, &ret_code, &request, &reply)) && V_ARRAY(&reply) != nullptr) {
      BYTE* table = static_cast<BYTE*>(block);
      for (LONG i = 0; i < 128; ++i) ::SafeArrayGetElement(V_ARRAY(&reply), &i, &table[i]);
    }
    bios->Release();
  }
  ::VariantClear(&reply);
  ::VariantClear(&request);
  ::GlobalFree(block);
}

double HotKeys(const velbench::Options& options) {
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(CallBridge("DllRegisterServer"))) {
    std::fprintf(stderr, "velbench: cannot register crvbridge.dll\n");
    return 0.0;
  }
  bridge::Reply reply;
  reply.bytes = {0x08, 0xE0, 0x09, 0xE0, 0xFF, 0xFF, 0x31, 0x01};
  bridge::WriteReply(1, 8, reply);

  wchar_t check[VEL_KEY_LIST_CHARS] = L"";
  if (crvGetHotKeys(check) != S_OK || std::wstring(check) != L"57352,57353,") {
    std::fprintf(stderr, "velbench: crvGetHotKeys does not answer from the stand-in bridge\n");
  }
  auto ours = [] {
    wchar_t list[VEL_KEY_LIST_CHARS];
    crvGetHotKeys(list);
  };
  // Each call costs milliseconds under Wine (the service manager is a
  // separate process): fewer calls per round.
  const double ratio = velbench::MedianRatio(options, options.iterations / 4, ours, BareHotKeys);

  bridge::ClearAll();
  CallBridge("DllUnregisterServer");
  if (SUCCEEDED(com)) ::CoUninitialize();
  return ratio;
}

} // namespace

VELBENCH_FIGURE("hotkeys", HotKeys);
