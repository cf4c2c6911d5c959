/*
 * Writes and removes the registry entries through which COM finds the firmware-call class, in
 * process or as a service. Each Register function writes the entries of its own form, then calls
 * RegisterClassCommon for what both forms share. Each Unregister function must remove its own
 * entries before it calls UnregisterClassIfUnused, which keeps the shared part as long as it finds
 * the InprocServer32 key or the AppID value.
 */
#include "registration.h"

#include <oleauto.h>

#include "common/owners.h"
#include "crvcallbios.h"

namespace bridge {

namespace {

constexpr wchar_t kClassId[] = L"{6EAE98F0-C452-4189-8139-E7823B61AF5A}";
constexpr wchar_t kClassName[] = L"Firmware bridge calls (stand-in)";
constexpr wchar_t kLibId[] = L"{B7265A45-8379-4616-AF86-8FBE30297D6C}";

std::wstring ClassKey() { return std::wstring(L"Software\\Classes\\CLSID\\") + kClassId; }
std::wstring AppIdKey() { return std::wstring(L"Software\\Classes\\AppID\\") + kClassId; }

// Creates the key, with any missing parents, or opens the existing one. A null name sets the key's
// default value.
LONG SetText(const std::wstring& path, const wchar_t* name, const std::wstring& text) {
  vel::unique_hkey key;
  LONG rc = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                              nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // The size is in bytes and includes the terminator: "1.0" takes (3 + 1) * 2 = 8.
  return ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool KeyExists(const std::wstring& path) {
  vel::unique_hkey key;
  return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

bool ValueExists(const std::wstring& path, const wchar_t* name) {
  vel::unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  return ::RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Results are dropped, so a key that is absent, or already removed by the first call, is no error
// here.
void DeleteTree(const std::wstring& path) {
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

HRESULT RegisterClassCommon() {
  // Each step runs only if those before it succeeded, so rc ends up holding the first error.
  LONG rc = SetText(ClassKey(), nullptr, kClassName);
  if (rc == ERROR_SUCCESS) rc = SetText(ClassKey() + L"\\TypeLib", nullptr, kLibId);
  if (rc == ERROR_SUCCESS) rc = SetText(ClassKey() + L"\\Version", nullptr, L"1.0");
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  // The type library this module embeds.
  std::wstring path = ModulePath();
  vel::com_ptr<ITypeLib> library;
  HRESULT hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put());
  // RegisterTypeLib takes a non-const string, hence data().
  if (SUCCEEDED(hr)) hr = ::RegisterTypeLib(library.get(), path.data(), nullptr);
  return hr;
}

// Removes the class and its type library once neither form is registered.
HRESULT UnregisterClassIfUnused() {
  if (KeyExists(ClassKey() + L"\\InprocServer32") || ValueExists(ClassKey(), L"AppID")) return S_OK;
  DeleteTree(ClassKey());
  // UnRegisterTypeLib fails for a library that is not registered (Wine
  // answers E_INVALIDARG), so look first.
  vel::unique_hkey library;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L"TypeLib\\") + kLibId + L"\\1.0").c_str(), 0, KEY_READ,
                      library.put()) != ERROR_SUCCESS) {
    return S_OK;
  }
  // Closes the handle before the key it refers to is removed.
  library.reset();
  return ::UnRegisterTypeLib(LIBID_crvwmiexLib, 1, 0, 0, SYS_WIN32);
}

} // namespace

std::wstring ModulePath() {
  // The address of this function identifies the module, so the DLL gets its own path and not that
  // of the program that loaded it.
  HMODULE self = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModulePath), &self);
  wchar_t path[MAX_PATH * 2];
  const DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH * 2);
  return std::wstring(path, length);
}

HRESULT RegisterInproc() {
  LONG rc = SetText(ClassKey() + L"\\InprocServer32", nullptr, ModulePath());
  // "Both" lets COM create the object directly in the caller's apartment, whether single-threaded
  // or multithreaded.
  if (rc == ERROR_SUCCESS) rc = SetText(ClassKey() + L"\\InprocServer32", L"ThreadingModel", L"Both");
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  return RegisterClassCommon();
}

HRESULT UnregisterInproc() {
  DeleteTree(ClassKey() + L"\\InprocServer32");
  return UnregisterClassIfUnused();
}

HRESULT RegisterLocalService() {
  // The AppID value leads COM from the class to the AppID key, whose LocalService value names the
  // service to start.
  LONG rc = SetText(ClassKey(), L"AppID", kClassId);
  if (rc == ERROR_SUCCESS) rc = SetText(AppIdKey(), nullptr, kClassName);
  if (rc == ERROR_SUCCESS) rc = SetText(AppIdKey(), L"LocalService", kServiceName);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  return RegisterClassCommon();
}

HRESULT UnregisterLocalService() {
  DeleteTree(AppIdKey());
  vel::unique_hkey key;
  // A class key that cannot be opened is passed over, and the shared cleanup below still runs.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ClassKey().c_str(), 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS) {
    ::RegDeleteValueW(key.get(), L"AppID");
  }
  key.reset();
  return UnregisterClassIfUnused();
}

} // namespace bridge
