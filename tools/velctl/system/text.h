// Texts between the system's UTF-16 and the UTF-8 of velctl's command line
// and output.
#pragma once
#include <string>

namespace velctl {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

} // namespace velctl
