// Bounded text operations: whatever the sizes and texts, the result stays
// within its buffer, is terminated, and reports a cut exactly when one
// happened; an ASCII text copies character for character; a text equals an
// ASCII word exactly when its characters are the word's (in either case when
// asked), over its whole length or the first n characters.
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  const size_t buffer_size = in.Take<uint16_t>() % 300;
  const std::u16string first = in.Text(400);
  const std::u16string second = in.Text(400);
  velfuzz::GuardedText buffer(buffer_size);

  const int32_t copied = vel::text::Copy(buffer.data(), buffer.size(), first.c_str());
  if (buffer_size == 0) {
    if (copied != vel::kInvalidArg) std::abort();
    return 0;
  }
  const size_t length = vel::text::Length(buffer.data(), buffer.size());
  if (length >= buffer_size) std::abort();
  if ((copied == vel::kOk) != (first.size() == length)) std::abort();
  const int32_t appended = vel::text::Append(buffer.data(), buffer.size(), second.c_str());
  const size_t total = vel::text::Length(buffer.data(), buffer.size());
  if (total >= buffer_size) std::abort();
  if (appended == vel::kOk && total != length + second.size()) std::abort();
  if (appended == vel::kInsufficientBuffer && total != buffer_size - 1) std::abort();
  if (!buffer.GuardIntact()) std::abort();
  vel::text::Contains(buffer.data(), second.c_str());

  // An ASCII word made of the second text's characters (1 to 127).
  std::string word;
  for (char16_t c : second) word += static_cast<char>(c % 127 + 1);
  velfuzz::GuardedText ascii(buffer_size);
  const int32_t widened = vel::text::CopyAscii(ascii.data(), ascii.size(), word.c_str());
  const size_t widened_length = vel::text::Length(ascii.data(), ascii.size());
  if (widened_length >= buffer_size || !ascii.GuardIntact()) std::abort();
  if ((widened == vel::kOk) != (widened_length == word.size())) std::abort();
  for (size_t i = 0; i < widened_length; ++i) {
    if (ascii.data()[i] != static_cast<char16_t>(word[i])) std::abort();
  }

  auto fold = [](std::u16string t) {
    for (char16_t& c : t) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return t;
  };
  const std::u16string wide_word(word.begin(), word.end());
  for (const bool ignore_case : {false, true}) {
    const auto same = [&](const std::u16string& text) {
      return ignore_case ? fold(text) == fold(wide_word) : text == wide_word;
    };
    if (vel::text::EqualsAscii(first.c_str(), word.c_str(), ignore_case) != same(first)) std::abort();
    const size_t n = first.empty() ? 0 : buffer_size % (first.size() + 1);
    if (vel::text::EqualsAscii(first.c_str(), n, word.c_str(), ignore_case) != same(first.substr(0, n))) std::abort();
  }
  return 0;
}
