// The doctor's judgements over gathered facts, by tables of cases: which
// facts make a problem, a note or nothing, and the words that tell it.
#include <map>
#include <string>

#include "doctor_rules.h"
#include "vel_test.h"

namespace vel::test {
namespace {

using namespace velctl::doctor;
namespace pe = velctl::pe;

// Whether a finding of that check and verdict holds the words.
bool HasFinding(const Findings& findings, const std::string& check, Verdict verdict, const std::wstring& words) {
  // The check and verdict must be equal, but the words may stand anywhere in the text, and they
  // must all come from one finding. Other findings do not matter here, so tests that need an exact
  // number also use CountProblems.
  for (const Finding& f : findings) {
    if (f.check == check && f.verdict == verdict && f.text.find(words) != std::wstring::npos) return true;
  }
  return false;
}

// A copy of the facts with one change made.
template <typename Facts, typename Change>
Facts With(Facts facts, Change change) {
  // The facts came in by value, so the caller's object is untouched. Returning them lets a table
  // row build its varied facts in place, as the log and menu tables do.
  change(facts);
  return facts;
}

std::string Show(const Findings& findings) {
  std::string out;
  // One line per finding. Besides explaining failures, this text is searched for words that must
  // not occur, so it has to hold the full text of each finding.
  for (const Finding& f : findings)
    out += f.check + " " + Narrow(VerdictWord(f.verdict)) + ": " + Narrow(f.text) + "\n";
  return out;
}

// Describes a file that LibraryFault accepts as an action library: a 32-bit x86 DLL with both
// needed exports. Only the description exists; no file is opened. Tests spoil one part of it or
// pass another export list, and pe.exports_readable is left at its default.
LibraryFile Usable(const std::wstring& path, std::vector<std::string> exports = {"crvDoAction", "crvInitAction"}) {
  LibraryFile file;
  file.path = path;
  file.exists = true;
  file.readable = true;
  file.pe.layout = pe::Layout::kPe32;
  file.pe.machine = pe::kMachineI386;
  file.pe.dll = true;
  file.pe.exports = std::move(exports);
  return file;
}

// Each row starts from a usable library and spoils it, so the fault told must come from that
// change. The role decides which exports are needed: crvDoActionEx alone is enough for a key push
// library, while the pair that suits an action library is not.
TEST(DoctorRules, LibraryFaults) {
  struct Case {
    const char* name;
    void (*change)(LibraryFile&);
    Role role;
    const wchar_t* fault;  // empty: usable
  };
  // Some rows fix which fault wins or how exactly it is worded. A folder also has exists false,
  // yet must be told as a folder and not as missing. A foreign machine in a 32-bit image must be
  // caught although the layout is right. The open bracket after "crvDoAction" keeps that row from
  // matching the message that names both exports.
  const Case cases[] = {
      {"usable", [](LibraryFile&) {}, Role::kActionLibrary, L""},
      {"missing", [](LibraryFile& f) { f.exists = false; }, Role::kActionLibrary, L"is missing"},
      {"a folder", [](LibraryFile& f) { f.exists = false, f.folder = true; }, Role::kActionLibrary, L"is a folder"},
      {"unreadable", [](LibraryFile& f) { f.readable = false; }, Role::kActionLibrary, L"cannot be read"},
      {"no PE image", [](LibraryFile& f) { f.pe.layout = pe::Layout::kNotPe; }, Role::kActionLibrary,
       L"is not a Windows library"},
      {"64-bit", [](LibraryFile& f) { f.pe.layout = pe::Layout::kPe32Plus, f.pe.machine = pe::kMachineAmd64; },
       Role::kActionLibrary, L"another processor than 32-bit x86"},
      {"another machine in a 32-bit image", [](LibraryFile& f) { f.pe.machine = 0x01C4; }, Role::kActionLibrary,
       L"another processor"},
      {"a program", [](LibraryFile& f) { f.pe.dll = false; }, Role::kActionLibrary, L"is a program, not a DLL"},
      {"export table unreadable", [](LibraryFile& f) { f.pe.exports_readable = false; }, Role::kActionLibrary,
       L"export table that cannot be read"},
      {"no crvInitAction",
       [](LibraryFile& f) {
         // A further export does not make up for the missing one.
         f.pe.exports = {"crvDoAction", "crvGetActionState"};
       },
       Role::kActionLibrary, L"does not export crvInitAction (a library needs both"},
      {"no crvDoAction", [](LibraryFile& f) { f.pe.exports = {"crvInitAction"}; }, Role::kActionLibrary,
       L"does not export crvDoAction ("},
      {"neither",
       [](LibraryFile& f) {
         // Export names are compared with their case, so these two near misses count as neither of
         // the needed functions.
         f.pe.exports = {"CrvDoAction", "crvinitaction"};
       },
       Role::kActionLibrary, L"does not export crvDoAction and crvInitAction"},
      {"key push", [](LibraryFile& f) { f.pe.exports = {"crvDoActionEx"}; }, Role::kKeyPush, L""},
      {"key push without crvDoActionEx", [](LibraryFile&) {}, Role::kKeyPush, L"does not export crvDoActionEx"},
  };
  for (const Case& c : cases) {
    LibraryFile file = Usable(L"C:\\Vel\\X.dll");
    c.change(file);
    const std::wstring fault = LibraryFault(file, c.role);
    // An empty expectation needs its own comparison: searching for an empty string succeeds in
    // every text, so the branch below would pass a usable library that was given a fault.
    if (c.fault[0] == L'\0') {
      EXPECT_EQ(Narrow(fault), "") << c.name;
    } else {
      EXPECT_NE(fault.find(c.fault), std::wstring::npos) << c.name << ": " << Narrow(fault);
    }
  }
}

// The accepted texts are those that printing a signed 32-bit number would give, so one id has one
// key. Accepting "08420" as well would let two keys stand for action 8420.
TEST(DoctorRules, ActionKeysAreIdsOnlyAsTheLibraryWritesThem) {
  struct Case {
    const wchar_t* key;
    bool is_id;
    std::uint32_t id;
  };
  // Both ends of the range are covered: -2147483648 and 2147483647 pass, 2147483648 does not. The
  // eleven nines are too large even for an unsigned 32-bit number, so a parser that wraps around
  // would be caught.
  const Case cases[] = {
      {L"8420", true, 8420},
      {L"0", true, 0},
      {L"-1", true, 0xFFFFFFFFu},
      {L"-2147483648", true, 0x80000000u},
      {L"2147483647", true, 0x7FFFFFFFu},
      {L"2147483648", false, 0},
      {L"4294967295", false, 0},
      {L"08420", false, 0},
      {L"+5", false, 0},
      {L"", false, 0},
      {L"-", false, 0},
      {L"-0", false, 0},
      {L"12a", false, 0},
      {L"Default", false, 0},
      {L"99999999999", false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t id = 0xDEADBEEF;
    EXPECT_EQ(ParseActionKey(c.key, id), c.is_id) << Narrow(c.key);
    if (c.is_id) {
      // Compared only for accepted keys; what a refused key leaves in the id is not laid down
      // here.
      EXPECT_EQ(id, c.id) << Narrow(c.key);
    }
  }
}

// Some ids have a fixed library that overrides the record: 8420 loads RimOps.dll although its
// record says Other.dll, while 8423 follows its record. The fixed name also serves where the
// record is empty, as for 1001.
TEST(DoctorRules, APressLoadsTheFixedOrTheRecordsLibraryFromTheInstallFolder) {
  struct Case {
    std::uint32_t id;
    const wchar_t* record;
    const wchar_t* folder;
    const wchar_t* name;
    bool fixed;
    bool refused;
    const wchar_t* path;
  };
  // A record may name a subfolder but must not leave the install folder, so a parent step, a drive
  // path and a rooted path are refused with no path given. The name is still returned for those,
  // so that a message can quote it.
  const Case cases[] = {
      {8600, L"RIMOPS.DLL", L"C:\\Vel", L"RIMOPS.DLL", false, false, L"C:\\Vel\\RIMOPS.DLL"},
      {8420, L"Other.dll", L"C:\\Vel", L"RimOps.dll", true, false, L"C:\\Vel\\RimOps.dll"},
      {8423, L"Other.dll", L"C:\\Vel", L"Other.dll", false, false, L"C:\\Vel\\Other.dll"},
      {1001, L"", L"C:\\Vel", L"HotOps.dll", true, false, L"C:\\Vel\\HotOps.dll"},
      {8596, L"x.dll", L"C:\\Vel", L"RimOps.dll", true, false, L"C:\\Vel\\RimOps.dll"},
      {7, L"sub/My.dll", L"C:\\Vel", L"sub/My.dll", false, false, L"C:\\Vel\\sub\\My.dll"},
      {7, L"..\\My.dll", L"C:\\Vel", L"..\\My.dll", false, true, L""},
      {7, L"C:\\My.dll", L"C:\\Vel", L"C:\\My.dll", false, true, L""},
      {7, L"\\My.dll", L"C:\\Vel", L"\\My.dll", false, true, L""},
      {7, L"My.dll", L"Vel", L"My.dll", false, false, L""},
      {7, L"", L"C:\\Vel", L"", false, false, L""},
  };
  for (const Case& c : cases) {
    const PressLibrary press = PressLibraryFor(c.id, c.record, c.folder);
    const std::string name = std::to_string(c.id) + " " + Narrow(c.record);
    EXPECT_EQ(Narrow(press.name), Narrow(c.name)) << name;
    EXPECT_EQ(press.fixed, c.fixed) << name;
    EXPECT_EQ(press.refused, c.refused) << name;
    EXPECT_EQ(Narrow(press.path), Narrow(c.path)) << name;
  }
  // The name alone is 254 characters and would fit in 260; it is the joined path of 261 that is
  // too long. The length must therefore be judged after the folder is added.
  EXPECT_TRUE(PressLibraryFor(7, std::wstring(250, L'a') + L".dll", L"C:\\Vel").too_long);
}

// Facts of an installation without fault; CheckInstall finds no problem in them. Tests of other
// checks pass them too, so a change here can alter their results. Status 0 is success, and the
// folder is only text that need not exist on the machine running the tests.
InstallFacts GoodInstall() {
  InstallFacts facts;
  facts.folder_status = 0;
  facts.folder = L"C:\\Vel";
  facts.source = L"product key";
  facts.folder_exists = true;
  facts.version_status = 0;
  facts.version = L"1.0.0.1";
  facts.on_screen_program = true;
  return facts;
}

TEST(DoctorRules, InstallFolderAndVersion) {
  struct Case {
    const char* name;
    void (*change)(InstallFacts&);
    const char* check;
    Verdict verdict;
    const wchar_t* words;
  };
  // Where two facts are changed together, the row shows which wording wins. A path that is a file
  // also has folder_exists false, yet must not be told as absent. "\Vel" is refused like "Vel",
  // because its drive depends on the current one.
  const Case cases[] = {
      {"well", [](InstallFacts&) {}, "install-folder", Verdict::kOk, L"Install folder C:\\Vel (from the product key)"},
      {"none", [](InstallFacts& f) { f.folder_status = 2; }, "install-folder", Verdict::kProblem,
       L"No install folder is recorded (velGetTargetDir answered registry status 2)"},
      {"in the 64-bit view", [](InstallFacts& f) { f.folder_status = 2, f.recorded_in_64bit_view = true; },
       "install-folder", Verdict::kProblem, L"in the 64-bit registry view only"},
      {"empty", [](InstallFacts& f) { f.folder.clear(); }, "install-folder", Verdict::kProblem, L"is empty"},
      {"relative", [](InstallFacts& f) { f.folder = L"Vel"; }, "install-folder", Verdict::kProblem,
       L"is not an absolute path"},
      {"current drive's root", [](InstallFacts& f) { f.folder = L"\\Vel"; }, "install-folder", Verdict::kProblem,
       L"is not an absolute path"},
      {"a file", [](InstallFacts& f) { f.folder_exists = false, f.folder_is_file = true; }, "install-folder",
       Verdict::kProblem, L"is a file, not a folder"},
      {"not there", [](InstallFacts& f) { f.folder_exists = false; }, "install-folder", Verdict::kProblem,
       L"is recorded, but it is not there"},
      {"no version", [](InstallFacts& f) { f.version_status = 2; }, "version", Verdict::kProblem,
       L"No version is recorded"},
      {"not installed", [](InstallFacts& f) { f.folder_status = 2, f.version_status = 2; }, "install-folder",
       Verdict::kProblem, L"The product is not installed: neither an install folder nor a version is recorded"},
      {"no on-screen program", [](InstallFacts& f) { f.on_screen_program = false; }, "on-screen-program",
       Verdict::kNote, L"VelOv.exe is not in the install folder"},
  };
  for (const Case& c : cases) {
    InstallFacts facts = GoodInstall();
    c.change(facts);
    const Findings found = CheckInstall(facts);
    EXPECT_TRUE(HasFinding(found, c.check, c.verdict, c.words)) << c.name << "\n" << Show(found);
    // The count is exact, so one cause must give one problem. With both the folder and the version
    // unrecorded there is a single finding that the product is not installed, not one for each
    // value.
    EXPECT_EQ(CountProblems(found), c.verdict == Verdict::kProblem ? 1u : 0u) << c.name << "\n" << Show(found);
  }
}

// Key and id are set to agree, as they would after ParseActionKey. That holds for ids up to
// 2147483647; a larger one would be printed unsigned, a spelling ParseActionKey refuses. An alias
// of 0 means none, and no alias fault is expected for it.
ActionFacts Action(std::uint32_t id, const std::wstring& library, std::uint32_t alias = 0) {
  ActionFacts action;
  action.key = std::to_wstring(id);
  action.is_id = true;
  action.id = id;
  action.library = library;
  action.alias = alias;
  return action;
}

// Faults are grouped by library within one database, then told with the ids concerned. Actions 1,
// 2 and 3 share one sentence for Global, while action 1 of Local gets its own, though the missing
// file is the same.
TEST(DoctorRules, ActionsAreToldByTheirLibrarysFaultOncePerDatabase) {
  std::map<std::wstring, LibraryFile> files = {
      {L"C:\\Vel\\Good.dll", Usable(L"C:\\Vel\\Good.dll")},
      {L"C:\\Vel\\NoInit.dll", Usable(L"C:\\Vel\\NoInit.dll", {"crvDoAction"})},
      {L"C:\\Vel\\RimOps.dll", Usable(L"C:\\Vel\\RimOps.dll")},
  };
  std::vector<std::wstring> asked;
  // Returns a description for any path: one from the map, or else one with only its path filled
  // in, which is judged missing. The path has to be filled in because the findings quote it.
  const FileAt file_at = [&](const std::wstring& path) {
    asked.push_back(path);
    auto it = files.find(path);
    if (it != files.end()) return it->second;
    LibraryFile missing;
    missing.path = path;
    return missing;
  };
  DatabaseFacts global;
  global.present = true;
  // The entries cover a missing file shared by three actions, a library lacking one export, a good
  // library with a dangling alias, a name leading out of the folder, no name at all, and an id
  // whose library is fixed.
  global.actions = {Action(1, L"Gone.dll"),   Action(2, L"Gone.dll"),    Action(3, L"Gone.dll"),
                    Action(4, L"NoInit.dll"), Action(5, L"Good.dll", 9), Action(6, L"..\\Good.dll"),
                    Action(7, L""),           Action(8420, L"")};
  ActionFacts odd;
  odd.key = L"0042";
  global.actions.push_back(odd);
  DatabaseFacts local;
  local.local = true;
  local.present = true;
  // Action 5 is in both databases with different aliases. Alias 9 is found in neither, while 4 is
  // an action of Global only, so aliases must be looked up across both.
  local.actions = {Action(1, L"Gone.dll"), Action(5, L"Good.dll", 4)};

  const Findings found = CheckActions(global, local, GoodInstall(), file_at);
  const std::string shown = Show(found);
  EXPECT_TRUE(
      HasFinding(found, "actions", Verdict::kProblem,
                 L"3 actions (1, 2, 3) of the Global action database load C:\\Vel\\Gone.dll, which is missing."))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem,
                         L"Action 1 of the Local action database loads C:\\Vel\\Gone.dll, which is missing."))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem,
                         L"Action 4 of the Global action database loads "
                         L"C:\\Vel\\NoInit.dll, which does not export "
                         L"crvInitAction"))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem,
                         L"Action 5 of the Global action database has the "
                         L"alias 9, which is in neither database"))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem, L"names the library \"..\\Good.dll\", which would leave"))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem,
                         L"Action 7 of the Global action database names no action library"))
      << shown;
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kNote, L"The key \"0042\"")) << shown;
  // Nine entries were added, but "0042" is no id and is not counted. The six without a usable
  // library are 1, 2, 3, 4, 6 and 7. Action 5 is not among them: its library is good and only its
  // alias is at fault.
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kNote,
                         L"The Global action database holds 8 actions; 6 of them have no usable library (above)"))
      << shown;
  // 8420 is a media button: it names no library of its own and needs none.
  EXPECT_FALSE(shown.find("Action 8420") != std::string::npos) << shown;
  EXPECT_EQ(CountProblems(found), 6u) << shown;
  // The alias of Local action 5 (4) exists in the Global database: no problem there.
  EXPECT_FALSE(shown.find("alias 4") != std::string::npos) << shown;

  // Without a usable install folder nothing is looked at; the databases are still counted.
  asked.clear();
  InstallFacts none = GoodInstall();
  none.folder_status = 2;
  const Findings unchecked = CheckActions(global, local, none, file_at);
  // The same lookup noted paths in the first run, so an empty list shows that the folder's status
  // was judged before any file was asked for.
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(HasFinding(unchecked, "actions", Verdict::kNote,
                         L"The Global action database holds 8 actions; their "
                         L"libraries are not checked"))
      << Show(unchecked);
}

