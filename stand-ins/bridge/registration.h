// The firmware-call class's registration, under HKLM "Software\Classes" in
// the process's default view (a 32-bit process's COM looks there):
//   CLSID\{6EAE98F0-C452-4189-8139-E7823B61AF5A}
//       InprocServer32  crvbridge.dll, ThreadingModel "Both"   (in process)
//       AppID           {the same GUID}                        (as a service)
//   AppID\{6EAE98F0-C452-4189-8139-E7823B61AF5A}
//       LocalService    "crvwmiex": COM starts the service and asks it
// and the type library, registered from the module that embeds it, so that
// an out-of-process bridge is reached through the type-library marshaller.
// Each form removes only its own entries; the class key and the type library
// go when neither form is left.
#pragma once
#include <windows.h>

#include <string>

namespace bridge {

constexpr wchar_t kServiceName[] = L"crvwmiex";

// The full path of the module (DLL or program) that holds this code.
std::wstring ModulePath();

HRESULT RegisterInproc();
HRESULT UnregisterInproc();
HRESULT RegisterLocalService();
HRESULT UnregisterLocalService();

} // namespace bridge
