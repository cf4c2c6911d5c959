// printf-style formatting into a bounded buffer of UTF-16 characters.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <cstddef>

namespace vel {

// Formats into dst (size characters, terminator included), with the printf
// conventions of the system's C runtime: %s takes a wide text, %ld a 32-bit
// number. A result that does not fit is cut and gives 0x8007007A; dst is
// always terminated when size is not 0.
HRESULT FormatText(wchar_t* dst, std::size_t size, const wchar_t* format, ...) noexcept;
HRESULT FormatTextV(wchar_t* dst, std::size_t size, const wchar_t* format, std::va_list args) noexcept;

} // namespace vel
