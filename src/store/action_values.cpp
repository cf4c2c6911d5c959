// One value of one action, one parameter of the product, the removal of an
// action from the Local database, and the existence test of an action.
#include "store/action_values.h"

#include "common/owners.h"
#include "store/action_keys.h"
#include "velservice.h"

namespace vel::store {
namespace {

// One registry operation on an action's value in one database. The key path
// is formed first: when it does not fit, the result is 0x8007007A and the
// registry is not touched. Otherwise S_OK, or E_FAIL whatever the registry's
// status was.
template <typename Operation>
HRESULT OnActionValue(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme, LPCWSTR lpszValueName,
                      Operation operation) noexcept {
  WCHAR path[MAX_PATH];
  const HRESULT formed = FormatActionKeyPath(lpszScheme, dwActionID, path, MAX_PATH);
  if (FAILED(formed)) return formed;
  CcrvReg reg(RootFor(dwLocalGlobal), path, lpszValueName);
  return operation(reg) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

} // namespace

HKEY RootFor(DWORD dwLocalGlobal) noexcept { return IsLocal(dwLocalGlobal) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

LONG ReadLimitedText(CcrvReg& reg, LPWSTR buffer) noexcept {
  DWORD size = kTextReadLimitBytes;
  const LONG status = reg.crvGet(&size, reinterpret_cast<LPBYTE>(buffer));
  // Texts are stored without their terminator: the reader places it.
  if (status == ERROR_SUCCESS) buffer[TerminatorIndex(size)] = L'\0';
  return status;
}

HRESULT DeleteActionKey(HKEY root, LPCWSTR lpszScheme, DWORD dwActionID) noexcept {
  WCHAR path[MAX_PATH];
  const HRESULT formed = FormatActionKeyPath(lpszScheme, dwActionID, path, MAX_PATH);
  if (FAILED(formed)) return formed;
  return TopBitStatus(::RegDeleteKeyW(root, path));
}

} // namespace vel::store

using vel::store::OnActionValue;

HRESULT DoesActionIDExists(DWORD dwLocalGlobal, LPCWSTR lpszScheme, DWORD dwActionID) noexcept {
  WCHAR path[MAX_PATH];
  const HRESULT formed = vel::store::FormatActionKeyPath(lpszScheme, dwActionID, path, MAX_PATH);
  if (FAILED(formed)) return formed;
  vel::unique_hkey key;
  return vel::store::TopBitStatus(::RegOpenKeyExW(vel::store::RootFor(dwLocalGlobal), path, 0, KEY_READ, key.put()));
}

// ---- Action values -------------------------------------------------------

extern "C" HRESULT WINAPI velGetActionDataString(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                                 LPCWSTR lpszValueName, LPWSTR buffer) noexcept {
  if (buffer == nullptr) return E_INVALIDARG;
  return OnActionValue(dwActionID, dwLocalGlobal, lpszScheme, lpszValueName,
                       [buffer](CcrvReg& reg) { return vel::store::ReadLimitedText(reg, buffer); });
}

extern "C" HRESULT WINAPI velGetActionDataDword(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                                LPCWSTR lpszValueName, LPDWORD lpdwValue) noexcept {
  if (lpdwValue == nullptr) return E_INVALIDARG;
  return OnActionValue(dwActionID, dwLocalGlobal, lpszScheme, lpszValueName,
                       [lpdwValue](CcrvReg& reg) { return reg.crvGet(lpdwValue); });
}

extern "C" HRESULT WINAPI velSetActionDataString(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                                 LPCWSTR lpszValueName, LPCWSTR text) noexcept {
  if (text == nullptr) return E_INVALIDARG;
  return OnActionValue(dwActionID, dwLocalGlobal, lpszScheme, lpszValueName,
                       [text](CcrvReg& reg) { return reg.crvSet(text); });
}

extern "C" HRESULT WINAPI velSetActionDataDword(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                                LPCWSTR lpszValueName, DWORD dwValue) noexcept {
  return OnActionValue(dwActionID, dwLocalGlobal, lpszScheme, lpszValueName,
                       [dwValue](CcrvReg& reg) { return reg.crvSet(dwValue); });
}

// ---- Parameters ----------------------------------------------------------

extern "C" LONG WINAPI velGetParametersDword(DWORD dwLocalGlobal, LPCWSTR lpszValueName, LPDWORD lpdwValue) noexcept {
  if (lpdwValue == nullptr) return ERROR_INVALID_PARAMETER;
  CcrvReg reg(vel::store::RootFor(dwLocalGlobal), vel::store::kProductKeyW, lpszValueName);
  const LONG status = reg.crvGet(lpdwValue);
  if (status == ERROR_SUCCESS || !vel::store::IsLocal(dwLocalGlobal)) return status;
  // Not in the Local database yet: take the Global value and keep it Local from now on.
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  const LONG global = reg.crvGet(lpdwValue);
  if (global != ERROR_SUCCESS) return global;
  reg.SetRootKey(HKEY_CURRENT_USER);
  return reg.crvSet(*lpdwValue);
}

extern "C" LONG WINAPI velSetParametersDword(DWORD dwLocalGlobal, LPCWSTR lpszValueName, DWORD dwValue) noexcept {
  CcrvReg reg(vel::store::RootFor(dwLocalGlobal), vel::store::kProductKeyW, lpszValueName);
  return reg.crvSet(dwValue);
}

extern "C" LONG WINAPI velGetParametersString(DWORD dwLocalGlobal, LPCWSTR lpszValueName, LPWSTR buffer) noexcept {
  if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
  CcrvReg reg(vel::store::RootFor(dwLocalGlobal), vel::store::kProductKeyW, lpszValueName);
  const LONG status = vel::store::ReadLimitedText(reg, buffer);
  if (status == ERROR_SUCCESS || !vel::store::IsLocal(dwLocalGlobal)) return status;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  const LONG global = vel::store::ReadLimitedText(reg, buffer);
  if (global != ERROR_SUCCESS) return global;
  reg.SetRootKey(HKEY_CURRENT_USER);
  return reg.crvSet(buffer);
}

extern "C" LONG WINAPI velSetParametersString(DWORD dwLocalGlobal, LPCWSTR lpszValueName, LPCWSTR text) noexcept {
  if (text == nullptr) return ERROR_INVALID_PARAMETER;
  CcrvReg reg(vel::store::RootFor(dwLocalGlobal), vel::store::kProductKeyW, lpszValueName);
  return reg.crvSet(text);
}

// ---- Removal -------------------------------------------------------------

extern "C" HRESULT WINAPI velRemoveActionStruct(DWORD dwActionID) noexcept {
  // The Local database only, scheme "Default" only: the Global record stays
  // and the next read copies it back.
  return vel::store::DeleteActionKey(HKEY_CURRENT_USER, nullptr, dwActionID);
}
