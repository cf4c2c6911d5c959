// The one place every call into an action library goes through: crvDoAction,
// crvDoActionEx, crvInitAction and crvGetActionState are called by the
// stack-restoring call (entry_call_i686.S), so that a library built with
// another calling convention than WINAPI cannot leave its caller's stack
// pointer wrong. Such a library is named in the error log when logging is
// on, and its entry point's result is passed on as from any other.
#pragma once
#include <windows.h>

#include <cstdint>

// The assembly call: entry(argument), its result, and in *stack_moved how
// far the callee left the stack pointer from where a WINAPI callee leaves
// it (0 for WINAPI). The stack pointer is restored in every case.
extern "C" std::int32_t vel_call_entry_point(const void* entry, std::uint32_t argument, std::int32_t* stack_moved);

namespace vel::actions {

// The log text of a library whose entry point is not WINAPI: the export
// that called it, the action ID, the entry point and the library's file.
inline constexpr wchar_t kNotWinapi[] = L"%s: Action %ld: %s of DLL '%s' does not use the WINAPI calling convention";

// What one call into an entry point gave.
struct EntryCall {
  HRESULT result = S_OK;
  bool convention_mismatch = false;  // the callee did not take exactly its one argument off the stack
};

EntryCall CallEntryPoint(const void* entry, std::uint32_t argument) noexcept;

// Calls entry, the entry point entry_name of library, with argument, for the
// export caller and the action action_id; a mismatch of the calling
// convention is written to the error log when logging is on. The entry
// point's own result.
HRESULT CallLibraryEntry(HMODULE library, const char* entry_name, const void* entry, std::uint32_t argument,
                         const wchar_t* caller, DWORD action_id) noexcept;

// An entry point's address as the assembly call takes it.
template <typename F>
const void* EntryAddress(F entry) noexcept {
  return reinterpret_cast<const void*>(entry);
}

} // namespace vel::actions
