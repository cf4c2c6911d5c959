// Replaces one function a loaded module imports, for a test's lifetime: the
// module's import address table entry for dll!function is pointed at a
// replacement and restored when the object goes. For giving the code under
// test a system service the test controls (a device list, an allocation
// that fails) where the system under Wine cannot produce the case.
#pragma once
#include <windows.h>

namespace vel::test {

class ImportPatch {
 public:
  // dll and function compared without regard to case (dll) and exactly
  // (function); a module that imports function by ordinal only is matched by
  // the address the import resolved to. active() tells whether it was found.
  ImportPatch(HMODULE module, const char* dll, const char* function, const void* replacement);
  ~ImportPatch();
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  bool active() const { return slot_ != nullptr; }
  // What the entry held before: the system's own function.
  void* original() const { return original_; }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

} // namespace vel::test
