#include "doctor/library_file.h"

namespace velctl::doctor {

namespace {

// The entry points, as the loader looks them up.
constexpr char kDoAction[] = "crvDoAction";
constexpr char kInitAction[] = "crvInitAction";
constexpr char kDoActionEx[] = "crvDoActionEx";

}  // namespace

std::wstring LibraryFault(const LibraryFile& file, Role role) {
  if (file.folder) return L"is a folder, not a library";
  if (!file.exists) return L"is missing";
  if (!file.readable) return L"cannot be read";
  if (file.pe.layout == pe::Layout::kNotPe || file.pe.layout == pe::Layout::kOtherMagic) {
    return L"is not a Windows library (no PE image in it)";
  }
  if (file.pe.layout == pe::Layout::kPe32Plus || file.pe.machine != pe::kMachineI386) {
    return L"is built for another processor than 32-bit x86: the product's 32-bit programs cannot load it";
  }
  if (!file.pe.dll) return L"is a program, not a DLL";
  if (!file.pe.exports_readable) return L"has an export table that cannot be read";
  if (role == Role::kKeyPush) {
    return pe::Exports(file.pe, kDoActionEx) ? L"" : L"does not export crvDoActionEx";
  }
  const bool has_do = pe::Exports(file.pe, kDoAction);
  const bool has_init = pe::Exports(file.pe, kInitAction);
  if (has_do && has_init) return L"";
  const std::wstring missing = !has_do && !has_init ? L"crvDoAction and crvInitAction"
                               : !has_do            ? L"crvDoAction"
                                                    : L"crvInitAction";
  return L"does not export " + missing + L" (a library needs both, or it is never called)";
}

}  // namespace velctl::doctor
