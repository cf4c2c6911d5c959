// The install-folder and version lookup: whatever the sources' reads give,
// the judgement of a read looks at no character past the 260-byte limit and
// turns a success into ERROR_MORE_DATA exactly when the read's characters
// filled the limit (an odd byte count as well) without a terminator; the
// walk stops at the first source that answers (the first one only with
// bytes), never reads a source after it, and reports the last status it saw.
#include <cstdlib>
#include <memory>

#include "fuzz_input.h"
#include "host/install_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vel::host;
  velfuzz::Input in(data, size);
  const size_t count = in.Take<uint8_t>() % 6;
  struct Source {
    int32_t status;
    uint32_t bytes;
    std::unique_ptr<char16_t[]> text;  // exactly the read buffer, so that AddressSanitizer sees a read past it
  };
  std::vector<Source> sources(count);
  for (Source& source : sources) {
    const uint8_t kind = in.Take<uint8_t>();
    source.status = kind % 4 == 0 ? in.Take<int32_t>() : kind % 4 == 1 ? kErrorFileNotFound : 0;
    source.bytes = in.Take<uint16_t>() % (kSourceReadLimitBytes + 1);
    source.text.reset(new char16_t[kSourceReadLimitChars]);
    for (size_t i = 0; i < kSourceReadLimitChars; ++i) source.text[i] = in.Left() >= 2 ? in.Take<char16_t>() : 0;
  }

  size_t reads = 0;
  size_t next = 0;
  const LookupResult result = LookUp(count, [&](size_t i) {
    if (i != next++) std::abort();  // in order, each once
    ++reads;
    const Source& source = sources[i];
    const SourceRead judged = JudgeRead(source.status, source.bytes, source.text.get());
    bool terminated = false;
    for (size_t k = 0; k < kSourceReadLimitChars; ++k) terminated = terminated || source.text[k] == 0;
    // The characters read fill the buffer: 260 bytes, or 259 (the last one in part).
    const bool too_long = source.status == 0 && source.bytes + 1 >= kSourceReadLimitBytes && !terminated;
    if (judged.status != (too_long ? kErrorMoreData : source.status) || judged.bytes != source.bytes) std::abort();
    return judged;
  });

  // Which source should have answered, judged independently.
  int expected = -1;
  int32_t last_status = kErrorFileNotFound;
  for (size_t i = 0; i < count && expected < 0; ++i) {
    const SourceRead judged = JudgeRead(sources[i].status, sources[i].bytes, sources[i].text.get());
    last_status = judged.status;
    if (judged.status == 0 && (i > 0 || judged.bytes > 0)) expected = static_cast<int>(i);
  }
  if (result.source != expected) std::abort();
  if (reads != (expected >= 0 ? static_cast<size_t>(expected) + 1 : count)) std::abort();
  if (expected >= 0 ? result.status != 0 : result.status != last_status) std::abort();
  return 0;
}
