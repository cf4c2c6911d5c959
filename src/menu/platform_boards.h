// The platform families' board identifiers, and where the machine records
// its own: the per-machine text "SystemID" of the product key (its
// Wow6432Node copy when the first read fails), recorded outside the library.
// Each family has one 4-hex-digit identifier, compared without regard to
// letter case (menu/platform_family.h). Plain data: no Windows header.
#pragma once

namespace vel::menu {

inline constexpr wchar_t kSystemIdValue[] = L"SystemID";

inline constexpr wchar_t kHollisBoardId[] = L"34BE";
inline constexpr wchar_t kFalunBoardId[] = L"251F";
inline constexpr wchar_t kGrevikBoardId[] = L"10D3";

} // namespace vel::menu
