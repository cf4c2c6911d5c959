// One value of one action, one parameter of the product, the removal of an
// action from the Local database, and the existence test of an action.
#include "store/action_values.h"

#include "common/owners.h"
#include "store/action_keys.h"
#include "velservice.h"

namespace vel::store {
namespace {

// Hands the key path of the action to operation and answers its result. The
// path is formed first: when it does not fit, the result is 0x8007007A and
// the registry is not touched.
template <typename Operation>
HRESULT OnActionKey(LPCWSTR lpszScheme, DWORD dwActionID, Operation operation) noexcept {
  WCHAR path[MAX_PATH];
  const HRESULT formed = FormatActionKeyPath(lpszScheme, dwActionID, path, MAX_PATH);
  if (FAILED(formed)) return formed;
  return operation(static_cast<LPCWSTR>(path));
}

// One registry operation on an action's value in one database: S_OK, or
// E_FAIL whatever the registry's status was (0x8007007A as OnActionKey).
template <typename Operation>
HRESULT OnActionValue(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme, LPCWSTR lpszValueName,
                      Operation operation) noexcept {
  return OnActionKey(lpszScheme, dwActionID, [&](LPCWSTR path) {
    CcrvReg reg(RootFor(dwLocalGlobal), path, lpszValueName);
    return operation(reg) == ERROR_SUCCESS ? S_OK : E_FAIL;
  });
}

// A parameter of the product, read (read(root)) from the database
// dwLocalGlobal names. Missing from the Local database (and only then:
// LocalParameterMissing): the Global value is read instead and kept in the
// Local database from now on (keep(reg) stores what read placed). The
// registry status of the last step.
template <typename Read, typename Keep>
LONG ReadParameter(DWORD dwLocalGlobal, LPCWSTR lpszValueName, Read read, Keep keep) noexcept {
  const LONG status = read(RootFor(dwLocalGlobal));
  if (!IsLocal(dwLocalGlobal) || !LocalParameterMissing(status)) return status;
  const LONG global = read(HKEY_LOCAL_MACHINE);
  if (global != ERROR_SUCCESS) return global;
  CcrvReg reg(HKEY_CURRENT_USER, kProductKeyW, lpszValueName);
  return keep(reg);
}

} // namespace

HRESULT DeleteActionKey(HKEY root, LPCWSTR lpszScheme, DWORD dwActionID) noexcept {
  return OnActionKey(lpszScheme, dwActionID, [root](LPCWSTR path) { return TopBitStatus(::RegDeleteKeyW(root, path)); });
}

} // namespace vel::store

using vel::store::OnActionValue;
using vel::store::ReadParameter;

HRESULT DoesActionIDExists(DWORD dwLocalGlobal, LPCWSTR lpszScheme, DWORD dwActionID) noexcept {
  return vel::store::TestActionExists(dwLocalGlobal, lpszScheme, dwActionID);
}

// ---- Action values -------------------------------------------------------

extern "C" HRESULT WINAPI velGetActionDataString(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                                 LPCWSTR lpszValueName, LPWSTR buffer) noexcept {
  if (buffer == nullptr) return E_INVALIDARG;
  return vel::store::ReadActionText(PadServrGetRegistry, dwActionID, dwLocalGlobal, lpszScheme, lpszValueName, buffer);
}

extern "C" HRESULT WINAPI velGetActionDataDword(DWORD dwActionID, DWORD dwLocalGlobal, LPCWSTR lpszScheme,
                                                LPCWSTR lpszValueName, LPDWORD lpdwValue) noexcept {
  if (lpdwValue == nullptr) return E_INVALIDARG;
  return vel::store::ReadActionNumber(PadServrGetRegistry, dwActionID, dwLocalGlobal, lpszScheme, lpszValueName,
                                      lpdwValue);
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
  return ReadParameter(
      dwLocalGlobal, lpszValueName,
      [&](HKEY root) { return vel::store::ReadParameterNumber(PadServrGetRegistry, root, lpszValueName, lpdwValue); },
      [lpdwValue](CcrvReg& reg) { return reg.crvSet(*lpdwValue); });
}

extern "C" LONG WINAPI velSetParametersDword(DWORD dwLocalGlobal, LPCWSTR lpszValueName, DWORD dwValue) noexcept {
  CcrvReg reg(vel::store::RootFor(dwLocalGlobal), vel::store::kProductKeyW, lpszValueName);
  return reg.crvSet(dwValue);
}

extern "C" LONG WINAPI velGetParametersString(DWORD dwLocalGlobal, LPCWSTR lpszValueName, LPWSTR buffer) noexcept {
  if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
  return ReadParameter(
      dwLocalGlobal, lpszValueName,
      [&](HKEY root) { return vel::store::ReadParameterText(PadServrGetRegistry, root, lpszValueName, buffer); },
      [buffer](CcrvReg& reg) { return reg.crvSet(buffer); });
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
