#include "text/words.h"

#include <cerrno>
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

bool ParseNumber(const std::wstring& text, std::uint32_t& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  if (!hex && !(text[0] >= L'0' && text[0] <= L'9')) return false;
  errno = 0;
  const unsigned long long parsed = std::wcstoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || end == nullptr || *end != L'\0' || parsed > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(parsed);
  return true;
}

} // namespace velctl
