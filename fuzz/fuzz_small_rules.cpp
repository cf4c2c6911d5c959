// The small rules: "Yes" of the product's settings is recognised exactly
// when the text is those three letters (in any case when asked) and no
// character past the terminator is looked at; a language is right to left
// exactly for Arabic and Hebrew primaries; a tray command maps to an action
// only for the documented command and state pairs.
#include <cstdlib>
#include <memory>

#include "fuzz_input.h"
#include "platform/platform_rules.h"
#include "tray/tray_command.h"

namespace {

bool EqualsYes(const std::u16string& text, bool ignore_case) {
  if (text.size() != 3) return false;
  const char16_t lower[] = u"yes";
  const char16_t exact[] = u"Yes";
  for (size_t i = 0; i < 3; ++i) {
    char16_t c = text[i];
    if (!ignore_case) {
      if (c != exact[i]) return false;
      continue;
    }
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != lower[i]) return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  const uint8_t flags = in.Take<uint8_t>();
  const uint16_t language = in.Take<uint16_t>();
  const uint32_t command = in.Take<uint8_t>() % 4;
  const uint32_t state = in.Take<uint8_t>() % 3;
  const std::u16string text = in.Text(8);

  // Exactly the text and its terminator, so that AddressSanitizer sees a read past it.
  std::unique_ptr<char16_t[]> exact(new char16_t[text.size() + 1]);
  std::copy(text.begin(), text.end(), exact.get());
  exact[text.size()] = 0;
  const bool ignore_case = (flags & 1) != 0;
  if (vel::platform::IsYes(exact.get(), ignore_case) != EqualsYes(text, ignore_case)) std::abort();

  const uint16_t primary = language & 0x3FF;
  if (vel::platform::IsRightToLeft(language) != (primary == 0x01 || primary == 0x0D)) std::abort();

  using vel::tray::TrayAction;
  const TrayAction action = vel::tray::ActionFor(command, state);
  const TrayAction expected = command == 2                ? TrayAction::kReport
                              : command == 1 && state == 0 ? TrayAction::kHide
                              : command == 1 && state == 1 ? TrayAction::kShow
                                                           : TrayAction::kInvalid;
  if (action != expected) std::abort();
  const int32_t store = in.Take<int32_t>();
  if (vel::tray::ShowResult(store, (flags & 2) != 0) != ((flags & 2) != 0 ? store : vel::kFail)) std::abort();
  return 0;
}
