// The action database's single values and the product's parameters: the
// library's own entry points beside the exports declared in velservice.h.
// The reads are the store's (store/store_reads.h) over the library's raw read.
#pragma once
#include <windows.h>

#include "store/crv_reg.h"
#include "store/store_reads.h"

namespace vel::store {

// Deletes the action's key (it has no subkeys) in the database of root:
// 0, the failed delete's status with its top bit set, or 0x8007007A when the
// key path does not fit (nothing is deleted then).
HRESULT DeleteActionKey(HKEY root, LPCWSTR lpszScheme, DWORD dwActionID) noexcept;

} // namespace vel::store

// 0 when the action's key exists in the database of dwLocalGlobal (scheme
// lpszScheme, null = "Default"), otherwise the failed open's status with its
// top bit set (0x80000002 for a missing action), or 0x8007007A when the key
// path does not fit in 259 characters. The key is opened for reading and
// closed again at once.
HRESULT DoesActionIDExists(DWORD dwLocalGlobal, LPCWSTR lpszScheme, DWORD dwActionID) noexcept;
