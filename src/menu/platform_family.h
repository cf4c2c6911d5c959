// Platform families: whether this machine's board belongs to one of the
// families that need a different quick menu.
//
// The board identifier is the per-machine value SystemID of the product key
// (the Wow6432Node copy when the first read fails), recorded outside the
// library. Each family has one 4-hex-digit identifier; the exports IsHollis,
// IsFalun and IsGrevik (velservice.h) compare with it, without regard to
// letter case. Nothing is written or logged.
#pragma once
#include <windows.h>

namespace vel::menu {

inline constexpr wchar_t kHollisBoardId[] = L"34BE";
inline constexpr wchar_t kFalunBoardId[] = L"251F";
inline constexpr wchar_t kGrevikBoardId[] = L"10D3";

// 1 when the machine's SystemID equals board_id (lstrcmpiW), 0 otherwise,
// also when no SystemID is recorded or it is longer than 260 bytes.
BOOL IsBoardFamily(LPCWSTR board_id) noexcept;

} // namespace vel::menu