TEST(DoctorRules, EmptyDatabases) {
  const FileAt none = [](const std::wstring& path) {
    LibraryFile file;
    file.path = path;
    return file;
  };
  DatabaseFacts global;
  // Actions seen only in the 64-bit view do not fill the database, but the message must mention
  // them, as they explain where the records went.
  global.actions_in_64bit_view = 86;
  DatabaseFacts local;
  local.local = true;
  const Findings found = CheckActions(global, local, GoodInstall(), none);
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kProblem,
                         L"The Global action database holds no action (HKLM\\Software\\Corvane\\Corvane Vel\\Schemes\\"
                         L"Default): no press of this machine can be carried out. 86 actions are in the 64-bit "
                         L"registry view"))
      << Show(found);
  EXPECT_TRUE(HasFinding(found, "actions", Verdict::kOk, L"The Local action database holds no action yet"))
      << Show(found);
  EXPECT_EQ(CountProblems(found), 1u);
}

// Two lookups are kept apart here: find takes a bare library name, as in a load by name, and
// file_at takes a full path, as for the libraries fixed for certain presses. Each can fail while
// the other succeeds, and each has its own finding.
TEST(DoctorRules, LibrariesLoadedByName) {
  std::map<std::wstring, LibraryFile> found_at;
  for (const wchar_t* name :
       {L"AUXOPS.DLL", L"MENUOPS.DLL", L"HOTOPS.DLL", L"RIMOPS.DLL", L"hidops.dll", L"CRVOPS.DLL"}) {
    found_at[name] = Usable(std::wstring(L"C:\\Vel\\") + name);
  }
  found_at[L"KeyPush.dll"] = Usable(L"C:\\Vel\\KeyPush.dll", {"crvDoActionEx"});
  // Holds found_at by reference, so the later edits to the map change its answers without a new
  // lambda. Names must match the keys exactly, including "hidops.dll" in lower case.
  auto find = [&](const std::wstring& name) {
    auto it = found_at.find(name);
    if (it != found_at.end()) return it->second;
    LibraryFile missing;
    missing.path = L"C:\\windows\\system32\\" + name;
    return missing;
  };
  // Calls any path usable, so in the first run no fault can come from the fixed libraries.
  const FileAt file_at = [](const std::wstring& path) { return Usable(path); };
  const std::wstring looked_in = L"beside the product's programs (C:\\Vel) or in the system folder";

  Findings well = CheckLoadedByName(GoodInstall(), looked_in, find, file_at);
  EXPECT_EQ(CountProblems(well), 0u) << Show(well);
  EXPECT_TRUE(HasFinding(well, "init-table", Verdict::kOk,
                         L"87 rows; their 6 libraries export crvDoAction and "
                         L"crvInitAction and are found in C:\\Vel."))
      << Show(well);

  // Spoils the lookup by name in two ways: one library is not found at all, and the key push
  // library is found but has the wrong export.
  found_at.erase(L"RIMOPS.DLL");
  found_at[L"KeyPush.dll"].pe.exports = {"crvDoAction"};
  const Findings broken = CheckLoadedByName(GoodInstall(), looked_in, find, [](const std::wstring& path) {
    LibraryFile missing;
    missing.path = path;
    // Matches the mixed-case spelling in the fixed path, C:\Vel\RimOps.dll. The missing RIMOPS.DLL
    // of the initialisation table comes from the other lookup.
    return path.find(L"RimOps") != std::wstring::npos ? missing : Usable(path);
  });
  EXPECT_TRUE(HasFinding(broken, "init-table", Verdict::kProblem,
                         L"RIMOPS.DLL, the library of 39 rows of the initialisation table (actions 8617, 8301"))
      << Show(broken);
  EXPECT_TRUE(HasFinding(broken, "init-table", Verdict::kProblem, L"is not found beside the product's programs"))
      << Show(broken);
  EXPECT_TRUE(HasFinding(broken, "key-push", Verdict::kProblem, L"does not export crvDoActionEx")) << Show(broken);
  EXPECT_TRUE(HasFinding(broken, "fixed-libraries", Verdict::kProblem,
                         L"Presses of actions 8420, 8421, 8422, 8424, 8513, 8514, 8550, 8596, 8617 load "
                         L"C:\\Vel\\RimOps.dll, whatever their records say, and it is missing."))
      << Show(broken);
  // One problem for each of the three checks. The two searches for init-table words therefore hit
  // the same finding, and the 39 rows of one library are told together.
  EXPECT_EQ(CountProblems(broken), 3u) << Show(broken);

  InstallFacts none = GoodInstall();
  // The map is still spoilt at this point, so zero problems shows that the whole check stands back
  // when the folder is absent, rather than adding faults that follow from it.
  none.folder_exists = false;
  EXPECT_EQ(CountProblems(CheckLoadedByName(none, looked_in, find, file_at)), 0u) << "told by the install check";
}

