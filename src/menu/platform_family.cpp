#include "menu/platform_family.h"

#include "velservice.h"

extern "C" BOOL WINAPI IsHollis() noexcept {
  return vel::menu::IsBoardFamily(PadServrGetRegistry, vel::menu::kHollisBoardId);
}

extern "C" BOOL WINAPI IsFalun() noexcept {
  return vel::menu::IsBoardFamily(PadServrGetRegistry, vel::menu::kFalunBoardId);
}

extern "C" BOOL WINAPI IsGrevik() noexcept {
  return vel::menu::IsBoardFamily(PadServrGetRegistry, vel::menu::kGrevikBoardId);
}
