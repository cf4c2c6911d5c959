// The registry primitives handed to the product's other programs unchanged.
#include "store/crv_reg.h"
#include "velservice.h"

// The empty object only carries the call. No scratch copy stands in between, so unlike with the
// typed readers a failed read may change lpData.
extern "C" LONG WINAPI PadServrGetRegistry(HKEY hRootKey, LPCWSTR lpszSubKey, LPCWSTR lpszValueName,
                                           LPDWORD lpdwType, LPBYTE lpData, LPDWORD lpcbData) noexcept {
  CcrvReg reg;
  return reg.crvGetRegistry(hRootKey, lpszSubKey, lpszValueName, lpdwType, lpData, lpcbData);
}

// Stores cbData bytes as given, without the 260-character cut of crvSet.
extern "C" LONG WINAPI PadServrSetRegistry(HKEY hRootKey, LPCWSTR lpszSubKey, LPCWSTR lpszValueName, DWORD dwType,
                                           const BYTE* lpData, DWORD cbData) noexcept {
  CcrvReg reg;
  return reg.crvSetRegistry(hRootKey, lpszSubKey, lpszValueName, dwType, lpData, cbData);
}
