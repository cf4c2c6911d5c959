// The action database's key paths and text rules: whatever the scheme, the
// action ID and the buffer's size, a key path stays inside its buffer and is
// terminated, is "Software\Corvane\Corvane Vel\Schemes\<scheme>\<ID in
// signed decimal>" exactly when it fits, and reports a cut exactly when it
// does not; the Ex form's "Flags" paths likewise. The terminator of a text
// read never goes past the read limit, and a failed status keeps its code
// with the top bit set. A key name reads back as an ID exactly when it is
// that ID written as the library writes it, and every ID written reads back.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "store/action_keys.h"

namespace {

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

std::u16string SignedDecimal(uint32_t id) {
  const std::string digits = std::to_string(static_cast<int32_t>(id));
  return std::u16string(digits.begin(), digits.end());
}

// The buffer after a composition: the expected text when it fits, a
// terminated cut of at most size - 1 characters otherwise.
void CheckComposed(int32_t status, velfuzz::GuardedText& out, const std::u16string& expected) {
  if (!out.GuardIntact()) std::abort();
  if (out.size() == 0) {
    if (status != vel::kInvalidArg) std::abort();
    return;
  }
  const char16_t* text = out.data();
  const size_t length = vel::text::Length(text, out.size());
  if (length >= out.size()) std::abort();  // not terminated inside the buffer
  const bool fits = expected.size() < out.size();
  if ((status == vel::kOk) != fits) std::abort();
  if (fits && std::u16string(text, length) != expected) std::abort();
  if (!fits && status != vel::kInsufficientBuffer) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vel::store;
  velfuzz::Input in(data, size);
  const size_t buffer_size = in.Take<uint16_t>() % 320;
  const uint32_t id = in.Take<uint32_t>();
  const uint8_t flags = in.Take<uint8_t>();
  const std::u16string scheme = in.Text(300);
  const bool null_scheme = (flags & 1) != 0;

  velfuzz::GuardedText path(buffer_size);
  const int32_t status =
      FormatActionKeyPath(null_scheme ? static_cast<const char16_t*>(nullptr) : scheme.c_str(), id, path.data(),
                          path.size());
  CheckComposed(status, path,
                Ascii(kSchemesKey) + u"\\" + (null_scheme ? Ascii(kDefaultScheme) : scheme) + u"\\" +
                    SignedDecimal(id));

  const FlagsPlaces places = FlagsPlacesFor(in.Take<uint32_t>());
  if (places.count < 1 || places.count > 2) std::abort();
  for (size_t i = 0; i < places.count; ++i) {
    velfuzz::GuardedText flags_path(buffer_size);
    const FlagsPlace place = places.places[i];
    const char* prefix = place == FlagsPlace::kLocal    ? "Software\\Corvane\\Corvane Vel\\Schemes\\Default"
                         : place == FlagsPlace::kGlobal ? "SOFTWARE\\Corvane\\Corvane Vel\\Schemes\\Default"
                                                        : "Software\\Wow6432Node\\Corvane\\Corvane Vel\\Schemes\\Default";
    CheckComposed(FormatFlagsKeyPath(place, id, flags_path.data(), flags_path.size()), flags_path,
                  Ascii(prefix) + u"\\" + SignedDecimal(id));
  }

  // The key name of the ID reads back as the ID.
  uint32_t back = ~id;
  if (!ParseActionKey(SignedDecimal(id).c_str(), back) || back != id) std::abort();
  // Any other text names an action only as the library writes its ID.
  const std::u16string key = in.Text(16);
  uint32_t parsed = 0;
  if (ParseActionKey(key.c_str(), parsed) && key != SignedDecimal(parsed)) std::abort();

  const uint32_t bytes_read = in.Take<uint32_t>();
  if (TerminatorIndex(bytes_read) > kTextReadLimitChars) std::abort();
  if (bytes_read < kTextReadLimitBytes && TerminatorIndex(bytes_read) != bytes_read / 2) std::abort();

  const int32_t registry_status = in.Take<int32_t>();
  const int32_t top = TopBitStatus(registry_status);
  if (registry_status == 0 ? top != 0
                           : (static_cast<uint32_t>(top) & 0x7FFFFFFFu) != (static_cast<uint32_t>(registry_status) & 0x7FFFFFFFu) ||
                                 top >= 0) {
    std::abort();
  }
  const int32_t next = in.Take<int32_t>();
  const int32_t first = FirstFailure(registry_status, next);
  if (first != (registry_status < 0 ? registry_status : next < 0 ? next : registry_status)) std::abort();
  return 0;
}
