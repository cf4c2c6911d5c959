#include "import_patch.h"

#include <cstring>

namespace vel::test {

namespace {

// Writes value into a slot of a module's (read-only) import address table.
bool WriteSlot(void** slot, void* value) {
  DWORD old_protection = 0;
  if (!::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old_protection)) return false;
  *slot = value;
  DWORD ignored = 0;
  ::VirtualProtect(slot, sizeof *slot, old_protection, &ignored);
  ::FlushInstructionCache(::GetCurrentProcess(), slot, sizeof *slot);
  return true;
}

void** FindSlot(HMODULE module, const char* dll, const char* function) {
  if (module == nullptr) return nullptr;
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return nullptr;
  // The address the import resolved to, for an import by ordinal.
  HMODULE exporter = ::GetModuleHandleA(dll);
  void* resolved = exporter != nullptr ? reinterpret_cast<void*>(::GetProcAddress(exporter, function)) : nullptr;
  for (auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name != 0;
       ++desc) {
    if (::lstrcmpiA(reinterpret_cast<const char*>(base + desc->Name), dll) != 0) continue;
    auto* iat = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
    const auto* names = desc->OriginalFirstThunk != 0
                            ? reinterpret_cast<const IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk)
                            : nullptr;
    for (size_t i = 0; iat[i].u1.Function != 0; ++i) {
      bool match = false;
      if (names != nullptr && !IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) {
        const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
        match = std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) == 0;
      } else {
        match = resolved != nullptr && reinterpret_cast<void*>(iat[i].u1.Function) == resolved;
      }
      if (match) return reinterpret_cast<void**>(&iat[i].u1.Function);
    }
  }
  return nullptr;
}

} // namespace

ImportPatch::ImportPatch(HMODULE module, const char* dll, const char* function, const void* replacement) {
  void** slot = FindSlot(module, dll, function);
  if (slot == nullptr) return;
  void* const original = *slot;
  if (!WriteSlot(slot, const_cast<void*>(replacement))) return;
  slot_ = slot;
  original_ = original;
}

ImportPatch::~ImportPatch() {
  if (slot_ != nullptr) WriteSlot(slot_, original_);
}

} // namespace vel::test
