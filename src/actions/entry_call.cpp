#include "actions/entry_call.h"

#include "common/text.h"
#include "frame/error_log.h"

namespace vel::actions {

static_assert(sizeof(void*) == sizeof(std::uint32_t), "the library and its action libraries are 32-bit x86");

EntryCall CallEntryPoint(const void* entry, std::uint32_t argument) noexcept {
  std::int32_t moved = 0;
  const std::int32_t result = vel_call_entry_point(entry, argument, &moved);
  return EntryCall{static_cast<HRESULT>(result), moved != 0};
}

HRESULT CallLibraryEntry(HMODULE library, const char* entry_name, const void* entry, std::uint32_t argument,
                         const wchar_t* caller, DWORD action_id) noexcept {
  const EntryCall call = CallEntryPoint(entry, argument);
  if (call.convention_mismatch && g_bLogOnFail) {
    // The library as the system loaded it, so that the entry names the very file.
    wchar_t file[MAX_PATH] = L"";
    const DWORD n = ::GetModuleFileNameW(library, file, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) file[0] = L'\0';
    wchar_t entry_text[64];
    text::CopyAscii(entry_text, 64, entry_name);
    crvLogError(kNotWinapi, caller, static_cast<long>(action_id), entry_text, file);
  }
  return call.result;
}

} // namespace vel::actions
