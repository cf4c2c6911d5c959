// The stand-in bridge for the benchmark figures: registered in process for
// the length of a figure (through the tests' bridge fixture), and the bare sequence of the calls crvGetHotKeys makes (the service-manager
// lookup, the Program Files expansion, the reply buffer, the bridge object's
// creation, run and interface query, the call with its two arrays, the
// reply's shape check and the element reads, the releases), for figures that
// set the library against the platform calls it must make.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>

#include "bridge_fixture.h"
#include "crvcallbios.h"

namespace velbench {

// COM initialised on this thread and the stand-in bridge registered in
// process for the object's lifetime; both undone again at its end.
class InprocBridge {
 public:
  InprocBridge()
      : com_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)),
        registered_(SUCCEEDED(vel::test::RegisterInprocBridge())) {}
  ~InprocBridge() {
    vel::test::UnregisterInprocBridge();
    if (SUCCEEDED(com_)) ::CoUninitialize();
  }
  InprocBridge(const InprocBridge&) = delete;
  InprocBridge& operator=(const InprocBridge&) = delete;
  bool registered() const { return registered_; }

 private:
  HRESULT com_;
  bool registered_;
};

inline void BareHotKeys() {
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
      // The reply's shape is checked before its elements are read.
      SAFEARRAY* array = V_ARRAY(&reply);
      LONG lower = 0, upper = -1;
      if (::SafeArrayGetDim(array) == 1 && ::SafeArrayGetElemsize(array) == 1 &&
          SUCCEEDED(::SafeArrayGetLBound(array, 1, &lower)) && SUCCEEDED(::SafeArrayGetUBound(array, 1, &upper)) &&
          upper - lower + 1 == 128) {
        BYTE* table = static_cast<BYTE*>(block);
        for (LONG i = 0; i < 128; ++i) ::SafeArrayGetElement(array, &i, &table[i]);
      }
    }
    bios->Release();
  }
  ::VariantClear(&reply);
  ::VariantClear(&request);
  ::GlobalFree(block);
}

} // namespace velbench
