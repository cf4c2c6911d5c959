/* An action library that needs a function of another library, for the tests
 * of the loader's view: NEEDS (chosen when it is built) from the library it
 * is linked against, or, built with NEEDS_PTHREAD, winpthread's
 * pthread_self from libwinpthread-1.dll. Every entry point calls it and
 * answers S_OK when it answered. */
#include <windows.h>

#include "velservice.h"

#ifdef NEEDS_PTHREAD
#include <pthread.h>
static int Needed(void) { return pthread_self() != 0; }
#else
__declspec(dllimport) int NEEDS(void);
static int Needed(void) { return NEEDS(); }
#endif

CRV_DO_ACTION crvDoAction;
CRV_INIT_ACTION crvInitAction;
CRV_GET_ACTION_STATE crvGetActionState;

HRESULT WINAPI crvDoAction(PadRegButtonData* record) {
  (void)record;
  return Needed() != 0 ? S_OK : E_FAIL;
}

HRESULT WINAPI crvInitAction(DWORD dwActionID) {
  (void)dwActionID;
  return Needed() != 0 ? S_OK : E_FAIL;
}

HRESULT WINAPI crvGetActionState(PadButtonData* data) {
  (void)data;
  return Needed() != 0 ? S_OK : E_FAIL;
}
