/*
 * Turns the facts of a library file, its PE image and its import tree, into a FileVerdict: a
 * fault, words and a mend. JudgeLibraryFile goes in the order a load does: the file by itself,
 * then the libraries it needs, then the role's entry points, and stops at the first fault. For the
 * libraries, JudgeTreeProblem joins the words of Who and WhatFollows into one sentence and adds
 * MendOf. The words start with a verb, so the file's name can be put before them. ScanEntryCode
 * stands apart: it gathers the entry points' returns by name, from which a calling convention can
 * be judged.
 */
#include "doctor/library_file.h"

#include <cwchar>
#include <utility>

#include "actions/action_rules.h"
#include "doctor/wording.h"
#include "text/words.h"

namespace velctl::doctor {

namespace {

// Where the loader looked for a library it did not find, in words.
constexpr wchar_t kLookedIn[] = L"neither beside it, beside the program nor in the system folder";

// What the role needs, in the order the words name them.
std::vector<const char*> EntryPoints(Role role) {
  // kProductLibrary leaves the switch for an empty list, so such a library is judged by its file
  // and the libraries it needs alone.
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

std::wstring Wide(const std::string& ascii) { return Widen(ascii.c_str()); }

FileVerdict Judged(FileFault fault, std::wstring what, std::wstring mend) {
  return FileVerdict{fault, std::move(what), std::move(mend)};
}

// ---- The libraries it needs, in words ---------------------------------------------

// "A.dll -> B.dll -> C.dll".
std::wstring ChainText(const ImportTree& tree, std::size_t node) {
  std::wstring text;
  for (const std::string& name : tree.Chain(node)) text += (text.empty() ? L"" : L" -> ") + Wide(name);
  return text;
}

std::wstring NameOf(const ImportTree& tree, std::size_t node) { return Wide(tree.nodes[node].name); }

// "Foo" or "ordinal 12".
std::wstring FunctionText(const TreeProblem& p) {
  return p.function.empty() ? L"ordinal " + Number(p.ordinal) : Wide(p.function);
}

// The function the last forwarder names ("Bar" of "OTHER.Bar"), or the
// function itself when none was followed.
std::wstring LastWanted(const TreeProblem& p) {
  // A forwarder that SplitForward cannot take apart is treated like none at all, so the words
  // still name a function.
  pe::Forward forward;
  if (p.forwards.empty() || !pe::SplitForward(p.forwards.back(), forward)) return FunctionText(p);
  return forward.by_ordinal ? L"ordinal " + Number(forward.ordinal) : Wide(forward.name);
}

// The first words of a problem: who needs what. "needs C.dll (A.dll ->
// B.dll -> C.dll)", "imports Foo from B.dll (C:\Vel\B.dll)", "needs B.dll
// (A.dll -> B.dll), which imports Foo from C.dll (...)"; a forwarder
// followed: "..., which forwards it to OTHER.Bar".
std::wstring Who(const ImportTree& tree, const TreeProblem& p) {
  // Three nodes play a part: importer holds the import, from is the library it names, and node is
  // the one at fault, which differs from `from` once a forwarder was followed. Importer 0 is the
  // judged library itself, so its name is left to the caller and no chain is shown. Two forwarders
  // read: "imports Foo from B.dll (C:\Vel\B.dll), which forwards it to C.Bar, forwarded on to
  // D.Baz".
  std::wstring text;
  const bool direct = p.importer == 0;
  if (!p.for_function) {
    text = L"needs " + NameOf(tree, p.node);
    if (!direct) text += L" (" + ChainText(tree, p.node) + L")";
    return text;
  }
  if (!direct) text = L"needs " + NameOf(tree, p.importer) + L" (" + ChainText(tree, p.importer) + L"), which ";
  const TreeNode& from = tree.nodes[p.from];
  text += L"imports " + FunctionText(p) + L" from " + Wide(from.name);
  if (!from.path.empty()) text += L" (" + from.path + L")";
  for (std::size_t i = 0; i < p.forwards.size(); ++i) {
    text += (i == 0 ? L", which forwards it to " : L", forwarded on to ") + Wide(p.forwards[i]);
  }
  return text;
}

// What is wrong with the library at fault and what follows, after Who.
std::wstring WhatFollows(const ImportTree& tree, const TreeProblem& p) {
  // Each text starts with a comma because it continues the sentence Who began. For a plain need
  // that sentence has just named the library, so "which" is enough: "needs C.dll, which the loader
  // finds neither beside it ...". For a function it ended with the function's source or a
  // forwarder, so the library at fault is named anew.
  const TreeNode& node = tree.nodes[p.node];
  const std::wstring name = Wide(node.name);
  const std::wstring at = node.path.empty() ? L"" : L" (" + node.path + L")";
  switch (p.problem) {
    case Problem::kNotFound:
      if (p.for_function) return L", and the loader finds " + name + L" " + kLookedIn + L": the load fails";
      return std::wstring(L", which the loader finds ") + kLookedIn + L": the load fails";
    case Problem::kPathName:
      return (p.for_function ? L", and " + name + L" is" : std::wstring(L", which is")) +
             L" a path rather than a library's name, which the loader does not look for: the load fails";
    case Problem::kUnusable:
      return L", and the " + name + L" the loader finds, " + node.path + L", " + p.what + L"; the load fails";
    case Problem::kLacksFunction:
      break;
  }
  // Asked before p.forwards: a loop is met by following forwarders, and the next test would then
  // blame the last library for lacking an export.
  if (p.forward_loop) return L", which comes back to a forwarder followed before: Windows refuses the load (error 127)";
  if (!p.forwards.empty()) {
    return L", and " + name + at + L" does not export " + LastWanted(p) + L": Windows refuses the load (error 127)";
  }
  return L", which does not export it: Windows refuses the load (error 127)";
}

FileFault FaultOf(const TreeProblem& p) {
  // An import by path counts as missing too, since the loader does not look for it; only the words
  // and the mend tell the two apart.
  switch (p.problem) {
    case Problem::kNotFound:
    case Problem::kPathName:
      return FileFault::kMissingImport;
    case Problem::kUnusable:
      return FileFault::kImportUnusable;
    case Problem::kLacksFunction:
      break;
  }
  return FileFault::kImportLacks;
}

// How to mend a problem of the tree of the library at path.
std::wstring MendOf(const ImportTree& tree, const TreeProblem& p, const std::wstring& path) {
  // The builder is whoever holds the bad import and could be built anew, which deeper in the tree
  // is not the judged file.
  const std::wstring builder = p.importer == 0 ? L"the library" : NameOf(tree, p.importer);
  switch (p.problem) {
    case Problem::kNotFound:
      return L"install " + NameOf(tree, p.node) + L" (beside " + path + L" or in the system folder), or build " +
             builder + L" without it";
    case Problem::kPathName:
      return L"build " + builder + L" against " + NameOf(tree, p.node) + L" by its plain name";
    case Problem::kUnusable:
      // A mend that came with the problem goes first, as it fits the fault found in that library;
      // the general one only fills the gap.
      return p.mend.empty() ? L"replace " + tree.nodes[p.node].path + L" by a 32-bit build that loads" : p.mend;
    case Problem::kLacksFunction:
      break;
  }
  // With a forwarder the library to replace is the one it ends at, and the one to build against is
  // the one that forwards. If A.dll imports Foo from B.dll, which forwards it to C.Bar, the mend
  // asks for a C.dll that exports Bar, or for A.dll to be built against the B.dll that is there.
  if (!p.forwards.empty()) {
    return L"install the " + NameOf(tree, p.node) + L" that " + NameOf(tree, p.from) + L" forwards " +
           FunctionText(p) + L" to (one that exports " + LastWanted(p) + L"), or build " + builder +
           L" against the " + NameOf(tree, p.from) + L" that is there";
  }
  return L"put the " + NameOf(tree, p.node) + L" that " + builder + L" was built against (one that exports " +
         FunctionText(p) + L") beside " + path + L", or build " + builder + L" against the one that is there";
}

}  // namespace

// ScanEntryCode looks for these names only. The list must cover what EntryPoints gives for every
// role: an entry point left out would have no scanned code, and JudgeConvention would answer
// kUnknown for it.
const std::vector<std::string> kEntryPoints = {kDoAction, kInitAction, kGetActionState, kDoActionEx};

std::vector<std::string> RoleEntryPoints(Role role) {
  std::vector<std::string> names;
  for (const char* entry : EntryPoints(role)) names.emplace_back(entry);
  return names;
}

std::vector<EntryCode> ScanEntryCode(const unsigned char* bytes, std::size_t size, const pe::PeFile& file) {
  std::vector<EntryCode> code;
  for (const std::string& name : kEntryPoints) {
    const pe::Export* entry = pe::FindExport(file, name);
    // Without an rva there is no code in this file to follow. Skipped names leave no gap in the
    // result, so an entry has to be found by its name, not by its position in kEntryPoints.
    if (entry == nullptr || entry->rva == 0) continue;
    code.push_back({name, pe::FindEntryReturn(bytes, size, file, entry->rva)});
  }
  return code;
}

// The name is cut to the part the loader keeps before the extension is added, so ".dll" directly
// follows the kept characters.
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
  // A 16-bit value fills at most four hex digits, so the text takes 14 characters and a null, well
  // within 24. 0x01C4 reads "machine 0x01C4".
  std::swprintf(text, 24, L"machine 0x%04X", static_cast<unsigned>(machine));
  return text;
}

// Each test relies on those before it: the PE facts mean something only once the file was read,
// and the machine and tables only once it is a PE image. Moving a test up could name a consequence
// instead of the cause. The order also decides which fault is told when several apply, because
// only one is.
FileVerdict JudgeFileAlone(const LibraryFile& file, bool needs_dll) {
  const std::wstring& path = file.path;
  const std::wstring reinstall = L"replace " + path + L" by a complete copy (reinstall the product, or copy it again)";
  if (file.folder) {
    return Judged(FileFault::kFolder, L"is a folder, not a library", L"remove the folder " + path);
  }
  // The one fault here with an empty mend: a caller that wants to show one has to supply it.
  if (!file.exists) return Judged(FileFault::kMissing, L"is missing", L"");
  if (!file.readable) {
    return Judged(FileFault::kUnreadable, L"cannot be read",
                   L"see that " + path + L" can be read by the user who runs the product's programs");
  }
  const pe::PeFile& pe = file.pe;
  if (pe.layout == pe::Layout::kNotPe || pe.layout == pe::Layout::kOtherMagic) {
    return Judged(FileFault::kNotPe, L"is not a Windows library (no PE image in it)", reinstall);
  }
  const std::wstring x86 = L"replace " + path + L" by its 32-bit (x86) build";
  // The layout goes before the machine so that a 64-bit image is called that, whatever its
  // processor. The machine test after it is left with 32-bit images for processors other than x86.
  if (pe.layout == pe::Layout::kPe32Plus) {
    return Judged(FileFault::kOtherProcessor,
                   L"is a 64-bit library (built for " + MachineName(pe.machine) +
                       L"), not a 32-bit one: the product's 32-bit programs cannot load it",
                   x86);
  }
  if (pe.machine != pe::kMachineI386) {
    return Judged(FileFault::kOtherProcessor,
                   L"is built for another processor (" + MachineName(pe.machine) +
                       L") than 32-bit x86: the product's 32-bit programs cannot load it",
                   x86);
  }
  if (needs_dll && !pe.dll) {
    return Judged(FileFault::kProgram, L"is a program, not a DLL", L"replace " + path + L" by the library");
  }
  // Asked before the tables, since tables that lie in the lost part could not be read either, and
  // the incomplete copy is the cause to tell.
  if (pe.cut) {
    return Judged(FileFault::kCut,
                   L"is cut short: its sections run past the end of the file (an incomplete copy), and Windows "
                   L"does not load it",
                   reinstall);
  }
  if (pe.sections_overlap) {
    return Judged(FileFault::kSectionsOverlap,
                   L"has sections that claim the same addresses (a damaged file): the loader refuses it", reinstall);
  }
  if (pe.export_table == pe::Table::kDamaged) {
    return Judged(FileFault::kExportsDamaged, L"has an export table that cannot be read (a damaged file)", reinstall);
  }
  if (pe.import_table == pe::Table::kDamaged) {
    return Judged(FileFault::kImportsDamaged,
                   L"has an import table that cannot be read (a damaged file): the loader refuses it", reinstall);
  }
  return FileVerdict{};
}

FileVerdict JudgeTreeProblem(const LibraryFile& file, std::size_t index) {
  const ImportTree& tree = file.tree;
  // An index past the end gives a verdict without a fault, not an error, so a caller must not take
  // it as proof that the tree has no problems.
  if (index >= tree.problems.size()) return FileVerdict{};
  const TreeProblem& p = tree.problems[index];
  return Judged(FaultOf(p), Who(tree, p) + WhatFollows(tree, p), MendOf(tree, p, file.path));
}

FileVerdict JudgeLibraryFile(const LibraryFile& file, Role role) {
  FileVerdict alone = JudgeFileAlone(file, true);
  if (!alone.usable()) return alone;
  const std::wstring& path = file.path;
  const ImportTree& tree = file.tree;
  // Comes before the entry points because a library that does not load is never asked for them.
  // The count leaves out the one told: three problems give "and 2 more problems".
  if (!tree.problems.empty()) {
    // The first problem the loader meets, and how many more there are.
    FileVerdict first = JudgeTreeProblem(file, 0);
    if (tree.problems.size() > 1) {
      first.what += L" (and " + Plural(tree.problems.size() - 1, L"more problem", L"more problems") +
                    L" with the libraries it needs)";
    }
    return first;
  }

  std::vector<std::wstring> decorated;
  std::vector<std::wstring> missing;
  const ExportLookup* forwarded_away = nullptr;
  // Sorts each entry point of the role into one of three: exported under its plain name, exported
  // only under a decorated one such as _crvDoAction@4, or missing. A plain export may still be
  // forwarded to something that is not found; the first such lookup is kept and told last. An
  // entry point without a lookup in the tree counts as good.
  for (const char* entry : EntryPoints(role)) {
    if (pe::Exports(file.pe, entry)) {
      const ExportLookup* lookup = tree.Lookup(entry);
      if (lookup != nullptr && lookup->exported && !lookup->found && forwarded_away == nullptr) {
        forwarded_away = lookup;
      }
      continue;
    }
    const std::string as_decorated = pe::DecoratedExport(file.pe, entry);
    if (!as_decorated.empty()) {
      decorated.push_back(Wide(as_decorated) + L" instead of " + Wide(entry));
    } else {
      missing.push_back(Wide(entry));
    }
  }
  const std::wstring needs = role == Role::kKeyPush  ? L"KeyPush.dll needs crvDoActionEx, or it is never called"
                             : role == Role::kState ? L"a state needs all three, or the library is never asked"
                                                    : L"a library needs both, or it is never called";
  // Told before the missing names and instead of them: if one entry point is decorated and another
  // absent, this verdict names only the decorated one.
  if (!decorated.empty()) {
    return Judged(FileFault::kDecorated,
                   L"exports " + Listed(decorated) +
                       L": the names are decorated, and the library looks up the plain names (" + needs + L")",
                   L"export the entry points under their plain names, with a module-definition file (EXPORTS "
                   L"crvDoAction ...; with mingw-w64 also -Wl,--enable-stdcall-fixup), and build " + path +
                       L" again");
  }
  if (!missing.empty()) {
    // The mend lists all the role needs, not just what is missing, because the replacement must
    // export the whole set.
    std::vector<std::wstring> all;
    for (const char* entry : EntryPoints(role)) all.push_back(Wide(entry));
    return Judged(FileFault::kLacksEntryPoints, L"does not export " + Listed(missing) + L" (" + needs + L")",
                   L"replace " + path + L" by " +
                       (role == Role::kKeyPush ? std::wstring(L"a library that exports ")
                                               : std::wstring(L"an action library that exports ")) +
                       Listed(all));
  }
  // A forwarded export is resolved when it is looked up, not when the library loads, so the tree
  // can be without problems and the entry point still not be found. Two forwarders read "B.Foo and
  // on to C.Bar".
  if (forwarded_away != nullptr) {
    const TreeProblem& p = forwarded_away->problem;
    const TreeNode& node = tree.nodes[p.node];
    std::wstring where;
    for (std::size_t i = 0; i < p.forwards.size(); ++i) {
      where += (i == 0 ? L"" : L" and on to ") + Wide(p.forwards[i]);
    }
    std::wstring why;
    switch (p.problem) {
      case Problem::kNotFound:
      case Problem::kPathName:
        why = Wide(node.name) + L" is found " + kLookedIn;
        break;
      case Problem::kUnusable:
        why = node.path + L" " + p.what;
        break;
      case Problem::kLacksFunction:
        why = Wide(node.name) + (node.path.empty() ? L"" : L" (" + node.path + L")") + L" does not export " +
              LastWanted(p);
        break;
    }
    const std::wstring name = Wide(forwarded_away->name);
    // Where the target lacks the function, installing it again would not help, so that mend turns
    // to the export itself. In the other cases a good copy of the target beside the library is
    // offered first.
    return Judged(FileFault::kForwardedAway,
                   L"exports " + name + L" forwarded to " + where + L", and " + why + L": the library's " + name +
                       L" is never found (" + needs + L")",
                   p.problem == Problem::kLacksFunction
                       ? L"export " + name + L" from the library itself, or forward it to a library that has it"
                       : L"install " + Wide(node.name) + L" beside " + path + L", or export " + name +
                             L" from the library itself");
  }
  return FileVerdict{};
}

}  // namespace velctl::doctor
