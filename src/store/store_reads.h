// The store's reads, over a registry read (store/registry_read.h): one text
// or number of a key, one value of an action, a machine-wide text setting of
// the product. The library's exports hand in their own raw read
// (PadServrGetRegistry); velctl runs the same reads over the DLL's export, or
// over the raw read itself when the DLL cannot be loaded, so that what it
// reports, exports or checks is what the library reads. Inline, and making
// no registry call but through read.
#pragma once
#include <windows.h>

#include <cstring>
#include <initializer_list>

#include "common/owners.h"
#include "common/text.h"
#include "store/action_keys.h"
#include "store/registry_read.h"

namespace vel::store {

namespace detail {
// A value name as CcrvReg holds it: at most 259 characters, a longer one cut;
// a null name is the empty one, the key's default value.
struct HeldName {
  WCHAR text[MAX_PATH];
  explicit HeldName(LPCWSTR name) noexcept { vel::text::Copy(text, MAX_PATH, name); }
};
} // namespace detail

// The root of the database that dwLocalGlobal selects: HKEY_CURRENT_USER for
// 1 (Local), HKEY_LOCAL_MACHINE for any other value (Global).
inline HKEY RootFor(DWORD dwLocalGlobal) noexcept { return IsLocal(dwLocalGlobal) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// What the store's text read places in its buffer of 260 characters when
// the read of at most kTextReadLimitBytes succeeded with size bytes: those
// bytes, terminated directly after them (TerminatorIndex). For a reader that
// got the bytes by other means than a read (an enumeration of a key's
// values with the same limit), so that it takes them as ReadText would.
inline void PlaceReadText(const BYTE* data, DWORD size, LPWSTR buffer) noexcept {
  std::memcpy(buffer, data, size < kTextReadLimitBytes ? size : kTextReadLimitBytes);
  buffer[TerminatorIndex(size)] = L'\0';
}

// The same for the number read: at most its 4 bytes replace those of *number.
inline void PlaceReadNumber(const BYTE* data, DWORD size, LPDWORD number) noexcept {
  std::memcpy(number, data, size < sizeof *number ? size : sizeof *number);
}

// The store's one text read: the value read with the limit of 260 bytes
// (130 characters, type preset REG_SZ, which is no filter) into buffer of 260
// characters, terminated directly after the characters read (TerminatorIndex:
// 130 characters stored without a terminator fill the limit and are read
// whole; with a stored terminator they do not fit). A failed read leaves
// buffer as it was. type, when given, receives the value's type on success.
// The registry status.
inline LONG ReadText(RegistryRead read, HKEY root, LPCWSTR key, LPCWSTR value, LPWSTR buffer,
                     LPDWORD type = nullptr) noexcept {
  BYTE scratch[kTextReadLimitBytes];
  DWORD got_type = REG_SZ;
  DWORD size = kTextReadLimitBytes;
  const LONG status = read(root, key, value, &got_type, scratch, &size);
  if (status != ERROR_SUCCESS) return status;
  PlaceReadText(scratch, size, buffer);
  if (type != nullptr) *type = got_type;
  return status;
}

// The number read: up to 4 bytes (type preset REG_DWORD, which is no filter)
// into *number; only the bytes read replace it, and a failed read leaves it
// as it was. type and size, when given, receive the value's type and size
// on success. The registry status (ERROR_MORE_DATA for a longer value).
inline LONG ReadNumber(RegistryRead read, HKEY root, LPCWSTR key, LPCWSTR value, LPDWORD number,
                       LPDWORD type = nullptr, LPDWORD size = nullptr) noexcept {
  DWORD scratch = *number;
  DWORD got_type = REG_DWORD;
  DWORD got = sizeof scratch;
  const LONG status = read(root, key, value, &got_type, reinterpret_cast<LPBYTE>(&scratch), &got);
  if (status != ERROR_SUCCESS) return status;
  PlaceReadNumber(reinterpret_cast<const BYTE*>(&scratch), got, number);
  if (type != nullptr) *type = got_type;
  if (size != nullptr) *size = got;
  return status;
}

// The existence test of an action (DoesActionIDExists): 0 when its key
// exists in the database of dwLocalGlobal (scheme lpszScheme, null =
// "Default"), otherwise the failed open's status with its top bit set
// (0x80000002 for a missing action), or 0x8007007A when the key path does not
// fit (no open then). The key is opened for reading and closed again at once;
// nothing is read or copied.
inline HRESULT TestActionExists(DWORD dwLocalGlobal, LPCWSTR lpszScheme, DWORD dwActionID) noexcept {
  WCHAR path[MAX_PATH];
  const HRESULT formed = FormatActionKeyPath(lpszScheme, dwActionID, path, MAX_PATH);
  if (FAILED(formed)) return formed;
  unique_hkey key;
  return TopBitStatus(::RegOpenKeyExW(RootFor(dwLocalGlobal), path, 0, KEY_READ, key.put()));
}

// One value of an action (velGetActionDataString, velGetActionDataDword):
// the key path formed first (0x8007007A when it does not fit, and no read),
// then the read of the value name as CcrvReg holds it, in the database of
// dwLocalGlobal: S_OK, or E_FAIL whatever the registry's status was.
inline HRESULT ReadActionText(RegistryRead read, DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                              LPCWSTR lpszValueName, LPWSTR buffer) noexcept {
  WCHAR path[MAX_PATH];
  const HRESULT formed = FormatActionKeyPath(lpszScheme, dwActionID, path, MAX_PATH);
  if (FAILED(formed)) return formed;
  return ReadText(read, RootFor(dwLocalGlobal), path, detail::HeldName(lpszValueName).text, buffer) == ERROR_SUCCESS
             ? S_OK
             : E_FAIL;
}

inline HRESULT ReadActionNumber(RegistryRead read, DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                LPCWSTR lpszValueName, LPDWORD lpdwValue) noexcept {
  WCHAR path[MAX_PATH];
  const HRESULT formed = FormatActionKeyPath(lpszScheme, dwActionID, path, MAX_PATH);
  if (FAILED(formed)) return formed;
  return ReadNumber(read, RootFor(dwLocalGlobal), path, detail::HeldName(lpszValueName).text, lpdwValue) ==
                 ERROR_SUCCESS
             ? S_OK
             : E_FAIL;
}

// One parameter of the product under root (the read of velGetParametersString
// and velGetParametersDword in one database, which have the Local fallback
// around them): the value name as CcrvReg holds it, under the product key.
inline LONG ReadParameterText(RegistryRead read, HKEY root, LPCWSTR lpszValueName, LPWSTR buffer,
                              LPDWORD type = nullptr) noexcept {
  return ReadText(read, root, kProductKeyW, detail::HeldName(lpszValueName).text, buffer, type);
}

inline LONG ReadParameterNumber(RegistryRead read, HKEY root, LPCWSTR lpszValueName, LPDWORD lpdwValue,
                                LPDWORD type = nullptr, LPDWORD size = nullptr) noexcept {
  return ReadNumber(read, root, kProductKeyW, detail::HeldName(lpszValueName).text, lpdwValue, type, size);
}

// A machine-wide text setting of the product ("SystemID", "Wwan"): the value
// under the product key in HKEY_LOCAL_MACHINE and, when that read fails,
// under the key's Wow6432Node path, each with the read limit of 260 bytes
// into buffer cleared first. The buffer's 260 characters always end in a
// terminator, and a failed read leaves it cleared (the registry leaves a
// buffer undefined when the value does not fit). The status of the last read.
inline LONG ReadMachineProductText(RegistryRead read, LPCWSTR lpszValueName, WCHAR (&buffer)[MAX_PATH]) noexcept {
  LONG status = ERROR_FILE_NOT_FOUND;
  for (LPCWSTR key : {kProductKeyW, kProductKeyWow6432W}) {
    std::memset(buffer, 0, sizeof buffer);
    DWORD size = kTextReadLimitBytes;
    status = read(HKEY_LOCAL_MACHINE, key, lpszValueName, nullptr, reinterpret_cast<LPBYTE>(buffer), &size);
    if (status == ERROR_SUCCESS) return status;
  }
  std::memset(buffer, 0, sizeof buffer);
  return status;
}

} // namespace vel::store
