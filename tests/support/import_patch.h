// An import of a loaded module pointed at a replacement for the object's
// lifetime: every entry of the module's import address table that the
// loader filled for the named function is swapped, and put back at the end.
// For tests that must control what the system answers a module, such as the
// clock an entry's time stamp comes from.
#pragma once
#include <windows.h>

#include <vector>

namespace vel::test {

class ImportPatch {
 public:
  ImportPatch(HMODULE module, const char* function, void* replacement);
  ~ImportPatch();
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  // True when at least one entry was swapped.
  bool ok() const { return !patched_.empty(); }

 private:
  struct Entry {
    void** slot;
    void* original;
  };
  std::vector<Entry> patched_;
};

} // namespace vel::test
