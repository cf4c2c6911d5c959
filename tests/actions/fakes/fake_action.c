/* A fake action library for the tests. It records every call in a journal
 * and answers what the test asks it to.
 *
 *   VEL_FAKE_JOURNAL      the journal file; each event appends one line
 *                         (nothing is recorded when it is not set):
 *                           event TAB module TAB argument TAB bytes LF
 *                         event: attach, detach, or the entry point's name;
 *                         module: the file this library was loaded from
 *                         (UTF-8); argument: the action ID of crvInitAction,
 *                         the pointer (hex) of the others; bytes: the record
 *                         handed in, in hex (2640, 2644 or 8 bytes).
 *   VEL_FAKE_RESULT       the HRESULT every entry point answers (default 0);
 *   VEL_FAKE_RESULT_<ID>  the answer for action <ID>, decimal, when set.
 *   VEL_FAKE_STATE        what crvGetActionState writes into the caller's
 *                         ulShiftFlags (default 0x57A7E).
 *   VEL_FAKE_PRESS_<ID>   crvDoAction of action <ID> presses this action in
 *                         turn (crvExecAction of the VELSERVICE.dll already
 *                         loaded, flag word 0) and answers what that press
 *                         answered.
 * Numbers are decimal or 0x-prefixed hex. The entry points it exports are
 * chosen when it is built (FAKE_DO_ACTION, FAKE_INIT_ACTION, FAKE_GET_STATE,
 * FAKE_DO_ACTION_EX), with a .def file of the same choice, and so is their
 * calling convention (FAKE_CONVENTION), as a third party might get it wrong:
 *   0  WINAPI, as the contract says;
 *   1  __cdecl: the argument is left on the caller's stack;
 *   2  WINAPI with a second, unused argument: one word too many is taken
 *      off the caller's stack.
 *
 * Written in C, built only from the public header: a C++ library linked with
 * the static C++ runtime leaves handles behind each time it is unloaded,
 * which would hide the library's own handle use from the tests. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include "velservice.h"

#ifndef FAKE_CONVENTION
#define FAKE_CONVENTION 0
#endif
#if FAKE_CONVENTION == 1
#define FAKE_ENTRY __cdecl
#define FAKE_EXTRA_WORD
#elif FAKE_CONVENTION == 2
#define FAKE_ENTRY WINAPI
#define FAKE_EXTRA_WORD , DWORD extra_word
#else
#define FAKE_ENTRY WINAPI
#define FAKE_EXTRA_WORD
/* The contract's types check the signatures of the WINAPI build. */
CRV_DO_ACTION crvDoAction;
CRV_INIT_ACTION crvInitAction;
CRV_GET_ACTION_STATE crvGetActionState;
CRV_DO_ACTION_EX crvDoActionEx;
#endif

static HMODULE g_self;

static BOOL Env(const wchar_t* name, wchar_t* value, DWORD size) {
  const DWORD n = GetEnvironmentVariableW(name, value, size);
  return n > 0 && n < size;
}

static DWORD EnvNumber(const wchar_t* name, DWORD fallback) {
  wchar_t value[64];
  return Env(name, value, 64) ? (DWORD)wcstoul(value, NULL, 0) : fallback;
}

static HRESULT ResultFor(DWORD id) {
  wchar_t name[64];
  _snwprintf(name, 64, L"VEL_FAKE_RESULT_%lu", (unsigned long)id);
  name[63] = L'\0';
  return (HRESULT)EnvNumber(name, EnvNumber(L"VEL_FAKE_RESULT", 0));
}

