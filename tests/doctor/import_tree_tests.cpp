// The loader's view of a library, by a table of file systems: which file
// the loader takes for each name, what makes the load fail and the chain to
// it, in the file verdict's words; loops, forwarders, KnownDLLs and API
// sets; every file asked for once.
#include <cwctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "doctor/import_tree.h"
#include "doctor/library_file.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// The three places a dependency can be found in: beside the library, beside the program and in the
// system folder. Nothing is read from the real disk; the paths are only keys into Disk.
const std::wstring kFolder = L"C:\\Vel";
const std::wstring kProgram = L"C:\\Programs";
const std::wstring kSystem = L"C:\\windows\\system32";

// The key of a path: the file system ignores case.
std::wstring Key(std::wstring path) {
  // Paths are stored and counted under this key, so C:\Vel\A.dll and C:\Vel\a.DLL are one file, as
  // they are to the loader.
  for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
  return path;
}

// A machine's files as the walk sees them, and the paths it asked for.
class Disk {
 public:
  // A 32-bit DLL at path exporting those names ("F=OTHER.G" forwards F;
  // "#7" an export by ordinal only) and importing those functions ("#3" by
  // ordinal) from those libraries.
  LibraryFile& Dll(const std::wstring& path, const std::vector<std::string>& exports,
                   const std::vector<std::pair<std::string, std::vector<std::string>>>& imports = {}) {
    // Putting a second file at the same path replaces the first. The reference handed back stays
    // good when more files are added, since a std::map does not move its elements, so a case can
    // go on to damage the file.
    LibraryFile& file = files_[Key(path)];
    file = Usable(path, {});
    // Only named exports are numbered, from 1 in the order given; a "#7" keeps its own number and
    // does not move the count. So {"ThinOne", "#7"} has the ordinals 1 and 7, and "D.#2" with
    // {"DOne", "DTwo"} leads to DTwo.
    std::uint32_t ordinal = 1;
    for (const std::string& e : exports) {
      pe::Export out;
      if (e[0] == '#') {
        out.ordinal = static_cast<std::uint32_t>(std::stoul(e.substr(1)));
      } else {
        const std::size_t eq = e.find('=');
        // Without an equals sign eq is npos, and substr then takes the whole text as the name.
        // With one, "BValue=C.Middle" becomes the name BValue and the forward C.Middle.
        out.name = e.substr(0, eq);
        if (eq != std::string::npos) out.forward = e.substr(eq + 1);
        out.ordinal = ordinal++;
      }
      file.pe.exports.push_back(out);
    }
    // The order of the list is kept, and it matters: the walk meets the libraries in this order,
    // and the verdict names the first problem. A library may be listed with no functions, and it
    // still has to be found.
    for (const auto& [library, functions] : imports) {
      pe::Import import;
      import.library = library;
      for (const std::string& f : functions) {
        pe::ImportedFunction function;
        if (f[0] == '#') {
          function.by_ordinal = true;
          function.ordinal = static_cast<std::uint16_t>(std::stoul(f.substr(1)));
        } else {
          function.name = f;
        }
        import.functions.push_back(function);
      }
      file.pe.imports.push_back(import);
    }
    return file;
  }
  // An action library at path that needs those imports.
  LibraryFile& Action(const std::wstring& path,
                      const std::vector<std::pair<std::string, std::vector<std::string>>>& imports = {}) {
    // Exports both entry points that an action library needs, so that a case built on it can fail
    // only through its imports.
    return Dll(path, {"crvDoAction", "crvInitAction", "crvGetActionState"}, imports);
  }

  FileFacts Facts() {
    // The lambda holds a pointer to this Disk, which therefore has to outlive the walk. The return
    // type is spelled out because a lambda would otherwise return a copy of the file, not a
    // reference to the one stored here.
    return [this](const std::wstring& path) -> const LibraryFile& {
      // Counted before the lookup, so that asking twice for a file that is not there shows up as
      // well.
      ++asked_[Key(path)];
      const auto found = files_.find(Key(path));
      if (found != files_.end()) return found->second;
      // A missing file gets an entry of its own, apart from files_, so the reference stays good
      // and the disk does not seem to gain a file by being asked. Apart from its path the entry is
      // a default LibraryFile, which is how the walk learns that nothing is there.
      LibraryFile& missing = missing_[path];
      missing.path = path;
      return missing;
    };
  }
  const std::map<std::wstring, int>& asked() const { return asked_; }
  std::map<std::wstring, LibraryFile>& files() { return files_; }

