// The doctor's judgement of a library file, by a table of faults: the exact
// reason, the kind of fault and how to mend it.
#include "doctor/library_file.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// Each row spoils a usable library file in one respect and judges it for a role. The kind of fault
// is compared exactly, the words and the mend by a part of their text, and two rules that hold for
// all rows are checked at the end of the loop.
TEST(DoctorRules, LibraryFaults) {
  struct Case {
    const char* name;
    // The lambdas capture nothing and change the file in place. Where two facts belong together,
    // as in exists = false with folder = true, the comma joins both assignments into one
    // statement.
    void (*change)(LibraryFile&);
    // The role decides which exports are required: crvDoAction and crvInitAction for an action
    // library, crvGetActionState as well for a state, crvDoActionEx alone for a key push, and none
    // for the product's own library. The same unchanged file is therefore usable in the first row
    // but lacks entry points as a state or a key push.
    Role role;
    // kNone is the one value that goes with a usable file.
    FileFault fault;
    const wchar_t* what;  // part of the words; empty: usable
    const wchar_t* mend;  // part of how to mend it; empty: no mend
  };
  // Some rows fix which of two possible answers wins. A folder also has exists = false, yet it
  // must be told as a folder and not as missing. Export names are compared with their letter case,
  // so CrvDoAction does not count as crvDoAction. A name is decorated only with digits after the
  // @: _crvDoAction@4 and crvInitAction@4 are, while crvDoAction@ and crvInitAction@x are simply
  // other names. With one decorated and one plain name, only the decorated one is told.
  const Case cases[] = {
      {"usable", [](LibraryFile&) {}, Role::kActionLibrary, FileFault::kNone, L"", L""},
      {"missing", [](LibraryFile& f) { f.exists = false; }, Role::kActionLibrary, FileFault::kMissing, L"is missing",
       L""},
      {"a folder", [](LibraryFile& f) { f.exists = false, f.folder = true; }, Role::kActionLibrary, FileFault::kFolder,
       L"is a folder", L"remove the folder C:\\Vel\\X.dll"},
      {"unreadable", [](LibraryFile& f) { f.readable = false; }, Role::kActionLibrary, FileFault::kUnreadable,
       L"cannot be read", L"can be read"},
      {"no PE image", [](LibraryFile& f) { f.pe.layout = pe::Layout::kNotPe; }, Role::kActionLibrary,
       FileFault::kNotPe, L"is not a Windows library", L"replace C:\\Vel\\X.dll by a complete copy"},
      {"another optional header", [](LibraryFile& f) { f.pe.layout = pe::Layout::kOtherMagic; }, Role::kKeyPush,
       FileFault::kNotPe, L"is not a Windows library", L"complete copy"},
      {"64-bit", [](LibraryFile& f) { f.pe.layout = pe::Layout::kPe32Plus, f.pe.machine = pe::kMachineAmd64; },
       Role::kActionLibrary, FileFault::kOtherProcessor, L"is a 64-bit library (built for x64), not a 32-bit one",
       L"by its 32-bit (x86) build"},
      {"64-bit ARM", [](LibraryFile& f) { f.pe.layout = pe::Layout::kPe32Plus, f.pe.machine = pe::kMachineArm64; },
       Role::kProductLibrary, FileFault::kOtherProcessor, L"(built for ARM64)", L"32-bit (x86) build"},
      {"another machine in a 32-bit image", [](LibraryFile& f) { f.pe.machine = 0x01C4; }, Role::kActionLibrary,
       FileFault::kOtherProcessor, L"is built for another processor (machine 0x01C4) than 32-bit x86",
       L"32-bit (x86) build"},
      {"a program", [](LibraryFile& f) { f.pe.dll = false; }, Role::kActionLibrary, FileFault::kProgram,
       L"is a program, not a DLL", L"by the library"},
      {"cut short", [](LibraryFile& f) { f.pe.cut = true; }, Role::kActionLibrary, FileFault::kCut,
       L"is cut short: its sections run past the end of the file", L"complete copy"},
      {"export table damaged", [](LibraryFile& f) { f.pe.export_table = pe::Table::kDamaged; }, Role::kActionLibrary,
       FileFault::kExportsDamaged, L"export table that cannot be read", L"complete copy"},
      {"import table damaged", [](LibraryFile& f) { f.pe.import_table = pe::Table::kDamaged; }, Role::kKeyPush,
       FileFault::kImportsDamaged, L"import table that cannot be read", L"complete copy"},
      {"a missing import", [](LibraryFile& f) { NeedsMissing(f, {"MSVCR120.dll"}); }, Role::kActionLibrary,
       FileFault::kMissingImport, L"needs MSVCR120.dll, which the loader finds neither beside it",
       L"install MSVCR120.dll (beside C:\\Vel\\X.dll or in the system folder), or build the library without it"},
      {"missing imports", [](LibraryFile& f) { NeedsMissing(f, {"a.dll", "b.dll", "c.dll"}); },
       Role::kActionLibrary, FileFault::kMissingImport,
       L"needs a.dll, which the loader finds neither beside it, beside the program nor in the system folder: the "
       L"load fails (and 2 more problems with the libraries it needs)",
       L"install a.dll"},
      {"overlapping sections", [](LibraryFile& f) { f.pe.sections_overlap = true; }, Role::kActionLibrary,
       FileFault::kSectionsOverlap, L"has sections that claim the same addresses (a damaged file)", L"complete copy"},
      {"no crvInitAction", [](LibraryFile& f) { f.pe.exports = Exported({"crvDoAction", "crvGetActionState"}); },
       Role::kActionLibrary, FileFault::kLacksEntryPoints, L"does not export crvInitAction (a library needs both",
       L"replace C:\\Vel\\X.dll by an action library that exports crvDoAction and crvInitAction"},
      {"no crvDoAction", [](LibraryFile& f) { f.pe.exports = Exported({"crvInitAction"}); }, Role::kActionLibrary,
       FileFault::kLacksEntryPoints, L"does not export crvDoAction (", L"exports crvDoAction and crvInitAction"},
      {"neither, in other letter cases", [](LibraryFile& f) { f.pe.exports = Exported({"CrvDoAction", "crvinitaction"}); },
       Role::kActionLibrary, FileFault::kLacksEntryPoints, L"does not export crvDoAction and crvInitAction", L""},
      {"decorated names",
       [](LibraryFile& f) { f.pe.exports = Exported({"_crvDoAction@4", "crvInitAction@4", "crvOther"}); },
       Role::kActionLibrary, FileFault::kDecorated,
       L"exports _crvDoAction@4 instead of crvDoAction and crvInitAction@4 instead of crvInitAction: the names are "
       L"decorated",
       L"module-definition file"},
      {"one decorated, one plain", [](LibraryFile& f) { f.pe.exports = Exported({"crvDoAction", "_crvInitAction@4"}); },
       Role::kActionLibrary, FileFault::kDecorated, L"exports _crvInitAction@4 instead of crvInitAction", L""},
      {"no decoration without its number", [](LibraryFile& f) { f.pe.exports = Exported({"crvDoAction@", "crvInitAction@x"}); },
       Role::kActionLibrary, FileFault::kLacksEntryPoints, L"does not export crvDoAction and crvInitAction", L""},
      {"state", [](LibraryFile& f) { f.pe.exports = Exported({"crvDoAction", "crvInitAction", "crvGetActionState"}); },
       Role::kState, FileFault::kNone, L"", L""},
      {"state without crvGetActionState", [](LibraryFile&) {}, Role::kState, FileFault::kLacksEntryPoints,
       L"does not export crvGetActionState (a state needs all three",
       L"exports crvDoAction, crvInitAction and crvGetActionState"},
      {"key push", [](LibraryFile& f) { f.pe.exports = Exported({"crvDoActionEx"}); }, Role::kKeyPush,
       FileFault::kNone, L"", L""},
      {"key push without crvDoActionEx", [](LibraryFile&) {}, Role::kKeyPush, FileFault::kLacksEntryPoints,
       L"does not export crvDoActionEx (KeyPush.dll needs", L"by a library that exports crvDoActionEx"},
      {"key push decorated", [](LibraryFile& f) { f.pe.exports = Exported({"_crvDoActionEx@4"}); }, Role::kKeyPush,
       FileFault::kDecorated, L"exports _crvDoActionEx@4 instead of crvDoActionEx", L""},
      {"the product's library needs no entry point", [](LibraryFile& f) { f.pe.exports.clear(); },
       Role::kProductLibrary, FileFault::kNone, L"", L""},
  };
  for (const Case& c : cases) {
    // Built anew for each row. Unchanged, it exports the two entry points of an action library,
    // and the rows replace or clear that list rather than add to it.
    LibraryFile file = Usable(L"C:\\Vel\\X.dll");
    c.change(file);
    const FileVerdict verdict = JudgeLibraryFile(file, c.role);
    EXPECT_EQ(verdict.fault, c.fault) << c.name << ": " << Narrow(verdict.what);
    // usable() must agree with the fault in each row, so that a caller may ask either one.
    EXPECT_EQ(verdict.usable(), c.fault == FileFault::kNone) << c.name;
    // Here an empty string is a real expectation: the verdict must have no words at all. The text
    // goes through Narrow so that a failure prints readable characters.
    if (c.what[0] == L'\0') {
      EXPECT_EQ(Narrow(verdict.what), "") << c.name;
    } else {
      // A part of the text is enough, so that a row can pin the telling words, such as "(built for
      // ARM64)", without repeating the whole sentence.
      EXPECT_NE(verdict.what.find(c.what), std::wstring::npos) << c.name << ": " << Narrow(verdict.what);
    }
    // Unlike the words above, an empty mend in a row only skips the comparison. The row "one
    // decorated, one plain" leaves it empty, and its verdict must still carry a mend.
    if (c.mend[0] != L'\0') {
      EXPECT_NE(verdict.mend.find(c.mend), std::wstring::npos) << c.name << ": " << Narrow(verdict.mend);
    }
    // Whether there is a mend follows from the fault alone: none for a usable file, none for a
    // missing one, and some text for each other fault. A new kind of fault without a mend would
    // have to be added to this condition.
    EXPECT_EQ(verdict.mend.empty(), c.fault == FileFault::kNone || c.fault == FileFault::kMissing) << c.name;
  }
}

}  // namespace
}  // namespace vel::test
