// check-library's judgement over facts: where the product loads a library
// from where it stands (a press, a state, the initialisation walk,
// KeyPush.dll), by a table; the calling convention an entry point's code
// shows; and what makes a library unusable for its part.
#include "doctor/library_check.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// What one way of loading should answer for a row. The three fields are compared differently:
// reach exactly, name exactly unless it is null, and words as a part of the text.
struct Reached {
  Reach reach;
  const wchar_t* name;  // kLoads: the name looked for; null: not checked
  // An empty string is found at position 0 of any text, so L"" leaves the text unchecked.
  const wchar_t* words; // part of the text
};

// One library path is judged for four ways of loading, which accept different names for the same
// file. For Vel\sub\MyOps.dll a press takes the relative name sub\MyOps.dll, a state needs the
// full path, and the walk and the key push never load it.
TEST(LibraryCheck, WhereTheProductLoadsALibraryFromWhereItStands) {
  const std::wstring vel = L"C:\\Program Files (x86)\\Corvane\\Vel";
  const std::wstring system = L"C:\\windows\\system32";
  struct Case {
    const char* what;
    std::wstring path;
    // Two special values have rows of their own: an empty folder means that none is recorded, and
    // "Vel" is recorded but is no full path. Both give kNotFromHere for press and state, each with
    // its own reason.
    std::wstring folder;
    // When false, the state's answer is kNever even inside the install folder, while a press still
    // loads the library.
    bool exports_state;
    // When true, the rows expect kNever for press, state and walk, and the key push's answer
    // depends on the file's name and folder.
    bool key_push;
    // The order matters: the rows fill these by position, and the loop pairs them with the
    // placements in the same order.
    Reached press, state, walk, key;
  };
  // Shared by the rows where a way has nothing to say about the library. Its null name and empty
  // words leave only the reach, and the empty name that goes with it, to be checked.
  const Reached never = {Reach::kNever, nullptr, L""};
  // Kept in a variable because a row below stores its c_str(). The pointer of a temporary string
  // would dangle before the loop reads it, so this must outlive the table and stay unchanged.
  const std::wstring in_sub = vel + L"\\sub\\MyOps.dll";
  // Several rows guard against a too simple path comparison. Vel2 begins with the text of Vel but
  // is another folder, so a bare prefix test would wrongly accept it. Letter case and / must not
  // matter for the folder, nor letter case for the names RIMOPS.DLL and KEYPUSH.DLL. A file
  // without an extension is asked for as "MyOps.", since the Windows loader would otherwise append
  // .dll to the name.
  const Case cases[] = {
      {"in the install folder", vel + L"\\MyOps.dll", vel, true, false,
       {Reach::kLoads, L"MyOps.dll", L"a record that names \"MyOps.dll\" (szActionDll) loads it"},
       {Reach::kLoads, L"MyOps.dll", L"beside the calling program (the product's programs live in the install folder)"},
       {Reach::kNever, nullptr, L"none of the initialisation table's libraries"},
       {Reach::kNever, nullptr, L"it is not KeyPush.dll"}},
      {"in a subfolder: press takes the relative name, state the full path only", in_sub, vel,
       true, false,
       {Reach::kLoads, L"sub\\MyOps.dll", L", a subfolder, which a press accepts"},
       {Reach::kLoads, in_sub.c_str(),
        L"velGetActionState refuses the name \"sub\\MyOps.dll\" that a press takes"},
       never, never},
      {"the folder written in another case, and with /", L"c:/program files (x86)/corvane/vel/MyOps.dll", vel, true,
       false, {Reach::kLoads, L"MyOps.dll", L""}, {Reach::kLoads, L"MyOps.dll", L""}, never, never},
      {"beside the install folder, in a folder whose name begins the same",
       L"C:\\Program Files (x86)\\Corvane\\Vel2\\MyOps.dll", vel, true, false,
       {Reach::kNotFromHere, nullptr, L"it lies outside the install folder"},
       {Reach::kNotFromHere, nullptr, L"loads a full path only inside it"}, never, never},
      {"in a build folder", L"Z:\\work\\build\\MyOps.dll", vel, true, false,
       {Reach::kNotFromHere, nullptr, L"a press loads a record's library from inside it only"},
       {Reach::kNotFromHere, nullptr, L"outside the install folder"}, never, never},
      {"no install folder recorded", L"Z:\\work\\build\\MyOps.dll", L"", true, false,
       {Reach::kNotFromHere, nullptr, L"no install folder is recorded: a press loads no record's library"},
       {Reach::kNotFromHere, nullptr, L"no install folder is recorded: velGetActionState loads no full path"}, never,
       never},
      {"a relative install folder", L"Z:\\work\\build\\MyOps.dll", L"Vel", true, false,
       {Reach::kNotFromHere, nullptr, L"the install folder \"Vel\" is no full path"},
       {Reach::kNotFromHere, nullptr, L"is no full path"}, never, never},
      {"in the system folder: a state's bare name finds it, a press does not", system + L"\\MyOps.dll", vel, true,
       false, {Reach::kNotFromHere, nullptr, L"outside the install folder"},
       {Reach::kLoads, L"MyOps.dll", L"in the system folder (after the calling program's folder)"}, never, never},
      {"no crvGetActionState", vel + L"\\MyOps.dll", vel, false, false, {Reach::kLoads, L"MyOps.dll", L""},
       {Reach::kNever, nullptr, L"it does not export crvGetActionState"}, never, never},
      {"a file without an extension is named with a trailing dot", vel + L"\\MyOps", vel, true, false,
       {Reach::kLoads, L"MyOps.", L""}, {Reach::kLoads, L"MyOps.", L""}, never, never},
      {"a library of the initialisation table", vel + L"\\RimOps.dll", vel, true, false,
       {Reach::kLoads, L"RimOps.dll", L""}, {Reach::kLoads, L"RimOps.dll", L""},
       {Reach::kLoads, L"RIMOPS.DLL", L"the walk loads it by the bare name RIMOPS.DLL for its 39 rows"}, never},
      {"a table's name in a subfolder", vel + L"\\old\\hidops.dll", vel, false, false,
       {Reach::kLoads, L"old\\hidops.dll", L""}, never,
       {Reach::kNotFromHere, nullptr, L"it has the name of the table's hidops.dll (3 rows"}, never},
      {"KeyPush.dll in the install folder", vel + L"\\KeyPush.dll", vel, false, true, never, never, never,
       {Reach::kLoads, L"KeyPush.dll", L"crvExecActionEx loads it by the bare name KeyPush.dll"}},
      {"KeyPush.dll elsewhere", L"Z:\\work\\KEYPUSH.DLL", vel, false, true, never, never, never,
       {Reach::kNotFromHere, nullptr, L"looks for KeyPush.dll beside the calling program"}},
      {"a key-push library of another name", vel + L"\\MyPush.dll", vel, false, true, never, never, never,
       {Reach::kNotFromHere, nullptr, L"it is not KeyPush.dll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Standing standing;
    standing.path = c.path;
    standing.install_folder = c.folder;
    // The same for all rows. It matters where a state's bare name can be found there although the
    // file lies outside the install folder.
    standing.system_folder = system;
    standing.exports_state = c.exports_state;
    standing.key_push = c.key_push;
    const std::vector<Placement> placements = PlaceLibrary(standing);
    // An assertion that ends the test, because the loop below indexes four placements and would
    // read past the end of a shorter vector.
    ASSERT_EQ(placements.size(), 4u);
    // Pointers to the row's members, in the order of the names in ways. A new way of loading has
    // to be added to both arrays, to the row and to the count.
    const Reached* expected[] = {&c.press, &c.state, &c.walk, &c.key};
    const char* ways[] = {"press", "state", "initWalk", "keyPush"};
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(ways[i]);
      const Placement& p = placements[i];
      EXPECT_STREQ(p.way, ways[i]);
      EXPECT_EQ(p.reach, expected[i]->reach) << Narrow(p.text);
      // The guard is needed for more than skipping: comparing a std::wstring with a null pointer
      // is undefined.
      if (expected[i]->name != nullptr) {
        EXPECT_EQ(p.name, expected[i]->name);
      }
      // A name is given only together with kLoads. Both kNever and kNotFromHere must leave it
      // empty, also in rows that do not check the name.
      if (expected[i]->reach != Reach::kLoads) {
        EXPECT_TRUE(p.name.empty());
      }
      EXPECT_NE(p.text.find(expected[i]->words), std::wstring::npos) << Narrow(p.text);
    }
  }
}

// On 32-bit x86 a WINAPI function removes its own arguments, so an entry point with one 4-byte
// argument ends in ret 4. A plain ret leaves the argument to the caller, as __cdecl does. ret 8 is
// told as 8 / 4 = 2 arguments, but 6 is no multiple of 4, so it is told in bytes.
TEST(LibraryCheck, TheConventionTheEntryPointsCodeShows) {
  struct Case {
    const char* what;
    std::vector<EntryCode> code;
    Convention convention;
    const wchar_t* words;
  };
  // The three kUnknown rows keep missing evidence apart from a mismatch. A scan that claimed
  // nothing also carries 0 bytes, which must not be read as a plain ret, and the code of
  // crvInitAction says nothing about crvDoAction.
  const Case cases[] = {
      {"ret 4", {Returns("crvDoAction", true, 4)}, Convention::kWinapi, L""},
      {"ret", {Returns("crvDoAction", true, 0)}, Convention::kMismatch,
       L"does not use the WINAPI calling convention: its code returns with ret, leaving its argument on the "
       L"caller's stack as a __cdecl function does"},
      {"ret 8", {Returns("crvDoAction", true, 8)}, Convention::kMismatch,
       L"its code returns with ret 8, taking 2 arguments off the stack as a WINAPI function of 2 arguments does"},
      {"ret 6", {Returns("crvDoAction", true, 6)}, Convention::kMismatch, L"ret 6, taking 6 bytes off the stack"},
      {"the scan claimed nothing", {Returns("crvDoAction", false, 0)}, Convention::kUnknown, L""},
      {"another entry point's code", {Returns("crvInitAction", true, 0)}, Convention::kUnknown, L""},
      {"no code read", {}, Convention::kUnknown, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFile file = Usable(L"C:\\Vel\\X.dll");
    file.entry_code = c.code;
    const ConventionVerdict verdict = JudgeConvention(file, "crvDoAction");
    EXPECT_EQ(verdict.convention, c.convention);
    EXPECT_NE(verdict.what.find(c.words), std::wstring::npos) << Narrow(verdict.what);
    // A mend comes with a mismatch and with nothing else: an unknown convention gives the reader
    // nothing to change.
    EXPECT_EQ(verdict.mend.empty(), c.convention != Convention::kMismatch);
    if (c.convention == Convention::kMismatch) {
      // The mend has to quote the declaration that gives the function its right type, not only
      // name the fault.
      EXPECT_NE(verdict.mend.find(L"CRV_DO_ACTION crvDoAction;"), std::wstring::npos) << Narrow(verdict.mend);
    }
  }
}

// A library passes only if the file, its state and its conventions all do. An exported
// crvGetActionState counts even when the role does not ask for it: with a plain ret it makes an
// otherwise good action library unusable.
TEST(LibraryCheck, UsableOnlyWithoutAFaultOfTheFileTheStateOrTheConvention) {
  Standing standing;
  standing.path = L"C:\\Vel\\X.dll";
  standing.install_folder = L"C:\\Vel";
  struct Case {
    const char* what;
    std::vector<std::string> exports;
    // Empty means that no code was read. The conventions are then unknown, which does not make a
    // library unusable, as the first two rows show.
    std::vector<EntryCode> code;
    Role role;
    bool usable;
    // This counts the entry points judged, not the faulty ones: those the role needs, exported or
    // not, and crvGetActionState if exported. So crvDoAction alone still gives 2 for an action
    // library, a state without its export gives 3, and a key-push library gives 1.
    std::size_t conventions;  // entry points judged
  };
  const Case cases[] = {
      {"an action library", {"crvDoAction", "crvInitAction"}, {}, Role::kActionLibrary, true, 2},
      {"with a state", {"crvDoAction", "crvInitAction", "crvGetActionState"}, {}, Role::kActionLibrary, true, 3},
      {"a state asked for, none exported", {"crvDoAction", "crvInitAction"}, {}, Role::kState, false, 3},
      {"no crvInitAction", {"crvDoAction"}, {}, Role::kActionLibrary, false, 2},
      {"crvInitAction __cdecl",
       {"crvDoAction", "crvInitAction"},
       {Returns("crvDoAction", true, 4), Returns("crvInitAction", true, 0)},
       Role::kActionLibrary,
       false,
       2},
      {"crvGetActionState __cdecl, not asked for but exported",
       {"crvDoAction", "crvInitAction", "crvGetActionState"},
       {Returns("crvGetActionState", true, 0)},
       Role::kActionLibrary,
       false,
       3},
      {"crvDoActionEx __cdecl in a key-push library",
       {"crvDoActionEx"},
       {Returns("crvDoActionEx", true, 0)},
       Role::kKeyPush,
       false,
       1},
      {"a key-push library", {"crvDoActionEx"}, {Returns("crvDoActionEx", true, 4)}, Role::kKeyPush, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFile file = Usable(L"C:\\Vel\\X.dll", c.exports);
    file.entry_code = c.code;
    const LibraryCheck check = CheckLibrary(file, c.role, standing);
    EXPECT_EQ(check.usable(), c.usable) << Narrow(check.verdict.what);
    EXPECT_EQ(check.conventions.size(), c.conventions);
    // The placements are worked out even for an unusable library, so its reader still learns where
    // it would be loaded from.
    EXPECT_EQ(check.placements.size(), 4u);
  }
  // Every problem of the libraries it needs is told, each with its chain.
  LibraryFile needs = Usable(L"C:\\Vel\\X.dll");
  // Three problems are split up: the first becomes the verdict, whose text counts the rest (3 - 1
  // = 2), and the other two go to more in the order of the imports.
  NeedsMissing(needs, {"a.dll", "b.dll", "c.dll"});
  const LibraryCheck three = CheckLibrary(needs, Role::kActionLibrary, standing);
  EXPECT_EQ(three.verdict.fault, FileFault::kMissingImport);
  EXPECT_NE(three.verdict.what.find(L"needs a.dll, which the loader finds neither beside it"), std::wstring::npos);
  EXPECT_NE(three.verdict.what.find(L"(and 2 more problems with the libraries it needs)"), std::wstring::npos);
  // Checked with an assertion, since the lines below index both elements.
  ASSERT_EQ(three.more.size(), 2u);
  EXPECT_EQ(three.more[0].what.find(L"needs b.dll, which the loader finds neither beside it"), 0u)
      << Narrow(three.more[0].what);
  EXPECT_EQ(three.more[1].what.find(L"needs c.dll"), 0u) << Narrow(three.more[1].what);
  EXPECT_NE(three.more[1].mend.find(L"install c.dll"), std::wstring::npos);

  // A state forwarded to a library that is not there is a fault of the state.
  LibraryFile file = Usable(L"C:\\Vel\\X.dll", {"crvDoAction", "crvInitAction", "crvGetActionState"});
  ExportLookup lookup;
  lookup.name = "crvGetActionState";
  // The name is in the export table, but a forwarder holds no code, only the name of another
  // library's function. Looking at the export alone would therefore miss the fault.
  lookup.exported = true;
  lookup.forwards = {"Gone.crvGetActionState"};
  // An index into the tree's nodes, not a pointer: node 0 has to be the library that is not there.
  lookup.problem.node = 0;
  // Makes index 0 valid before the lookup that refers to it is added, and replaces any nodes the
  // tree held.
  file.tree.nodes.assign(1, TreeNode{});
  file.tree.nodes[0].name = "Gone.dll";
  file.tree.lookups.push_back(lookup);
  const LibraryCheck forwarded = CheckLibrary(file, Role::kActionLibrary, standing);
  // The action library's own two entry points are in order, so the file's verdict stays usable.
  // The fault shows in state alone, and that is enough to make the whole check fail.
  EXPECT_TRUE(forwarded.verdict.usable());
  EXPECT_EQ(forwarded.state.fault, FileFault::kForwardedAway) << Narrow(forwarded.state.what);
  EXPECT_FALSE(forwarded.usable());
}

}  // namespace
}  // namespace vel::test