 private:
  std::map<std::wstring, LibraryFile> files_;
  std::map<std::wstring, LibraryFile> missing_;
  std::map<std::wstring, int> asked_;
};

// The library at path examined as the glue examines it: walked with the
// entry points looked up.
LibraryFile Examined(Disk& disk, const std::wstring& path, const std::vector<std::string>& known = {},
                     bool bare = false) {
  // A copy, so the tree is attached to it and the file on the disk stays as the case made it. A
  // path that was never added would give an empty file here instead of an error.
  LibraryFile file = disk.files()[Key(path)];
  // The search order is worked out from the path and from whether the library was named bare. By
  // default no KnownDLLs are given, and then even KERNEL32.dll is looked for beside the library
  // first.
  file.tree = WalkImportTree(path, DependencySearch(path, bare, kProgram, kSystem, known), disk.Facts(), kEntryPoints);
  return file;
}

std::wstring In(const std::wstring& folder, const wchar_t* name) { return folder + L"\\" + name; }

TEST(ImportTree, SearchOrderOfAFullPathAndOfABareName) {
  const SearchOrder full = DependencySearch(L"C:\\Vel\\Ops.dll", false, kProgram, kSystem, {"kernel32.dll"});
  // For a full path, the library's own folder takes the place ahead of the program's folder.
  EXPECT_EQ(full.folders, (std::vector<std::wstring>{kFolder, kProgram, kSystem}));
  EXPECT_EQ(full.system_folder, kSystem);
  EXPECT_EQ(full.known_dlls, (std::vector<std::string>{"kernel32.dll"}));
  // The library lies in the system folder, but since it was asked for by a bare name its folder is
  // not moved to the front.
  const SearchOrder bare = DependencySearch(In(kSystem, L"Ops.dll"), true, kProgram, kSystem, {});
  EXPECT_EQ(bare.folders, (std::vector<std::wstring>{kProgram, kSystem})) << "a bare name: the program's folder first";
  // The library's folder and the program's differ only in case, so they count as one. The first
  // spelling is the one kept, which is why the lower-case path is expected.
  const SearchOrder beside = DependencySearch(L"c:\\programs\\Ops.dll", false, kProgram, kSystem, {});
  EXPECT_EQ(beside.folders, (std::vector<std::wstring>{L"c:\\programs", kSystem})) << "each folder once";
}

