#include "doctor/library_file.h"

#include <cwchar>
#include <utility>

#include "actions/action_rules.h"
#include "text/words.h"

namespace velctl::doctor {

namespace {

// The entry points, as the loader looks them up.
constexpr char kDoAction[] = "crvDoAction";
constexpr char kInitAction[] = "crvInitAction";
constexpr char kGetActionState[] = "crvGetActionState";
constexpr char kDoActionEx[] = "crvDoActionEx";

// What the role needs, in the order the words name them.
std::vector<const char*> EntryPoints(Role role) {
  switch (role) {
    case Role::kActionLibrary:
      return {kDoAction, kInitAction};
    case Role::kState:
      return {kDoAction, kInitAction, kGetActionState};
    case Role::kKeyPush:
      return {kDoActionEx};
    case Role::kProductLibrary:
      break;
  }
  return {};
}

// "crvDoAction", "crvDoAction and crvInitAction", "a, b and c".
std::wstring Listed(const std::vector<std::wstring>& names) {
  std::wstring text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? L" and " : L", ";
    text += names[i];
  }
  return text;
}

std::wstring Wide(const std::string& ascii) { return Widen(ascii.c_str()); }

FileVerdict Verdict(FileFault fault, std::wstring what, std::wstring mend) {
  return FileVerdict{fault, std::move(what), std::move(mend)};
}

}  // namespace

std::wstring LoaderFile(const std::wstring& name) {
  const vel::actions::LoadedFile file = vel::actions::LoadedFileOf(name.c_str());
  return name.substr(0, file.kept) + (file.dll_appended ? L".dll" : L"");
}

std::wstring MachineName(std::uint16_t machine) {
  switch (machine) {
    case pe::kMachineI386:
      return L"32-bit x86";
    case pe::kMachineAmd64:
      return L"x64";
    case pe::kMachineArm64:
      return L"ARM64";
    default:
      break;
  }
  wchar_t text[24];
  std::swprintf(text, 24, L"machine 0x%04X", static_cast<unsigned>(machine));
  return text;
}

FileVerdict JudgeLibraryFile(const LibraryFile& file, Role role) {
  const std::wstring& path = file.path;
  const std::wstring reinstall = L"replace " + path + L" by a complete copy (reinstall the product, or copy it again)";
  if (file.folder) {
    return Verdict(FileFault::kFolder, L"is a folder, not a library", L"remove the folder " + path);
  }
  if (!file.exists) return Verdict(FileFault::kMissing, L"is missing", L"");
  if (!file.readable) {
    return Verdict(FileFault::kUnreadable, L"cannot be read",
                   L"see that " + path + L" can be read by the user who runs the product's programs");
  }
  const pe::PeFile& pe = file.pe;
  if (pe.layout == pe::Layout::kNotPe || pe.layout == pe::Layout::kOtherMagic) {
    return Verdict(FileFault::kNotPe, L"is not a Windows library (no PE image in it)", reinstall);
  }
  const std::wstring x86 = L"replace " + path + L" by its 32-bit (x86) build";
  if (pe.layout == pe::Layout::kPe32Plus) {
    return Verdict(FileFault::kOtherProcessor,
                   L"is a 64-bit library (built for " + MachineName(pe.machine) +
                       L"), not a 32-bit one: the product's 32-bit programs cannot load it",
                   x86);
  }
  if (pe.machine != pe::kMachineI386) {
    return Verdict(FileFault::kOtherProcessor,
                   L"is built for another processor (" + MachineName(pe.machine) +
                       L") than 32-bit x86: the product's 32-bit programs cannot load it",
                   x86);
  }
  if (!pe.dll) return Verdict(FileFault::kProgram, L"is a program, not a DLL", L"replace " + path + L" by the library");
  if (pe.cut) {
    return Verdict(FileFault::kCut,
                   L"is cut short: its sections run past the end of the file (an incomplete copy), and Windows "
                   L"does not load it",
                   reinstall);
  }
  if (pe.export_table == pe::Table::kDamaged) {
    return Verdict(FileFault::kExportsDamaged, L"has an export table that cannot be read (a damaged file)", reinstall);
  }
  if (pe.import_table == pe::Table::kDamaged) {
    return Verdict(FileFault::kImportsDamaged,
                   L"has an import table that cannot be read (a damaged file): the loader refuses it", reinstall);
  }
  if (!file.missing_imports.empty()) {
    std::vector<std::wstring> names;
    for (const std::string& name : file.missing_imports) names.push_back(Wide(name));
    const std::wstring listed = Listed(names);
    return Verdict(FileFault::kMissingImport,
                   L"needs " + listed + L", which the loader finds neither beside it, beside the program nor in the "
                   L"system folder: the load fails",
                   L"install " + listed + L" (beside " + path + L" or in the system folder), or build the library "
                   L"without " + (names.size() == 1 ? L"it" : L"them"));
  }

  std::vector<std::wstring> decorated;
  std::vector<std::wstring> missing;
  for (const char* entry : EntryPoints(role)) {
    if (pe::Exports(pe, entry)) continue;
    const std::string as_decorated = pe::DecoratedExport(pe, entry);
    if (!as_decorated.empty()) {
      decorated.push_back(Wide(as_decorated) + L" instead of " + Wide(entry));
    } else {
      missing.push_back(Wide(entry));
    }
  }
  const std::wstring needs = role == Role::kKeyPush  ? L"KeyPush.dll needs crvDoActionEx, or it is never called"
                             : role == Role::kState ? L"a state needs all three, or the library is never asked"
                                                    : L"a library needs both, or it is never called";
  if (!decorated.empty()) {
    return Verdict(FileFault::kDecorated,
                   L"exports " + Listed(decorated) +
                       L": the names are decorated, and the library looks up the plain names (" + needs + L")",
                   L"export the entry points under their plain names, with a module-definition file (EXPORTS "
                   L"crvDoAction ...; with mingw-w64 also -Wl,--enable-stdcall-fixup), and build " + path +
                       L" again");
  }
  if (!missing.empty()) {
    std::vector<std::wstring> all;
    for (const char* entry : EntryPoints(role)) all.push_back(Wide(entry));
    return Verdict(FileFault::kLacksEntryPoints, L"does not export " + Listed(missing) + L" (" + needs + L")",
                   L"replace " + path + L" by " +
                       (role == Role::kKeyPush ? std::wstring(L"a library that exports ")
                                               : std::wstring(L"an action library that exports ")) +
                       Listed(all));
  }
  return FileVerdict{};
}

}  // namespace velctl::doctor
