// The small platform queries: a right-to-left interface language and an ATI
// graphics unit.
#include <windows.h>

#include "platform/platform_rules.h"
#include "store/action_keys.h"
#include "velservice.h"

extern "C" HRESULT WINAPI crvIsReveseLang(LPDWORD bReverseLang) noexcept {
  if (bReverseLang == nullptr) return E_INVALIDARG;
  // The system-wide interface language, not the current user's.
  *bReverseLang = vel::platform::IsRightToLeft(::GetSystemDefaultUILanguage()) ? 1 : 0;
  return S_OK;
}

extern "C" HRESULT WINAPI crvIsATIUnit(LPDWORD lpdwResult) noexcept {
  if (lpdwResult == nullptr) return E_INVALIDARG;
  *lpdwResult = 0;
  WCHAR text[MAX_PATH] = L"";
  DWORD size = vel::store::kTextReadLimitBytes;
  const LONG rc = PadServrGetRegistry(HKEY_CURRENT_USER, vel::store::kProductKeyW, vel::platform::kAtiUnitValue, nullptr,
                                      reinterpret_cast<BYTE*>(text), &size);
  if (rc == ERROR_SUCCESS && vel::platform::IsYes(text, false)) *lpdwResult = 1;
  return S_OK;
}
