/*
 * FormatText gathers its variable arguments into a va_list and forwards them to FormatTextV, so
 * both entry points share one bounded call and its HRESULT.
 */
#include "common/format.h"

#include <strsafe.h>

namespace vel {

HRESULT FormatTextV(wchar_t* dst, std::size_t size, const wchar_t* format, std::va_list args) noexcept {
  return ::StringCchVPrintfW(dst, size, format, args);
}

HRESULT FormatText(wchar_t* dst, std::size_t size, const wchar_t* format, ...) noexcept {
  std::va_list args;
  va_start(args, format);
  const HRESULT hr = FormatTextV(dst, size, format, args);
  va_end(args);
  return hr;
}

} // namespace vel
