// The action database's single values and the product's parameters: the
// library's own entry points beside the exports declared in velservice.h.
#pragma once
#include <windows.h>

#include "store/crv_reg.h"

namespace vel::store {

// The root of the database that dwLocalGlobal selects: HKEY_CURRENT_USER for
// 1 (Local), HKEY_LOCAL_MACHINE for any other value (Global).
HKEY RootFor(DWORD dwLocalGlobal) noexcept;

// Reads the text value of reg into buffer (260 characters) with the read
// limit of 260 bytes and terminates it directly after the characters read.
// The registry status; a failed read leaves buffer as it was.
LONG ReadLimitedText(CcrvReg& reg, LPWSTR buffer) noexcept;

// Reads a machine-wide text setting of the product: the value under the
// product key in HKEY_LOCAL_MACHINE and, when that read fails, under the
// key's Wow6432Node path, each with the read limit of 260 bytes into buffer
// cleared first. The buffer's 260 characters always end in a terminator, and
// a failed read leaves it cleared (the registry leaves a buffer undefined
// when the value does not fit). The status of the last read.
LONG ReadMachineProductText(LPCWSTR lpszValueName, WCHAR (&buffer)[MAX_PATH]) noexcept;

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