TEST(ImportTree, TheVerdictNamesWhatTheLoaderMeetsFirstWithItsChain) {
  const std::wstring a = In(kFolder, L"A.dll");
  struct Case {
    const char* name;
    // Fills an empty disk for the one case. The functions hold a reference to the path above, so
    // they may run only within this test.
    std::function<void(Disk&)> files;  // A.dll at kFolder is the library
    FileFault fault;
    // An empty text is a check too: the verdict must then have no words at all. An empty mend, by
    // contrast, is not looked at.
    const wchar_t* what;  // part of the words; empty: usable
    const wchar_t* mend;  // part of how to mend it
    // The KnownDLLs of the case. The default lets a case leave them out, which means that there
    // are none.
    std::vector<std::string> known = {};
  };
  const std::vector<Case> cases = {
      {"A -> B -> C, C found nowhere",
       [&](Disk& d) {
         d.Action(a, {{"B.dll", {"BValue"}}});
         // B.dll itself is found and exports what A.dll wants; the fault lies one step further on.
         // So the chain has to be given, and the mend speaks of building B.dll, not the library.
         d.Dll(In(kFolder, L"B.dll"), {"BValue"}, {{"C.dll", {"CValue"}}});
       },
       FileFault::kMissingImport,
       L"needs C.dll (A.dll -> B.dll -> C.dll), which the loader finds neither beside it, beside the program nor in "
       L"the system folder: the load fails",
       L"install C.dll (beside C:\\Vel\\A.dll or in the system folder), or build B.dll without it"},
      {"a direct import found nowhere",
       [&](Disk& d) { d.Action(a, {{"libwinpthread-1.dll", {"pthread_mutex_lock"}}}); }, FileFault::kMissingImport,
       L"needs libwinpthread-1.dll, which the loader finds neither beside it", L"or build the library without it"},
      {"a name without an extension is the .dll",
       [&](Disk& d) {
         d.Action(a, {{"B", {"BValue"}}});
         d.Dll(In(kFolder, L"B.dll"), {"BValue"});
       },
       FileFault::kNone, L"", L""},
      {"a dependency beside the program",
       [&](Disk& d) {
         d.Action(a, {{"B.dll", {"BValue"}}});
         // Nothing is beside the library, so the search goes on to the next folder, the program's.
         d.Dll(In(kProgram, L"B.dll"), {"BValue"});
       },
       FileFault::kNone, L"", L""},
      {"a 64-bit dependency",
       [&](Disk& d) {
         d.Action(a, {{"Wide.dll", {"WideValue"}}});
         LibraryFile& wide = d.Dll(In(kFolder, L"Wide.dll"), {"WideValue"});
         wide.pe.layout = pe::Layout::kPe32Plus;
         wide.pe.machine = pe::kMachineAmd64;
       },
       FileFault::kImportUnusable,
       L"needs Wide.dll, and the Wide.dll the loader finds, C:\\Vel\\Wide.dll, is a 64-bit library (built for x64)",
       L"replace C:\\Vel\\Wide.dll by its 32-bit (x86) build"},
      {"the first file found is the one taken, a good one later or not",
       [&](Disk& d) {
         d.Action(a, {{"B.dll", {"BValue"}}});
         // The complete copy in the system folder does not help: the loader settles on the first
         // file with the right name and does not go on when that file turns out to be bad.
         d.Dll(In(kFolder, L"B.dll"), {"BValue"}).pe.cut = true;
         d.Dll(In(kSystem, L"B.dll"), {"BValue"});
       },
       FileFault::kImportUnusable, L"C:\\Vel\\B.dll, is cut short", L"replace C:\\Vel\\B.dll by a complete copy"},
      {"a dependency that is no library",
       [&](Disk& d) {
         d.Action(a, {{"B.dll", {"BValue"}}});
         d.Dll(In(kFolder, L"B.dll"), {}).pe.layout = pe::Layout::kNotPe;
       },
       FileFault::kImportUnusable, L"is not a Windows library (no PE image in it); the load fails", L""},
      {"a function the dependency lacks",
       [&](Disk& d) {
         d.Action(a, {{"Thin.dll", {"ThinOne", "ThinTwo"}}});
         d.Dll(In(kFolder, L"Thin.dll"), {"ThinOne"});
       },
       FileFault::kImportLacks,
       L"imports ThinTwo from Thin.dll (C:\\Vel\\Thin.dll), which does not export it: Windows refuses the load "
       L"(error 127)",
       L"put the Thin.dll that the library was built against (one that exports ThinTwo) beside C:\\Vel\\A.dll"},
      {"an ordinal the dependency lacks",
       [&](Disk& d) {
         // Thin.dll has the ordinals 1 and 2 from its two names. Import #1 is therefore met by
         // ThinOne, and only #3 is reported.
         d.Action(a, {{"Thin.dll", {"#1", "#3"}}});
         d.Dll(In(kFolder, L"Thin.dll"), {"ThinOne", "ThinTwo"});
       },
       FileFault::kImportLacks, L"imports ordinal 3 from Thin.dll (C:\\Vel\\Thin.dll), which does not export it",
       L"(one that exports ordinal 3)"},
      {"an ordinal exported without a name",
       [&](Disk& d) {
         d.Action(a, {{"Thin.dll", {"#7"}}});
         // Ordinal 7 has no name, so the import is met only if the comparison is by number.
         d.Dll(In(kFolder, L"Thin.dll"), {"ThinOne", "#7"});
       },
       FileFault::kNone, L"", L""},
      {"names compared with their case",
       [&](Disk& d) {
         // Library names are compared without case, but function names with it, as the loader
         // does.
         d.Action(a, {{"Thin.dll", {"thinone"}}});
         d.Dll(In(kFolder, L"Thin.dll"), {"ThinOne"});
       },
       FileFault::kImportLacks, L"imports thinone from Thin.dll", L""},
      {"a function the system's library lacks",
       [&](Disk& d) {
         // The system's libraries are not walked further, yet what is imported from them is still
         // checked against their exports.
         d.Action(a, {{"KERNEL32.dll", {"CreateFileW", "GetNewerThing"}}});
         d.Dll(In(kSystem, L"KERNEL32.dll"), {"CreateFileW"});
       },
       FileFault::kImportLacks, L"imports GetNewerThing from KERNEL32.dll (C:\\windows\\system32\\KERNEL32.dll)", L""},
      {"a function lacking further down",
       [&](Disk& d) {
         d.Action(a, {{"B.dll", {"BValue"}}});
         // C.dll has CValue but not CMore. The words have to blame B.dll for the import, with the
         // chain to it, and not the library that was examined.
         d.Dll(In(kFolder, L"B.dll"), {"BValue"}, {{"C.dll", {"CValue", "CMore"}}});
         d.Dll(In(kFolder, L"C.dll"), {"CValue"});
       },
       FileFault::kImportLacks,
       L"needs B.dll (A.dll -> B.dll), which imports CMore from C.dll (C:\\Vel\\C.dll), which does not export it",
       L"or build B.dll against the one that is there"},
      {"an import forwarded to a library found nowhere",
       [&](Disk& d) {
         d.Action(a, {{"B.dll", {"BValue"}}});
         // BValue is in B.dll's export table, so a check for the name alone would pass. It is only
         // a forwarder, though, and the library it names, Gone with .dll added, has to be found as
         // well.
         d.Dll(In(kFolder, L"B.dll"), {"BValue=Gone.GoneValue"});
       },
       FileFault::kMissingImport,
       L"imports BValue from B.dll (C:\\Vel\\B.dll), which forwards it to Gone.GoneValue, and the loader finds "
       L"Gone.dll neither beside it, beside the program nor in the system folder: the load fails",
       L"install Gone.dll"},
      {"an import forwarded to a library that lacks it",
       [&](Disk& d) {
         d.Action(a, {{"B.dll", {"BValue"}}});
         d.Dll(In(kFolder, L"B.dll"), {"BValue=C.Other"});
         d.Dll(In(kFolder, L"C.dll"), {"CValue"});
       },
       FileFault::kImportLacks,
       L"imports BValue from B.dll (C:\\Vel\\B.dll), which forwards it to C.Other, and C.dll (C:\\Vel\\C.dll) does "
       L"not export Other: Windows refuses the load (error 127)",
       L"install the C.dll that B.dll forwards BValue to (one that exports Other)"},
      {"forwarders followed on, by ordinal",
       [&](Disk& d) {
         d.Action(a, {{"B.dll", {"BValue"}}});
         // BValue leads to C.Middle, that on to D.#2, and ordinal 2 of D.dll is DTwo, a real
         // function. D.dll is found only in the system folder, so the target of a forwarder is
         // searched for like an import.
         d.Dll(In(kFolder, L"B.dll"), {"BValue=C.Middle"});
         d.Dll(In(kFolder, L"C.dll"), {"Middle=D.#2"});
         d.Dll(In(kSystem, L"D.dll"), {"DOne", "DTwo"});
       },
       FileFault::kNone, L"", L""},
      {"forwarders that come back around",
       [&](Disk& d) {
         d.Action(a, {{"B.dll", {"BValue"}}});
         // BValue goes to C.CValue and that back to B.BValue, where the walk has to stop instead
         // of going around for ever. BOther leads into the same ring but is not imported, so it is
         // not what gets reported.
         d.Dll(In(kFolder, L"B.dll"), {"BValue=C.CValue", "BOther=C.CValue"});
         d.Dll(In(kFolder, L"C.dll"), {"CValue=B.BValue"});
       },
       FileFault::kImportLacks,
       L"which forwards it to C.CValue, forwarded on to B.BValue, which comes back to a forwarder followed before", L""},
      {"a library that the forwarded-to library needs, found nowhere",
       [&](Disk& d) {
         d.Action(a, {{"B.dll", {"BValue"}}});
         d.Dll(In(kFolder, L"B.dll"), {"BValue=C.CValue"});
         // No import table names C.dll; it is loaded only because B.dll forwards to it. Its own
         // imports have to be met all the same, and the chain runs through it.
         d.Dll(In(kFolder, L"C.dll"), {"CValue"}, {{"Gone.dll", {"GoneValue"}}});
       },
       FileFault::kMissingImport, L"needs Gone.dll (A.dll -> B.dll -> C.dll -> Gone.dll)", L""},
      {"API sets are the system's",
       [&](Disk& d) { d.Action(a, {{"api-ms-win-core-synch-l1-2-0.dll", {"InitOnceExecuteOnce"}}, {"EXT-MS-win-x", {"F"}}}); },
       FileFault::kNone, L"", L""},
      {"a KnownDLL comes from the system folder, whatever is beside the library",
       [&](Disk& d) {
         d.Action(a, {{"KERNEL32.dll", {"CreateFileW"}}});
         LibraryFile& planted = d.Dll(In(kFolder, L"KERNEL32.dll"), {"CreateFileW"});
         // The file beside the library is made 64-bit so that taking it would fail the case. The
         // list has the name in lower case and the import in upper case, so the match has to
         // ignore case.
         planted.pe.layout = pe::Layout::kPe32Plus;
         d.Dll(In(kSystem, L"KERNEL32.dll"), {"CreateFileW"});
       },
       FileFault::kNone, L"", L"", {"kernel32.dll"}},
      {"without the KnownDLLs the file beside the library is taken",
       [&](Disk& d) {
         d.Action(a, {{"KERNEL32.dll", {"CreateFileW"}}});
         // The same disk as in the case before, but without the KnownDLLs: now the 64-bit file
         // beside the library comes first and the good one in the system folder is not reached.
         d.Dll(In(kFolder, L"KERNEL32.dll"), {"CreateFileW"}).pe.layout = pe::Layout::kPe32Plus;
         d.Dll(In(kSystem, L"KERNEL32.dll"), {"CreateFileW"});
       },
       FileFault::kImportUnusable, L"C:\\Vel\\KERNEL32.dll, is a 64-bit library", L""},
      {"the system's libraries are not walked",
       [&](Disk& d) {
         d.Action(a, {{"msvcrt.dll", {"malloc"}}});
         // NotAround.dll is on no disk, so walking into msvcrt.dll would turn this case into a
         // missing import.
         d.Dll(In(kSystem, L"msvcrt.dll"), {"malloc"}, {{"NotAround.dll", {"X"}}});
       },
       FileFault::kNone, L"", L""},
      {"a name with a folder in it is never looked for",
       [&](Disk& d) { d.Action(a, {{"..\\Evil.dll", {"X"}}, {"\\\\server\\share\\Evil.dll", {"X"}}}); },
       FileFault::kMissingImport,
       L"needs ..\\Evil.dll, which is a path rather than a library's name, which the loader does not look for: the load "
       L"fails (and 1 more problem with the libraries it needs)",
       L"build the library against ..\\Evil.dll by its plain name"},
      {"libraries that import each other load",
       [&](Disk& d) {
         d.Action(a, {{"B.dll", {"BValue"}}});
         // B.dll asks for the library itself, spelled in another case. It has to be recognised as
         // the one already on the way to being loaded; otherwise the walk would ask for its file
         // again or never end.
         d.Dll(In(kFolder, L"B.dll"), {"BValue"}, {{"a.DLL", {"crvDoAction"}}});
       },
       FileFault::kNone, L"", L""},
      {"every problem counted, the first named",
       [&](Disk& d) {
         // Three problems of different kinds: B.dll lacks BGone, C.dll is built for another
         // machine and D.dll is nowhere. The verdict has to be that of B.dll, which comes first in
         // the list.
         d.Action(a, {{"B.dll", {"BValue", "BGone"}}, {"C.dll", {"CValue"}}, {"D.dll", {}}});
         d.Dll(In(kFolder, L"B.dll"), {"BValue"});
         d.Dll(In(kFolder, L"C.dll"), {"CValue"}).pe.machine = 0x01C4;
       },
       FileFault::kImportLacks, L"imports BGone from B.dll", L""},
      {"an entry point forwarded to a library found nowhere",
       [&](Disk& d) { d.Dll(a, {"crvDoAction=GoneLib.crvDoAction", "crvInitAction"}); }, FileFault::kForwardedAway,
       L"exports crvDoAction forwarded to GoneLib.crvDoAction, and GoneLib.dll is found neither beside it, beside the "
       L"program nor in the system folder: the library's crvDoAction is never found (a library needs both, or it is "
       L"never called)",
       L"install GoneLib.dll beside C:\\Vel\\A.dll, or export crvDoAction from the library itself"},
      {"an entry point forwarded to a library that lacks it",
       [&](Disk& d) {
         d.Dll(a, {"crvDoAction", "crvInitAction=Thin.ThinNone"});
         // Thin.dll is there and is a good library, but it has no ThinNone, so the entry point
         // leads nowhere. That is the library's own fault, hence kForwardedAway and not
         // kImportLacks.
         d.Dll(In(kFolder, L"Thin.dll"), {"ThinOne"});
       },
       FileFault::kForwardedAway,
       L"exports crvInitAction forwarded to Thin.ThinNone, and Thin.dll (C:\\Vel\\Thin.dll) does not export ThinNone",
       L"export crvInitAction from the library itself, or forward it to a library that has it"},
      {"entry points forwarded to a library that has them",
       [&](Disk& d) {
         // One entry point is forwarded by name and the other by ordinal; ordinal 2 of Real.dll is
         // crvInitAction.
         d.Dll(a, {"crvDoAction=Real.crvDoAction", "crvInitAction=Real.#2"});
         d.Dll(In(kFolder, L"Real.dll"), {"crvDoAction", "crvInitAction"});
       },
       FileFault::kNone, L"", L""},
      {"a library that imports nothing, its entry point forwarded away",
       [&](Disk& d) {
         LibraryFile& alone = d.Dll(a, {"crvDoAction", "crvInitAction=Gone.Init"});
         // A library without an import table has no dependencies to walk, but its entry points
         // have to be looked up even so.
         alone.pe.import_table = pe::Table::kNone;
       },
       FileFault::kForwardedAway, L"exports crvInitAction forwarded to Gone.Init", L""},
      {"a lookup the role does not make is not judged",
       [&](Disk& d) { d.Dll(a, {"crvDoAction", "crvInitAction", "crvGetActionState=Gone.State"}); }, FileFault::kNone,
       L"", L""},
  };
  for (const Case& c : cases) {
    Disk disk;
    c.files(disk);
    const LibraryFile file = Examined(disk, a, c.known);
    // Walked means that the walk took place, not that it went well: it is expected in the cases
    // with a missing library too.
    EXPECT_TRUE(file.tree.walked) << c.name;
    // The role decides which entry points count. An action library needs crvDoAction and
    // crvInitAction, so in the last case a crvGetActionState that leads nowhere leaves it usable.
    const FileVerdict verdict = JudgeLibraryFile(file, Role::kActionLibrary);
    EXPECT_EQ(verdict.fault, c.fault) << c.name << ": " << Narrow(verdict.what);
    if (c.what[0] == L'\0') {
      EXPECT_EQ(Narrow(verdict.what), "") << c.name;
    } else {
      EXPECT_NE(verdict.what.find(c.what), std::wstring::npos) << c.name << ":\n" << Narrow(verdict.what);
    }
    if (c.mend[0] != L'\0') {
      EXPECT_NE(verdict.mend.find(c.mend), std::wstring::npos) << c.name << ":\n" << Narrow(verdict.mend);
    }
    // Each file is asked for once, and a path in a name never.
    for (const auto& [path, times] : disk.asked()) {
      // A file that several libraries import, or that a forwarder comes back to, must be answered
      // from what the walk already knows.
      EXPECT_EQ(times, 1) << c.name << ": " << Narrow(path);
      EXPECT_EQ(path.find(L"Evil"), std::wstring::npos) << c.name << ": " << Narrow(path);
    }
  }
}

