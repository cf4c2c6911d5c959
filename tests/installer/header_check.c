/* velservice.h as a caller and an action library use it, compiled in each
 * language standard the header supports (header_test.cmake), as C and as
 * C++. Built with VEL_BREAK_LAYOUT, an assertion of the header's kind about
 * a layout that does not hold must stop the compilation. */
#include "velservice.h"

#ifdef VEL_BREAK_LAYOUT
VEL_STATIC_ASSERT(sizeof(PadButton) == 9, "PadButton is 9 bytes");
#endif

#ifdef __cplusplus
extern "C" {
#endif
CRV_DO_ACTION crvDoAction;
CRV_INIT_ACTION crvInitAction;
CRV_GET_ACTION_STATE crvGetActionState;
#ifdef __cplusplus
}
#endif

HRESULT WINAPI crvDoAction(PadRegButtonData* record) {
  if (record == NULL || record->dwSize < PAD_REG_BUTTON_DATA_SIZE) return E_INVALIDARG;
  return record->padData.szActionDll[0] != 0 ? S_OK : E_FAIL;
}

HRESULT WINAPI crvInitAction(DWORD dwActionID) { return dwActionID != 0 ? S_OK : E_FAIL; }

HRESULT WINAPI crvGetActionState(PadButtonData* lppadButtonData) {
  if (lppadButtonData == NULL) return E_INVALIDARG;
  lppadButtonData->ulShiftFlags = 1;
  return S_OK;
}

/* A caller that links the library and carries out a press. */
HRESULT press(DWORD action);
HRESULT press(DWORD action) {
  PadButtonData event;
  event.ulButtonOrdinal = action;
  event.ulShiftFlags = VEL_PRESS_CODE_MASK & 1u;
  return crvExecAction(event);
}
