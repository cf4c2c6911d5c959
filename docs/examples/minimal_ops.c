/* MinimalOps.dll: the smallest useful action library. It carries out every
 * action it is given by beeping and telling the debugger the action's name,
 * prepares every action by doing nothing, and reports no state. */
#include <windows.h>

#include "velservice.h"

CRV_DO_ACTION crvDoAction;
CRV_INIT_ACTION crvInitAction;

/* The record is the action's record from the user's database, 2640 bytes;
 * it belongs to the caller and is valid only during the call. */
HRESULT WINAPI crvDoAction(PadRegButtonData* record) {
  wchar_t text[VEL_TEXT_CHARS + 32];
  if (record == NULL || record->dwSize < PAD_REG_BUTTON_DATA_SIZE) return E_INVALIDARG;
  wsprintfW(text, L"MinimalOps: action %lu, \"%.200ls\"\n", (unsigned long)record->padData.padButton.ulButtonOrdinal,
            record->padData.szName);
  OutputDebugStringW(text);
  MessageBeep(MB_OK);
  return S_OK; /* handed back unchanged as crvExecAction's result */
}

/* Required of every action library: each load, a press's too, looks up
 * crvDoAction and crvInitAction and refuses a library without either.
 * velInitActions calls it only for the libraries of its own table (a
 * negative result is recorded as a failure), so for this one never. */
HRESULT WINAPI crvInitAction(DWORD dwActionID) {
  (void)dwActionID;
  return S_OK;
}
