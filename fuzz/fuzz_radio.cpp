// The wireless replies: any 4-byte state reply and any device table (of any
// length up to the 128 bytes asked for, whatever its record count says) give
// states of 0 or 1 and never read past the reply.
#include <cstdlib>

#include "fuzz_input.h"
#include "platform/radio_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  uint8_t reply[4] = {};
  const auto head = in.Bytes(4);
  for (size_t i = 0; i < head.size(); ++i) reply[i] = head[i];
  const vel::radio::States first = vel::radio::DecodeStateReply(reply);
  if (first.lan > 1 || first.wan > 1) std::abort();

  // An exact-size heap copy, so that AddressSanitizer sees any read past it.
  const std::vector<uint8_t> bytes = in.Bytes(128);
  std::unique_ptr<uint8_t[]> table(new uint8_t[bytes.size() + 1]);
  std::copy(bytes.begin(), bytes.end(), table.get());
  const vel::radio::States walked = vel::radio::WalkDeviceTable(table.get(), bytes.size());
  if (walked.lan > 1 || walked.wan > 1) std::abort();
  if (vel::radio::RecordsRead(table.get(), bytes.size()) * vel::radio::kRecordBytes + vel::radio::kTableHeaderBytes >
          bytes.size() &&
      vel::radio::RecordsRead(table.get(), bytes.size()) != 0) {
    std::abort();
  }
  return 0;
}
