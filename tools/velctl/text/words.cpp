#include "text/words.h"

#include <cwchar>

namespace velctl {

std::wstring Widen(const char* ascii) {
  std::wstring text;
  for (; *ascii != '\0'; ++ascii) text.push_back(static_cast<wchar_t>(*ascii));
  return text;
}

std::wstring Hex(std::uint32_t value) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(value));
  return text;
}

} // namespace velctl
