// The frame's exports: the liveness test, the string table and the COM server
// entry points.
#include <windows.h>
#include <olectl.h>
#include <oleauto.h>

#include "common/owners.h"
#include "common/text.h"
#include "frame/app.h"
#include "velservice.h"

namespace {

constexpr wchar_t kTestText[] = L"A call to VELSERVICE.DLL is successful";
constexpr size_t kTestBufferChars = 80;

// The embedded type library: TYPELIB resource 1.
constexpr GUID kLibId = {0xB5438A6A, 0x5EDD, 0x4A21, {0xB6, 0x57, 0x5A, 0xE5, 0xD8, 0x96, 0xE9, 0x71}};
constexpr WORD kLibMajor = 1;
constexpr WORD kLibMinor = 0;

} // namespace

extern "C" BOOL WINAPI crvTest(LPWSTR buffer) noexcept {
  if (buffer == nullptr) return FALSE;
  return vel::text::Copy(buffer, kTestBufferChars, kTestText) == vel::kOk ? TRUE : FALSE;
}

extern "C" int WINAPI VUtilGetString(UINT id, LPWSTR buffer) noexcept {
  if (buffer == nullptr) return 0;
  return ::LoadStringW(g_hInstance, id, buffer, MAX_PATH);
}

// Registers the type library embedded in this module, with no help folder.
STDAPI DllRegisterServer() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(g_hInstance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return SELFREG_E_TYPELIB;
  vel::com_ptr<ITypeLib> library;
  if (FAILED(::LoadTypeLibEx(path, REGKIND_NONE, library.put()))) return SELFREG_E_TYPELIB;
  if (FAILED(::RegisterTypeLib(library.get(), path, nullptr))) return SELFREG_E_TYPELIB;
  // The module defines no class factories: their registry entries need no update.
  return S_OK;
}

STDAPI DllUnregisterServer() {
  if (FAILED(::UnRegisterTypeLib(kLibId, kLibMajor, kLibMinor, 0, SYS_WIN32))) return SELFREG_E_TYPELIB;
  return S_OK;
}

// The module defines no class objects.
STDAPI DllGetClassObject(REFCLSID /*clsid*/, REFIID /*iid*/, LPVOID* ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

// No object or lock of the module is ever alive.
STDAPI DllCanUnloadNow() { return S_OK; }
