#include "system/errors.h"

namespace velctl {

std::wstring SystemWords(DWORD error, const std::wstring& file) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' ||
                            words.back() == L'.')) {
    words.pop_back();
  }
  for (wchar_t& c : words) c = c == L'\r' || c == L'\n' ? L' ' : c;
  for (std::size_t at = words.find(L"%1"); at != std::wstring::npos; at = words.find(L"%1", at + file.size())) {
    words.replace(at, 2, file);
  }
  return words;
}

std::wstring ErrorInWords(DWORD error) {
  const std::wstring words = SystemWords(error);
  return L"error " + std::to_wstring(error) + (words.empty() ? L"" : L": " + words);
}

} // namespace velctl
