// Bounded text operations: whatever the sizes and texts, the result stays
// within its buffer, is terminated, and reports a cut exactly when one happened.
#include <cstdlib>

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
  return 0;
}