// The working registration names an installed service, and its query is left at the default, which
// the first case expects to count as an answer. When a call fails, the finding should also name
// the cause the facts show: an absent service, an absent server file or no server at all.
TEST(DoctorRules, Bridge) {
  BridgeFacts registered;
  registered.class_registered = true;
  registered.local_service = L"crvwmiex";
  registered.local_service_installed = true;
  registered.service_installed = true;
  registered.hot_keys = L"425,";
  struct Case {
    const char* name;
    void (*change)(BridgeFacts&);
    Verdict verdict;
    const wchar_t* words;
  };
  const Case cases[] = {
      {"answering", [](BridgeFacts&) {}, Verdict::kOk,
       L"registered (as the service crvwmiex) and answers: crvGetHotKeys gave \"425,\""},
      {"not registered", [](BridgeFacts& f) { f.class_registered = false; }, Verdict::kProblem,
       L"The firmware bridge is not registered"},
      {"failing",
       [](BridgeFacts& f) { f.query = static_cast<std::int32_t>(0x80080005u), f.query_explained = L"cannot start"; },
       Verdict::kProblem, L"but crvGetHotKeys answered 0x80080005: cannot start."},
      {"service gone",
       [](BridgeFacts& f) { f.local_service_installed = false, f.query = static_cast<std::int32_t>(0x80080005u); },
       Verdict::kProblem, L"The service crvwmiex it names is not installed."},
      {"server file gone",
       [](BridgeFacts& f) {
         // Clearing the service name moves the class to its in-process server. Nothing marks that
         // file as present, so it is told as missing.
         f.local_service.clear(), f.inproc_server = L"C:\\x\\crvbridge.dll",
                                  f.query = static_cast<std::int32_t>(0x8007007Eu);
       },
       Verdict::kProblem, L"Its in-process server C:\\x\\crvbridge.dll is missing."},
      {"no server at all",
       [](BridgeFacts& f) { f.local_service.clear(), f.query = static_cast<std::int32_t>(0x80040154u); },
       Verdict::kProblem, L"The class names no server"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case; changing the shared facts would carry one case's fault into the
    // next.
    BridgeFacts facts = registered;
    c.change(facts);
    const Findings found = CheckBridge(facts);
    EXPECT_TRUE(HasFinding(found, "bridge", c.verdict, c.words)) << c.name << "\n" << Show(found);
  }
}

// Builds log facts with the folder in place, so that the settings and the log file are what vary.
// A status other than 0 means the setting could not be read as it should, and the settings number
// is then of no account.
LogFacts Log(std::int32_t status, std::uint32_t settings, bool file) {
  LogFacts facts;
  facts.settings_status = status;
  // Type 4 is REG_DWORD, and its size is 4 bytes; the row for a text changes the type to 1,
  // REG_SZ.
  facts.settings_type = 4;
  facts.settings_size = 4;
  facts.settings = settings;
  facts.folder = L"C:\\ProgramData\\crvLog";
  facts.folder_exists = true;
  facts.file = L"C:\\ProgramData\\crvLog\\VELSERVICE.log";
  facts.file_exists = file;
  return facts;
}

// Bit 0 switches logging on and bit 1 only prepares the file. A missing file is a fault when
// either bit asks for one, but not when logging is off. An unset value (status 2) is the normal
// off state, while other read failures, such as 5 or 234, are problems.
TEST(DoctorRules, ErrorLog) {
  struct Case {
    const char* name;
    LogFacts facts;
    Verdict verdict;
    const wchar_t* words;
  };
  // The value 49 is what the text "1" gives when its UTF-16 bytes 31 00 00 00 are read as a
  // number. It is odd, so bit 0 is set and logging is on. The value 5 is bits 0 and 2: logging
  // works, and the unused bit earns only a note.
  const Case cases[] = {
      {"not set", Log(2, 0, false), Verdict::kOk,
       L"The error log is off (HKLM\\Software\\crvLog \"Settings\" is not set)"},
      {"off, an old file", Log(0, 0, true), Verdict::kOk, L"an earlier log file is there"},
      {"on", Log(0, 1, true), Verdict::kOk, L"writes an entry for each failed dispatch: C:\\ProgramData\\crvLog"},
      {"on, no file", Log(0, 1, false), Verdict::kProblem, L"but there is no log file"},
      {"prepare only, no file", Log(0, 2, false), Verdict::kProblem, L"prepare the log file only (bit 1)"},
      {"too long", Log(234, 0, false), Verdict::kProblem, L"is longer than 4 bytes"},
      {"denied", Log(5, 0, false), Verdict::kProblem, L"cannot be read (registry status 5)"},
      {"a text", With(Log(0, 49, true), [](LogFacts& f) { f.settings_type = 1; }), Verdict::kProblem,
       L"is REG_SZ, not REG_DWORD: the library takes its 4 bytes as the number 49, which switches logging on."},
      {"other bits", Log(0, 5, true), Verdict::kNote, L"only bits 0 and 1 mean anything"},
      {"folder is a file",
       With(Log(0, 1, false), [](LogFacts& f) { f.folder_exists = false, f.folder_is_file = true; }), Verdict::kProblem,
       L"is a file, not a folder"},
      {"file is a folder", With(Log(0, 1, false), [](LogFacts& f) { f.file_is_folder = true; }), Verdict::kProblem,
       L"VELSERVICE.log is a folder"},
      {"no application-data folder", With(Log(0, 1, false), [](LogFacts& f) { f.folder_known = false; }),
       Verdict::kProblem, L"no common application-data folder"},
  };
  for (const Case& c : cases) {
    const Findings found = CheckLog(c.facts);
    EXPECT_TRUE(HasFinding(found, "error-log", c.verdict, c.words)) << c.name << "\n" << Show(found);
    // A row that expects a problem may raise more than one, so the count is checked only where
    // none is allowed.
    if (c.verdict != Verdict::kProblem) {
      EXPECT_EQ(CountProblems(found), 0u) << c.name << "\n" << Show(found);
    }
  }
}

// Builds a stored list that is well formed: type 3 is REG_BINARY and each ID takes 4 bytes. The
// second argument holds the ids that have a record, in whichever database.
MenuFacts Menu(std::vector<std::uint32_t> ids, std::set<std::uint32_t> recorded) {
  MenuFacts facts;
  facts.list_status = 0;
  facts.list_type = 3;
  // Has to come before the ids are moved away below, or the size would be taken from an emptied
  // vector.
  facts.list_size = static_cast<std::uint32_t>(ids.size() * 4);
  facts.ids = std::move(ids);
  facts.recorded = std::move(recorded);
  facts.brand_status = 0;
  facts.brand = 5;
  return facts;
}

// A stored list is judged by whether its IDs have records. Without one, the brand's default list
// is judged in the same way, since the first read would store it. Missing records are a note for a
// default list that still has some entries, but a problem for IDs the user's own list names.
TEST(DoctorRules, QuickMenu) {
  // These are the 22 entries of brand 5's default list, used here as the ids that have a record.
  // Leaving one out would turn the "none yet" row from fine into a note.
  const std::set<std::uint32_t> general = {305,  8549, 8530, 8531, 8532, 8533, 8534, 8535, 8550, 8536, 8537,
                                           8538, 8541, 8542, 414,  8547, 8529, 621,  8545, 8546, 8543, 8544};
  struct Case {
    const char* name;
    MenuFacts facts;
    Verdict verdict;
    const wchar_t* words;
  };
  // Status 2 is what makes the value absent. With status 0 and no bytes it would be a stored but
  // empty list, which is a different case with another verdict.
  auto absent = [](MenuFacts& f) { f.list_status = 2, f.ids.clear(), f.list_size = 0; };
  // With hot keys "425," the menu also gets 8549, so a list holding only 4242 still shows
  // something and the message names the entry without a record; it counts 1 stored ID, as the
  // added one is not stored. In the odd-size row 6 bytes are one ID and 2 left over. In the last
  // row 305 stands 70 times, and repeats are not merged, so 6 entries do not fit.
  const Case cases[] = {
      {"stored, each with a record", Menu({305, 414}, general), Verdict::kOk,
       L"2 stored IDs, each shown one with a "
       L"record; 2 entries are shown now"},
      {"none yet", With(Menu({}, general), absent), Verdict::kOk,
       L"its first read stores the general list of brand 5 (22 entries), each with a record"},
      {"none yet, some records missing", With(Menu({}, {305}), absent), Verdict::kNote,
       L"have no record and are left "
       L"out"},
      {"none yet, no records", With(Menu({}, {}), absent), Verdict::kProblem, L"but none of them has a record"},
      {"none yet, no brand", With(Menu({}, general), [](MenuFacts& f) { f.list_status = 2, f.brand_status = 2; }),
       Verdict::kProblem, L"no brand number is recorded"},
      {"none yet, a brand without a list",
       With(Menu({}, general), [](MenuFacts& f) { f.list_status = 2, f.brand = 9; }), Verdict::kProblem,
       L"brand 9 has no default list"},
      {"empty", Menu({}, general), Verdict::kNote, L"is empty (0 bytes): its next read replaces it"},
      {"nothing readable", Menu({4242, 0}, general), Verdict::kProblem,
       L"gives no entry: of its 2 stored IDs, 4242 have no record in either database. Its next read replaces it"},
      {"nothing readable but the appended 8549",
       With(Menu({4242}, general), [](MenuFacts& f) { f.hot_keys = L"425,"; }), Verdict::kProblem,
       L"Entries 4242 of the user's quick menu (1 stored ID) have no record"},
      {"some unreadable", Menu({305, 4242, 4243}, general), Verdict::kProblem,
       L"Entries 4242, 4243 of the user's quick menu (3 stored IDs)"},
      // Off mains power on a Hollis board 8543 is not shown, so its missing record is no fault now.
      {"left out by the rules",
       With(Menu({305, 8543}, {305}), [](MenuFacts& f) { f.hollis = true, f.on_mains = false; }), Verdict::kOk,
       L"2 stored IDs, each shown one with a record; 1 entry is shown now"},
      {"a text", With(Menu({305}, general), [](MenuFacts& f) { f.list_type = 1; }), Verdict::kOk,
       L"It is REG_SZ, not REG_BINARY"},
      {"odd size", With(Menu({305}, general), [](MenuFacts& f) { f.list_size = 6; }), Verdict::kNote,
       L"holds 6 bytes, not a multiple of 4: the last 2 are ignored"},
      {"unreadable value", With(Menu({}, general), [](MenuFacts& f) { f.list_status = 5; }), Verdict::kProblem,
       L"cannot be read (registry status 5)"},
      {"more than fits", Menu(std::vector<std::uint32_t>(70, 305), general), Verdict::kNote,
       L"only the first 64 shown entries fit"},
  };
  for (const Case& c : cases) {
    const Findings found = CheckMenu(c.facts);
    EXPECT_TRUE(HasFinding(found, "quick-menu", c.verdict, c.words)) << c.name << "\n" << Show(found);
    // Notes and good rows must be free of problems; a problem row may have further findings, which
    // the search above does not limit.
    if (c.verdict != Verdict::kProblem) {
      EXPECT_EQ(CountProblems(found), 0u) << c.name << "\n" << Show(found);
    }
  }
}

}  // namespace
}  // namespace vel::test
