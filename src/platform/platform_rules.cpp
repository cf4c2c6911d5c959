/*
 * Judges a language identifier by its primary part alone: 0x0C01 masks to 0x01, Arabic.
 */
#include "platform/platform_rules.h"

namespace vel::platform {

bool IsRightToLeft(std::uint16_t language) {
  const std::uint16_t primary = PrimaryLanguage(language);
  return primary == kLangArabic || primary == kLangHebrew;
}

} // namespace vel::platform
