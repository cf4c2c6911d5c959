/* SampleOps.dll: a sample action library. Every action it carries out is
 * written to the samples' journal (sample_journal.h) and counted; its state
 * is the number of times it was carried out. Each journal line names the
 * file it was loaded from, without its extension ("SampleOps", or "HOTOPS"
 * for a copy installed as HOTOPS.DLL), so that one build can stand for every
 * action library of the product.
 *
 * It keeps nothing in memory: the library is loaded for each call and
 * released after it, so the count lives in the registry, per user, under
 * HKEY_CURRENT_USER "Software\Corvane\Vel Samples\SampleOps", one REG_DWORD
 * named by the action ID. */
#include <windows.h>

#include <stdio.h>

#include "sample_journal.h"
#include "velservice.h"

static const wchar_t kCountKey[] = L"Software\\Corvane\\Vel Samples\\SampleOps";

static DWORD ReadCount(DWORD id) {
  wchar_t name[16];
  DWORD count = 0;
  DWORD type = REG_NONE;
  DWORD size = sizeof count;
  HKEY key;
  _snwprintf(name, 16, L"%lu", (unsigned long)id);
  name[15] = L'\0';
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kCountKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  if (RegQueryValueExW(key, name, NULL, &type, (BYTE*)&count, &size) != ERROR_SUCCESS || type != REG_DWORD ||
      size != sizeof count) {
    count = 0;
  }
  RegCloseKey(key);
  return count;
}

static void WriteCount(DWORD id, DWORD count) {
  wchar_t name[16];
  HKEY key;
  _snwprintf(name, 16, L"%lu", (unsigned long)id);
  name[15] = L'\0';
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kCountKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE*)&count, sizeof count);
  RegCloseKey(key);
}

/* The name of the file this library was loaded from, without folder and
 * extension, as ASCII, into tag (size bytes); "SampleOps" when unknown. */
static const char* LibraryTag(char* tag, int size) {
  HMODULE self = NULL;
  wchar_t path[MAX_PATH];
  const wchar_t* name;
  int i;
  lstrcpynA(tag, "SampleOps", size);
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          (LPCWSTR)(void*)&LibraryTag, &self) ||
      GetModuleFileNameW(self, path, MAX_PATH) == 0) {
    return tag;
  }
  path[MAX_PATH - 1] = L'\0';
  name = wcsrchr(path, L'\\') ? wcsrchr(path, L'\\') + 1 : path;
  for (i = 0; i + 1 < size && name[i] != L'\0' && name[i] != L'.'; ++i) {
    tag[i] = name[i] < 0x80 ? (char)name[i] : '?';
  }
  tag[i] = '\0';
  return tag;
}

/* The record: the action's record from the user's database (or a cleared
 * one on the media-button path); it belongs to the caller. */
CRV_DO_ACTION crvDoAction;
HRESULT WINAPI crvDoAction(PadRegButtonData* record) {
  const PadData* data;
  DWORD count;
  char tag[64];
  if (record == NULL || record->dwSize < PAD_REG_BUTTON_DATA_SIZE) return E_INVALIDARG;
  data = &record->padData;
  count = ReadCount(data->padButton.ulButtonOrdinal) + 1;
  WriteCount(data->padButton.ulButtonOrdinal, count);
  SampleJournal(LibraryTag(tag, sizeof tag),
                L"action %lu \"%.130ls\" (assigned to \"%.130ls\"), flag word 0x%08lX, count %lu",
                (unsigned long)data->padButton.ulButtonOrdinal, data->szName, data->szAssignment,
                (unsigned long)data->padButton.ulShiftFlags, (unsigned long)count);
  return S_OK;
}

CRV_INIT_ACTION crvInitAction;
HRESULT WINAPI crvInitAction(DWORD dwActionID) {
  char tag[64];
  SampleJournal(LibraryTag(tag, sizeof tag), L"action %lu prepared", (unsigned long)dwActionID);
  return S_OK;
}

/* The state goes into the caller's own record: ulShiftFlags receives the
 * number of times the action was carried out. */
CRV_GET_ACTION_STATE crvGetActionState;
HRESULT WINAPI crvGetActionState(PadButtonData* lppadButtonData) {
  char tag[64];
  if (lppadButtonData == NULL) return E_INVALIDARG;
  lppadButtonData->ulShiftFlags = ReadCount(lppadButtonData->ulButtonOrdinal);
  SampleJournal(LibraryTag(tag, sizeof tag), L"action %lu asked for its state: carried out %lu times",
                (unsigned long)lppadButtonData->ulButtonOrdinal, (unsigned long)lppadButtonData->ulShiftFlags);
  return S_OK;
}
