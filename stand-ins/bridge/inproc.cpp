// crvbridge.dll: the stand-in bridge as an in-process server, for tests and
// for running without a service. regsvr32 crvbridge.dll registers it.
#include <windows.h>

#include "call_bios.h"
#include "crvcallbios.h"
#include "registration.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_crvCallBios)) return CLASS_E_CLASSNOTAVAILABLE;
  IClassFactory* factory = bridge::NewClassFactory();
  if (factory == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = factory->QueryInterface(iid, ppv);
  factory->Release();
  return hr;
}

STDAPI DllCanUnloadNow() { return bridge::CanUnload() ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return bridge::RegisterInproc(); }

STDAPI DllUnregisterServer() { return bridge::UnregisterInproc(); }
