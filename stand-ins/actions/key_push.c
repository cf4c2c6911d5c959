/* KeyPush.dll: a sample key-push library. crvDoActionEx is its only entry
 * point; it writes the key push to the samples' journal. */
#include <windows.h>

#include "sample_journal.h"
#include "velservice.h"

/* The record: a 2644-byte Ex record whose dwIDS holds the caller's handle
 * value and padData.dwHelpId its parameter, both passed through untouched. */
CRV_DO_ACTION_EX crvDoActionEx;
HRESULT WINAPI crvDoActionEx(PadRegButtonDataEx* lpRegButton) {
  if (lpRegButton == NULL || lpRegButton->dwSize < PAD_REG_BUTTON_DATA_EX_SIZE) return E_INVALIDARG;
  SampleJournal("KeyPush", L"key push for action %lu, handle 0x%08lX, parameter %lu",
                (unsigned long)lpRegButton->padData.padButton.ulButtonOrdinal, (unsigned long)lpRegButton->dwIDS,
                (unsigned long)lpRegButton->padData.dwHelpId);
  return S_OK;
}