TEST(ImportTree, RecordsTheTreeWithItsLoopsAndForwards) {
  Disk disk;
  const std::wstring a = In(kFolder, L"A.dll");
  // A.dll needs B.dll and C.dll, which also import each other; B.dll imports A.dll back, and C.dll
  // reaches D.dll only by a forwarder. That puts a loop, a repeat, a forward and a system library
  // into one tree.
  disk.Action(a, {{"B.dll", {"BValue"}}, {"C.dll", {"CValue"}}, {"KERNEL32.dll", {"CreateFileW"}}});
  disk.Dll(In(kFolder, L"B.dll"), {"BValue"}, {{"C.dll", {"CValue"}}, {"A.dll", {"crvInitAction"}}});
  disk.Dll(In(kFolder, L"C.dll"), {"CValue=D.DValue"}, {{"B.dll", {"BValue"}}});
  disk.Dll(In(kFolder, L"D.dll"), {"DValue"});
  disk.Dll(In(kSystem, L"KERNEL32.dll"), {"CreateFileW"});
  const LibraryFile file = Examined(disk, a);
  const ImportTree& tree = file.tree;
  EXPECT_TRUE(JudgeLibraryFile(file, Role::kActionLibrary).usable()) << Narrow(JudgeLibraryFile(file, Role::kActionLibrary).what);
  EXPECT_TRUE(tree.problems.empty());
  ASSERT_EQ(tree.nodes.size(), 5u);  // A, B, C, D, KERNEL32: each once
  EXPECT_EQ(tree.nodes[0].origin, Origin::kLibrary);
  std::map<std::string, const TreeNode*> by_name;
  // The pointers lead into the tree's own nodes and hold as long as the file above is left alone.
  for (const TreeNode& n : tree.nodes) by_name[n.name] = &n;
  // Checked first, because operator[] on a name that is not there would add a null pointer, which
  // the lines below would then follow.
  ASSERT_EQ(by_name.count("KERNEL32.dll") + by_name.count("D.dll"), 2u);
  EXPECT_EQ(by_name["KERNEL32.dll"]->origin, Origin::kSystem);
  EXPECT_FALSE(by_name["KERNEL32.dll"]->walked);
  EXPECT_EQ(by_name["D.dll"]->origin, Origin::kFolder);
  EXPECT_TRUE(by_name["D.dll"]->walked) << "a forwarder loads the library it names";
  // The nodes are numbered in the order the walk first meets them, depth first: A is 0, B 1, C 2,
  // D 3 and KERNEL32 4. The chain to D.dll goes by way of B.dll, although A.dll imports C.dll
  // itself, because C.dll was first met under B.dll.
  EXPECT_EQ(tree.Chain(3), (std::vector<std::string>{"A.dll", "B.dll", "C.dll", "D.dll"}));
  // B imports A, and C imports B: two loops, each back to where it began.
  std::set<std::vector<std::string>> loops;
  // A loop is a list of node numbers. They are turned into names and put into a set, so the check
  // does not depend on the order in which the loops were found.
  for (const std::vector<std::size_t>& loop : tree.loops) {
    std::vector<std::string> names;
    for (std::size_t n : loop) names.push_back(tree.nodes[n].name);
    loops.insert(names);
  }
  // Each loop has its first library again at the end, so a loop of two libraries has three names.
  EXPECT_EQ(loops, (std::set<std::vector<std::string>>{{"A.dll", "B.dll", "A.dll"},
                                                        {"B.dll", "C.dll", "B.dll"}}));
  const std::vector<std::wstring> lines = ImportTreeLines(tree);
  // One line for each need, two spaces deeper for each level. C.dll is written out where it is
  // first met, under B.dll, and under A.dll it is only "(again)". In C.dll's own part the import
  // comes before the library it forwards to.
  const std::vector<std::wstring> expected = {
      L"A.dll  C:\\Vel\\A.dll",
      L"  B.dll  C:\\Vel\\B.dll",
      L"    C.dll  C:\\Vel\\C.dll",
      L"      B.dll  (loop: it imports a library that needs it)",
      L"      (forwarded to) D.dll  C:\\Vel\\D.dll",
      L"    A.dll  (loop: it imports a library that needs it)",
      L"  C.dll  (again)",
      L"  KERNEL32.dll  C:\\windows\\system32\\KERNEL32.dll (the system's)",
  };
  EXPECT_EQ(lines, expected);
  if (lines != expected) {
    for (const std::wstring& line : lines) ADD_FAILURE() << Narrow(line);
  }
  ASSERT_NE(tree.Lookup("crvDoAction"), nullptr);
  EXPECT_TRUE(tree.Lookup("crvDoAction")->found);
  // A.dll does not export crvDoActionEx, but the name was looked up, so there is an entry that
  // says so and not a null pointer.
  EXPECT_FALSE(tree.Lookup("crvDoActionEx")->exported);
}

TEST(ImportTree, AFileThatCannotBeUsedIsNotWalked) {
  Disk disk;
  const std::wstring a = In(kFolder, L"A.dll");
  // The import names a library that is nowhere, so a walk in spite of the damaged table would
  // report Gone.dll as missing.
  disk.Action(a, {{"Gone.dll", {"X"}}}).pe.import_table = pe::Table::kDamaged;
  const LibraryFile file = Examined(disk, a);
  EXPECT_FALSE(file.tree.walked);
  // The one node is the library itself.
  EXPECT_EQ(file.tree.nodes.size(), 1u);
  // The fault has to be the damaged table: an import list read from it cannot be relied on to name
  // a dependency.
  EXPECT_EQ(JudgeLibraryFile(file, Role::kActionLibrary).fault, FileFault::kImportsDamaged);
}

}  // namespace
}  // namespace vel::test
