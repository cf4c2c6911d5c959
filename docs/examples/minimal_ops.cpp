// MinimalCppOps.dll: the minimal action library of minimal_ops.c, in C++.
// The entry points are C functions of the plug-in contract; no exception
// leaves them. Built by velservice_add_action_library, it links the C++
// runtime statically and so depends on system DLLs only.
#include <windows.h>

#include <string>

#include "velservice.h"

extern "C" CRV_DO_ACTION crvDoAction;
extern "C" CRV_INIT_ACTION crvInitAction;

// The record is the action's record from the user's database, 2640 bytes;
// it belongs to the caller and is valid only during the call.
HRESULT WINAPI crvDoAction(PadRegButtonData* record) {
  if (record == nullptr || record->dwSize < PAD_REG_BUTTON_DATA_SIZE) return E_INVALIDARG;
  try {
    const PadData& action = record->padData;
    std::wstring text = L"MinimalCppOps: action " + std::to_wstring(action.padButton.ulButtonOrdinal) + L", \"";
    std::size_t length = 0;  // the name is terminated within its field; never read past it
    while (length < VEL_TEXT_CHARS && action.szName[length] != L'\0') ++length;
    text.append(action.szName, length);
    text += L"\"\n";
    ::OutputDebugStringW(text.c_str());
  } catch (...) {
    return E_OUTOFMEMORY;  // memory ran out: what std::wstring throws for
  }
  ::MessageBeep(MB_OK);
  return S_OK;  // handed back unchanged as crvExecAction's result
}

// Required of every action library: each load, a press's too, looks up
// crvDoAction and crvInitAction and refuses a library without either.
// velInitActions calls it only for the libraries of its own table (a
// negative result is recorded as a failure), so for this one never.
HRESULT WINAPI crvInitAction(DWORD) { return S_OK; }
