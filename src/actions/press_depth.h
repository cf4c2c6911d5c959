// How many presses (crvExecAction calls) are active on each thread, so that
// presses nested through action libraries are bounded (actions/action_rules.h,
// kMaxNestedPresses).
//
// The count lives in a thread-local slot of the system's own (TlsAlloc),
// taken on the first press and given back when the module is unloaded
// (ReleasePressDepthSlot, from the DLL entry). A compiler's thread_local
// would bring the threads library of the C++ runtime into the DLL, with
// start-up work of its own at every load; the slot needs none: it holds a
// number, never memory, so nothing is freed when a thread ends.
#pragma once
#include <windows.h>

#include <cstdint>

namespace vel::actions {

// One press on the calling thread, for the object's lifetime.
class PressDepth {
 public:
  PressDepth() noexcept;
  ~PressDepth();
  PressDepth(const PressDepth&) = delete;
  PressDepth& operator=(const PressDepth&) = delete;

  // False when the thread already runs kMaxNestedPresses presses: this one
  // must be refused (it is not counted).
  bool entered() const noexcept { return entered_; }

 private:
  DWORD slot_;
  bool entered_ = false;
  bool counted_ = false;
};

// Gives the slot back to the system; at unload, when no press can run.
void ReleasePressDepthSlot() noexcept;

} // namespace vel::actions
