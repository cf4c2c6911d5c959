// The registry read that every reader of the product's settings goes
// through: open the key for reading in the process's default registry view,
// query one value with the caller's type, buffer and byte limit, close the
// key. It is CcrvReg's raw read, which the library exports as
// PadServrGetRegistry; the readers of the store, the install folder and the
// display take it as an argument, so that velctl runs them over the DLL's
// export, or over ReadRegistryValue itself when the DLL cannot be loaded.
#pragma once
#include <windows.h>

#include "common/owners.h"

namespace vel::store {

// A registry read in the form of PadServrGetRegistry: the registry status,
// unchanged; type may be null, data null asks for the size only.
using RegistryRead = LONG(WINAPI*)(HKEY root, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data, LPDWORD size);

// The raw read itself: open with KEY_READ, query, close on every path.
inline LONG WINAPI ReadRegistryValue(HKEY root, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data,
                                     LPDWORD size) noexcept {
  unique_hkey opened;
  const LONG status = ::RegOpenKeyExW(root, key, 0, KEY_READ, opened.put());
  if (status != ERROR_SUCCESS) return status;
  return ::RegQueryValueExW(opened.get(), value, nullptr, type, data, size);
}

} // namespace vel::store
