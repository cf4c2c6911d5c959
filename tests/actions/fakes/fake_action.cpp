// A fake action library for the tests. It records every call in a journal
// and answers what the test asks it to.
//
//   VEL_FAKE_JOURNAL      the journal file; each event appends one line
//                         (nothing is recorded when it is not set):
//                           event TAB module TAB argument TAB bytes LF
//                         event: attach, detach, or the entry point's name;
//                         module: the file this library was loaded from;
//                         argument: the action ID of crvInitAction, the
//                         pointer (hex) of the others; bytes: the record
//                         handed in, in hex (2640, 2644 or 8 bytes).
//   VEL_FAKE_RESULT       the HRESULT every entry point answers (default 0);
//   VEL_FAKE_RESULT_<ID>  the answer for action <ID>, decimal, when set.
//   VEL_FAKE_STATE        what crvGetActionState writes into the caller's
//                         ulShiftFlags (default 0x57A7E).
// Numbers are decimal or 0x-prefixed hex. The entry points it exports are
// chosen when it is built (FAKE_DO_ACTION, FAKE_INIT_ACTION, FAKE_GET_STATE,
// FAKE_DO_ACTION_EX), with a .def file of the same choice.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "velservice.h"

namespace {

HMODULE g_self = nullptr;

std::wstring Env(const wchar_t* name) {
  wchar_t value[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(name, value, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(value, n) : std::wstring();
}

DWORD EnvNumber(const std::wstring& name, DWORD fallback) {
  const std::wstring value = Env(name.c_str());
  return value.empty() ? fallback : static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 0));
}

HRESULT ResultFor(DWORD id) {
  const DWORD all = EnvNumber(L"VEL_FAKE_RESULT", 0);
  return static_cast<HRESULT>(EnvNumber(L"VEL_FAKE_RESULT_" + std::to_wstring(id), all));
}

std::string Utf8(const std::wstring& text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(n, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void Record(const char* event, const std::string& argument, const void* bytes, size_t size) {
  const std::wstring journal = Env(L"VEL_FAKE_JOURNAL");
  if (journal.empty()) return;
  wchar_t module[MAX_PATH] = L"";
  ::GetModuleFileNameW(g_self, module, MAX_PATH);
  std::string line = std::string(event) + "\t" + Utf8(module) + "\t" + argument + "\t";
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    const unsigned char b = static_cast<const unsigned char*>(bytes)[i];
    line += kHex[b >> 4];
    line += kHex[b & 15];
  }
  line += "\n";
  // Opened for each line and closed again, so that a test can read the
  // journal at any time; appends are whole lines.
  HANDLE file = ::CreateFileW(journal.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

std::string Pointer(const void* p) {
  char text[16];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_self = instance;
    Record("attach", "", nullptr, 0);
  } else if (reason == DLL_PROCESS_DETACH) {
    Record("detach", "", nullptr, 0);
  }
  return TRUE;
}

#if FAKE_DO_ACTION
extern "C" CRV_DO_ACTION crvDoAction;
extern "C" HRESULT WINAPI crvDoAction(PadRegButtonData* record) {
  Record("crvDoAction", Pointer(record), record, PAD_REG_BUTTON_DATA_SIZE);
  return ResultFor(record->padData.padButton.ulButtonOrdinal);
}
#endif

#if FAKE_INIT_ACTION
extern "C" CRV_INIT_ACTION crvInitAction;
extern "C" HRESULT WINAPI crvInitAction(DWORD id) {
  Record("crvInitAction", std::to_string(id), nullptr, 0);
  return ResultFor(id);
}
#endif

#if FAKE_GET_STATE
extern "C" CRV_GET_ACTION_STATE crvGetActionState;
extern "C" HRESULT WINAPI crvGetActionState(PadButtonData* data) {
  Record("crvGetActionState", Pointer(data), data, sizeof *data);
  const HRESULT result = ResultFor(data->ulButtonOrdinal);
  data->ulShiftFlags = EnvNumber(L"VEL_FAKE_STATE", 0x57A7E);
  return result;
}
#endif

#if FAKE_DO_ACTION_EX
extern "C" CRV_DO_ACTION_EX crvDoActionEx;
extern "C" HRESULT WINAPI crvDoActionEx(PadRegButtonDataEx* record) {
  Record("crvDoActionEx", Pointer(record), record, PAD_REG_BUTTON_DATA_EX_SIZE);
  return ResultFor(record->padData.padButton.ulButtonOrdinal);
}
#endif
