// An error number in the system's words, on one line.
#pragma once
#include <windows.h>

#include <string>

namespace velctl {

// The system's words for the error (FormatMessage), its line ends and final
// period taken off and its "%1" replaced by file; empty when the system has
// none.
std::wstring SystemWords(DWORD error, const std::wstring& file = std::wstring());

// "error 5: Access denied", or "error 5" when the system has no words for it.
std::wstring ErrorInWords(DWORD error);

} // namespace velctl
