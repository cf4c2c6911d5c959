#include "actions/press_depth.h"

#include <atomic>

#include "actions/action_rules.h"

namespace vel::actions {
namespace {

std::atomic<DWORD> g_slot{TLS_OUT_OF_INDEXES};

// The slot, taken on first use. Threads that race to take it keep the
// first one stored and give theirs back.
DWORD Slot() noexcept {
  DWORD slot = g_slot.load();
  if (slot != TLS_OUT_OF_INDEXES) return slot;
  const DWORD taken = ::TlsAlloc();
  if (taken == TLS_OUT_OF_INDEXES) return TLS_OUT_OF_INDEXES;
  if (g_slot.compare_exchange_strong(slot, taken)) return taken;
  ::TlsFree(taken);
  return slot;
}

std::uint32_t Read(DWORD slot) noexcept {
  return static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(::TlsGetValue(slot)));
}

void Write(DWORD slot, std::uint32_t depth) noexcept {
  ::TlsSetValue(slot, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(depth)));
}

} // namespace

PressDepth::PressDepth() noexcept : slot_(Slot()) {
  // Without a slot (the process has used all of them) presses are not
  // counted, as before there was a bound.
  if (slot_ == TLS_OUT_OF_INDEXES) {
    entered_ = true;
    return;
  }
  const std::uint32_t active = Read(slot_);
  if (!PressMayNest(active)) return;
  Write(slot_, active + 1);
  entered_ = true;
  counted_ = true;
}

PressDepth::~PressDepth() {
  if (counted_) Write(slot_, Read(slot_) - 1);
}

void ReleasePressDepthSlot() noexcept {
  const DWORD slot = g_slot.exchange(TLS_OUT_OF_INDEXES);
  if (slot != TLS_OUT_OF_INDEXES) ::TlsFree(slot);
}

} // namespace vel::actions