static void Record(const char* event, const char* argument, const void* bytes, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  wchar_t journal[MAX_PATH];
  wchar_t module[MAX_PATH] = L"";
  char line[3 * MAX_PATH + 64 + 2 * PAD_REG_BUTTON_DATA_EX_SIZE + 2];
  size_t used;
  size_t i;
  HANDLE file;
  DWORD written = 0;
  if (!Env(L"VEL_FAKE_JOURNAL", journal, MAX_PATH)) return;
  GetModuleFileNameW(g_self, module, MAX_PATH);
  used = (size_t)_snprintf(line, sizeof line, "%s\t", event);
  used += (size_t)WideCharToMultiByte(CP_UTF8, 0, module, -1, line + used, 3 * MAX_PATH, NULL, NULL) - 1;
  used += (size_t)_snprintf(line + used, sizeof line - used, "\t%s\t", argument);
  for (i = 0; i < size; ++i) {
    const unsigned char b = ((const unsigned char*)bytes)[i];
    line[used++] = kHex[b >> 4];
    line[used++] = kHex[b & 15];
  }
  line[used++] = '\n';
  /* Opened for each line and closed again, so that a test can read the
   * journal at any time; appends are whole lines. */
  file = CreateFileW(journal, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  WriteFile(file, line, (DWORD)used, &written, NULL);
  CloseHandle(file);
}

/* Records a call that hands in a record and gives the answer for its action. */
static HRESULT Called(const char* entry, const void* record, size_t size, DWORD id) {
  char pointer[16];
  _snprintf(pointer, sizeof pointer, "%p", record);
  pointer[15] = '\0';
  Record(entry, pointer, record, size);
  return ResultFor(id);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    g_self = instance;
    Record("attach", "", NULL, 0);
  } else if (reason == DLL_PROCESS_DETACH) {
    Record("detach", "", NULL, 0);
  }
  return TRUE;
}

#if FAKE_DO_ACTION
/* The press an action makes in turn, when the test asks for one. */
static BOOL PressInTurn(DWORD id, HRESULT* result) {
  typedef HRESULT(WINAPI * ExecAction)(PadButtonData);
  wchar_t name[64];
  HMODULE service;
  ExecAction exec;
  PadButtonData next;
  _snwprintf(name, 64, L"VEL_FAKE_PRESS_%lu", (unsigned long)id);
  name[63] = L'\0';
  next.ulButtonOrdinal = EnvNumber(name, 0);
  next.ulShiftFlags = 0;
  if (next.ulButtonOrdinal == 0) return FALSE;
  service = GetModuleHandleW(L"VELSERVICE.dll");
  exec = service != NULL ? (ExecAction)(void*)GetProcAddress(service, "crvExecAction") : NULL;
  if (exec == NULL) return FALSE;
  *result = exec(next);
  return TRUE;
}

HRESULT FAKE_ENTRY crvDoAction(PadRegButtonData* record FAKE_EXTRA_WORD) {
  const DWORD id = record->padData.padButton.ulButtonOrdinal;
  const HRESULT result = Called("crvDoAction", record, PAD_REG_BUTTON_DATA_SIZE, id);
  HRESULT pressed;
  return PressInTurn(id, &pressed) ? pressed : result;
}
#endif

#if FAKE_INIT_ACTION
HRESULT FAKE_ENTRY crvInitAction(DWORD id FAKE_EXTRA_WORD) {
  char argument[16];
  _snprintf(argument, sizeof argument, "%lu", (unsigned long)id);
  argument[15] = '\0';
  Record("crvInitAction", argument, NULL, 0);
  return ResultFor(id);
}
#endif

#if FAKE_GET_STATE
HRESULT FAKE_ENTRY crvGetActionState(PadButtonData* data FAKE_EXTRA_WORD) {
  const HRESULT result = Called("crvGetActionState", data, sizeof *data, data->ulButtonOrdinal);
  data->ulShiftFlags = EnvNumber(L"VEL_FAKE_STATE", 0x57A7E);
  return result;
}
#endif

#if FAKE_DO_ACTION_EX
HRESULT FAKE_ENTRY crvDoActionEx(PadRegButtonDataEx* record FAKE_EXTRA_WORD) {
  return Called("crvDoActionEx", record, PAD_REG_BUTTON_DATA_EX_SIZE, record->padData.padButton.ulButtonOrdinal);
}
#endif
