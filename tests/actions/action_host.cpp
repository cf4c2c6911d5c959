// action_host.exe: a calling program for the tests, run from a folder of its
// own (with VELSERVICE.dll and the libraries a test puts there), so that the
// library's safe search has a program folder to look in.
//
//   action_host [--watch NAME]... CALL...
//   CALL: exec ID FLAGS | ex ID HANDLE PARAM | state ID | init
//
// Each call prints one line:
//   CALL result=0xXXXXXXXX loaded=NAME,NAME|- handles=N [state=ORDINAL,FLAGS]
// loaded lists the watched modules still loaded after the call (- for none),
// handles is the number of handles the process holds after it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "velservice.h"
#include "vel_test.h"

namespace {

DWORD Number(const wchar_t* text) { return static_cast<DWORD>(std::wcstoul(text, nullptr, 0)); }

} // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> watched;
  for (int i = 1; i < argc;) {
    const std::wstring word = argv[i];
    HRESULT hr = S_OK;
    std::string extra;
    if (word == L"--watch" && i + 1 < argc) {
      watched.push_back(argv[i + 1]);
      i += 2;
      continue;
    } else if (word == L"exec" && i + 2 < argc) {
      PadButtonData data = {Number(argv[i + 1]), Number(argv[i + 2])};
      hr = crvExecAction(data);
      i += 3;
    } else if (word == L"ex" && i + 3 < argc) {
      hr = crvExecActionEx(Number(argv[i + 1]), reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(Number(argv[i + 2]))),
                           Number(argv[i + 3]));
      i += 4;
    } else if (word == L"state" && i + 1 < argc) {
      PadButtonData data = {Number(argv[i + 1]), 0xDEADBEEF};
      hr = velGetActionState(&data);
      char text[64];
      std::snprintf(text, sizeof text, " state=%lu,0x%08lX", data.ulButtonOrdinal, data.ulShiftFlags);
      extra = text;
      i += 2;
    } else if (word == L"init") {
      hr = velInitActions();
      i += 1;
    } else {
      std::fprintf(stderr, "action_host: cannot read the call at '%ls'\n", argv[i]);
      return 2;
    }
    std::string loaded;
    for (const std::wstring& name : watched) {
      if (::GetModuleHandleW(name.c_str()) != nullptr) loaded += (loaded.empty() ? "" : ",") + vel::test::Narrow(name);
    }
    std::printf("%ls result=0x%08lX loaded=%s handles=%u%s\n", word.c_str(), static_cast<unsigned long>(hr),
                loaded.empty() ? "-" : loaded.c_str(), static_cast<unsigned>(vel::test::CountOwnHandles()),
                extra.c_str());
    std::fflush(stdout);
  }
  return 0;
}
