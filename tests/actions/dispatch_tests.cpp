// Dispatch through the exports: crvExecAction against an install folder of
// fake libraries, velGetActionState, crvExecActionEx without KeyPush.dll.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "action_test.h"

namespace vel::test {
namespace {

constexpr HRESULT kAnswer = 0x2A;  // what the fakes answer unless a case says otherwise
constexpr HRESULT kOwnFailure = static_cast<HRESULT>(0x8007000E);

bool SameFile(const std::string& a, const std::wstring& b) { return _stricmp(a.c_str(), Narrow(b).c_str()) == 0; }

// True when every byte of the record is zero except those of the size field,
// the action ID and the flag word.
bool ClearedBeyondTheButton(const Call& call) {
  // Bytes 0 to 3 hold the size, 16 to 19 the ID and 20 to 23 the flag word; 4 to 15 are checked
  // like the rest. An empty record would pass, so the caller checks the size beforehand.
  for (size_t i = 0; i < call.bytes.size(); ++i) {
    if (i < 4 || (i >= 16 && i < 24)) continue;
    if (call.bytes[i] != 0) return false;
  }
  return true;
}

// An install folder WorkDir()\Vel holding the fakes, records in the Global
// database, and the fakes' answer kAnswer.
class ExecAction : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    install_ = WorkDir() + L"\\Vel";
    ASSERT_TRUE(::CreateDirectoryW(install_.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((install_ + L"\\sub").c_str(), nullptr));
    for (const wchar_t* name : {L"RimOps.dll", L"HotOps.dll", L"Act.dll", L"Seven.dll", L"Nine.dll"}) {
      ASSERT_TRUE(PlaceFake(install_, name));
    }
    ASSERT_TRUE(PlaceFake(install_, L"NoInit.dll", L"fake_action_no_init"));
    ASSERT_TRUE(PlaceFake(install_ + L"\\sub", L"Sub.dll"));
    // Lies above the install folder and really exists, so the presses of 605, 606 and 609 fail
    // because of how the record names it and not because a file is missing.
    ASSERT_TRUE(PlaceFake(WorkDir(), L"Escape.dll"));
    RegisterInstallFolder(install_);

    // The last argument is an alias. 500 leads to 7 and 7 to 9, so a press that followed more than
    // one level would end in Nine.dll instead of Seven.dll.
    StoreAction(500, L"Act.dll", 7);
    StoreAction(7, L"Seven.dll", 9);
    StoreAction(9, L"Nine.dll");
    StoreAction(8423, L"Act.dll");
    // Other.dll is not placed by this fixture. A press of 8421 or 1001 that went by the record
    // would therefore fail instead of reaching RimOps.dll or HotOps.dll.
    StoreAction(8421, L"Other.dll");
    StoreAction(1001, L"Other.dll");
    StoreAction(1000, L"Act.dll", 7);
    StoreAction(8596, L"Act.dll");
    StoreAction(600, L"");
    StoreAction(601, L"Missing.dll");
    StoreAction(602, L"NoInit.dll");
    StoreAction(603, L"sub\\Sub.dll");
    StoreAction(604, L"sub/Sub.dll");
    StoreAction(605, L"..\\Escape.dll");
    StoreAction(606, WorkDir() + L"\\Escape.dll");
    StoreAction(607, L"Act.dll", 8);
    StoreAction(608, L"C:Escape.dll");
    StoreAction(609, L"\\\\?\\" + WorkDir() + L"\\Escape.dll");
    Answer(kAnswer);
  }

  // Calls the export in the test's own process, which is why GetModuleHandleW and CountOwnHandles
  // can see what a press leaves behind.
  static HRESULT Exec(DWORD id, DWORD flags) { return crvExecAction(PadButtonData{id, flags}); }

  std::wstring install_;
};

struct ExecCase {
  const char* what;
  DWORD id;
  DWORD flags;
  HRESULT result;
  const wchar_t* library;  // relative to the install folder; null: no library is called
  // Action ID and flag word as the library receives them, at offsets 16 and 20; after an alias
  // they are no longer those of the press.
  DWORD ordinal;           // of the record handed to the library
  DWORD shift;
  const wchar_t* dll_field;
  const wchar_t* name_field;
  bool cleared;            // a cleared record: only size, ID and flag word
};

TEST_F(ExecAction, ThePressDecidesRecordAndLibrary) {
  // The low word of the flags is the press code: 1 and 3 keep the action's own record, 0 and 2 go
  // to the alias if there is one and hand over flag word 22. So 0x00070001 acts as 1, while 500
  // with 2 arrives as 7 with 22. Without an alias the flags pass unchanged, as 603 with 0 shows. A
  // fixed library goes by the ID pressed, not by the alias: 1000 reads record 7 but runs
  // HotOps.dll, and the record's DLL field is set to match.
  const ExecCase cases[] = {
      // The media-button path: RimOps.dll with a cleared record, no database read.
      {"media 8420", 8420, 0x00050002, kAnswer, L"RimOps.dll", 8420, 0x00050002, L"", L"", true},
      {"media 8421 with a record naming another library", 8421, 2, kAnswer, L"RimOps.dll", 8421, 2, L"", L"", true},
      {"media 8422", 8422, 1, kAnswer, L"RimOps.dll", 8422, 1, L"", L"", true},
      {"media 8424", 8424, 0, kAnswer, L"RimOps.dll", 8424, 0, L"", L"", true},
      {"media 8513", 8513, 0xFFFFFFFF, kAnswer, L"RimOps.dll", 8513, 0xFFFFFFFF, L"", L"", true},
      {"media 8514", 8514, 3, kAnswer, L"RimOps.dll", 8514, 3, L"", L"", true},
      {"8423 is read from the database", 8423, 0, kAnswer, L"Act.dll", 8423, 0, L"Act.dll", L"Action 8423", false},
      // Press codes and the alias.
      {"press code 1 keeps the own record", 500, 1, kAnswer, L"Act.dll", 500, 1, L"Act.dll", L"Action 500", false},
      {"press code 3 keeps the own record", 500, 3, kAnswer, L"Act.dll", 500, 3, L"Act.dll", L"Action 500", false},
      {"code 1 with high bits", 500, 0x00070001, kAnswer, L"Act.dll", 500, 0x00070001, L"Act.dll", L"Action 500",
       false},
      {"press code 2 follows the alias, flag word 22", 500, 2, kAnswer, L"Seven.dll", 7, 22, L"Seven.dll", L"Action 7",
       false},
      {"press code 0 follows the alias", 500, 0, kAnswer, L"Seven.dll", 7, 22, L"Seven.dll", L"Action 7", false},
      {"one level only", 7, 0x00010002, kAnswer, L"Nine.dll", 9, 22, L"Nine.dll", L"Action 9", false},
      // Fixed libraries.
      {"1001 runs HotOps.dll whatever its record names", 1001, 0, kAnswer, L"HotOps.dll", 1001, 0, L"HotOps.dll",
       L"Action 1001", false},
      {"1002 without a record runs HotOps.dll", 1002, 4, kAnswer, L"HotOps.dll", 1002, 4, L"HotOps.dll", L"", false},
      {"1000 reads its alias's record and runs HotOps.dll", 1000, 2, kAnswer, L"HotOps.dll", 7, 22, L"HotOps.dll",
       L"Action 7", false},
      {"8596 runs RimOps.dll", 8596, 0, kAnswer, L"RimOps.dll", 8596, 0, L"RimOps.dll", L"Action 8596", false},
      {"8617 without a record runs RimOps.dll", 8617, 6, kAnswer, L"RimOps.dll", 8617, 6, L"RimOps.dll", L"", false},
      {"8550 without a record", 8550, 1, kAnswer, L"RimOps.dll", 8550, 1, L"RimOps.dll", L"", false},
      // Names inside the install folder.
      {"a subfolder", 603, 0, kAnswer, L"sub\\Sub.dll", 603, 0, L"sub\\Sub.dll", L"Action 603", false},
      {"a subfolder written with /", 604, 0, kAnswer, L"sub\\Sub.dll", 604, 0, L"sub/Sub.dll", L"Action 604", false},
      // No library called.
      {"a record without a library", 600, 0, kFail, nullptr, 0, 0, nullptr, nullptr, false},
      {"a library that is missing", 601, 0, kFail, nullptr, 0, 0, nullptr, nullptr, false},
      {"a library without crvInitAction", 602, 0, kFail, nullptr, 0, 0, nullptr, nullptr, false},
      {"a name climbing out of the install folder", 605, 0, kFail, nullptr, 0, 0, nullptr, nullptr, false},
      {"a full path in the record", 606, 0, kFail, nullptr, 0, 0, nullptr, nullptr, false},
      {"a drive-relative name", 608, 0, kFail, nullptr, 0, 0, nullptr, nullptr, false},
      {"a device path", 609, 0, kFail, nullptr, 0, 0, nullptr, nullptr, false},
      {"an alias without a record", 607, 0, kMissing, nullptr, 0, 0, nullptr, nullptr, false},
      {"an action in neither database", 999, 0, kMissing, nullptr, 0, 0, nullptr, nullptr, false},
  };
  for (const ExecCase& c : cases) {
    ClearJournal();
    EXPECT_EQ(Exec(c.id, c.flags), c.result) << c.what;
    const auto calls = EntryCalls(Journal());
    if (c.library == nullptr) {
      EXPECT_TRUE(calls.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << c.what;
    const Call& call = calls[0];
    EXPECT_EQ(call.event, "crvDoAction") << c.what;
    EXPECT_TRUE(SameFile(call.module, install_ + L"\\" + c.library)) << c.what << ": " << call.module;
    ASSERT_EQ(call.bytes.size(), 2640u) << c.what;
    EXPECT_EQ(call.Number(0), 2640u) << c.what;
    EXPECT_EQ(call.bytes.substr(4, 12), std::string(12, '\0')) << c.what;
    EXPECT_EQ(call.Number(16), c.ordinal) << c.what;
    EXPECT_EQ(call.Number(20), c.shift) << c.what;
    if (c.cleared) {
      EXPECT_TRUE(ClearedBeyondTheButton(call)) << c.what;
    } else {
      // The record keeps the name as it was stored: 604 still reads sub/Sub.dll here, although the
      // path loaded has a backslash.
      EXPECT_EQ(call.Text(2120), c.dll_field) << c.what;
      EXPECT_EQ(call.Text(560), c.name_field) << c.what;
    }
    // Takes sub\Sub.dll down to Sub.dll, since GetModuleHandleW finds a loaded module by its file
    // name. Null means that the module is no longer in the process.
    const std::wstring file = std::wstring(c.library).substr(std::wstring(c.library).find_last_of(L'\\') + 1);
    EXPECT_EQ(::GetModuleHandleW(file.c_str()), nullptr) << c.what << ": the library is released";
  }
  // The media-button path reads nothing, so it copies nothing into the Local database.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, ActionKey(8421)));
  // A record found in the Global database is copied into the current user's when it is read; 8423
  // was read and 8421 was not.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, ActionKey(8423)));
}

// One action for each path: 8423 through the database, 8421 as a media button, 1002 with a fixed
// library and no record. S_FALSE must not be flattened to S_OK, and the failed read of 1002 must
// not replace the library's answer.
TEST_F(ExecAction, TheLibrarysOwnResultComesBackUnchanged) {
  Answer(8423, kOwnFailure);
  Answer(8421, S_FALSE);
  Answer(1002, kOwnFailure);
  EXPECT_EQ(Exec(8423, 0), kOwnFailure);
  EXPECT_EQ(Exec(8421, 0), S_FALSE);
  EXPECT_EQ(Exec(1002, 0), kOwnFailure);
}

TEST_F(ExecAction, AnUnusableFixedOrMediaLibraryAnswersByTheRead) {
  ASSERT_TRUE(::DeleteFileW((install_ + L"\\HotOps.dll").c_str()));
  ASSERT_TRUE(::DeleteFileW((install_ + L"\\RimOps.dll").c_str()));
  EXPECT_EQ(Exec(1002, 0), kMissing) << "no record: the read's status";
  EXPECT_EQ(Exec(1001, 0), kFail) << "a record was read: E_FAIL";
  EXPECT_EQ(Exec(8421, 0), kFail) << "the media-button path";
  EXPECT_TRUE(EntryCalls(Journal()).empty());
}

TEST_F(ExecAction, WithoutAUsableInstallFolderNothingIsLoaded) {
  // Libraries wherever a careless path could find them: the current
  // directory, a relative "Vel" under it, and the current drive's root.
  ASSERT_TRUE(PlaceFake(WorkDir(), L"RimOps.dll"));
  ASSERT_TRUE(PlaceFake(WorkDir(), L"Act.dll"));
  const ScopedCurrentDirectory cwd(WorkDir());
  ASSERT_TRUE(cwd.ok());
  const std::wstring root = WorkDir().substr(0, 3);  // "C:\"
  // An empty folder followed by \RimOps.dll names a file in the root of the current drive, hence
  // the copies there. EXPECT and not ASSERT, so that the remaining checks still run if the root
  // cannot be written.
  const bool root_planted = PlaceFake(root, L"RimOps.dll") && PlaceFake(root, L"Act.dll");
  EXPECT_TRUE(root_planted) << "could not plant in " << Narrow(root);

  struct Case {
    const char* what;
    std::optional<std::wstring> folder;
  };
  // Relative to the current directory, Vel is the real install folder with all its DLLs; so is the
  // rooted form, where substr(3) has dropped the drive. These folders must be refused for their
  // form, as the libraries are there to be found.
  const Case cases[] = {
      {"none recorded", std::nullopt},
      {"empty", L""},
      {"relative", L"Vel"},
      {"rooted on the current drive only", L"\\" + WorkDir().substr(3) + L"\\Vel"},
  };
  for (const Case& c : cases) {
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProduct.c_str(), L"InstalledLocation");
    if (c.folder) RegisterInstallFolder(*c.folder);
    ClearJournal();
    EXPECT_EQ(Exec(8421, 0), kFail) << c.what << ": media-button path";
    EXPECT_EQ(Exec(8423, 0), kFail) << c.what << ": a record naming a library";
    EXPECT_EQ(Exec(8617, 0), kMissing) << c.what << ": a fixed library without a record";
    EXPECT_TRUE(Journal().empty()) << c.what << ": something was loaded";
  }
  ::DeleteFileW((root + L"RimOps.dll").c_str());
  ::DeleteFileW((root + L"Act.dll").c_str());
}

TEST_F(ExecAction, EveryLibraryIsReleasedAndNoHandleStays) {
  // One press per way through dispatch: media button, database record, alias, fixed library, DLL
  // refused for a missing entry point, DLL missing, no record. A handle lost on any of these ways
  // shows in the count.
  const DWORD presses[][2] = {{8421, 0}, {8423, 0}, {500, 2}, {1002, 0}, {602, 0}, {601, 0}, {999, 0}};
  for (const auto& p : presses) Exec(p[0], p[1]);  // the first round may open what the process keeps anyway
  const size_t handles = CountOwnHandles();
  ClearJournal();
  for (int round = 0; round < 3; ++round) {
    for (const auto& p : presses) Exec(p[0], p[1]);
  }
  EXPECT_EQ(CountOwnHandles(), handles);
  for (const wchar_t* name : {L"RimOps.dll", L"HotOps.dll", L"Act.dll", L"Seven.dll", L"NoInit.dll"}) {
    EXPECT_EQ(::GetModuleHandleW(name), nullptr) << Narrow(name);
  }
  // Each press loads its library afresh and releases it before returning.
  int depth = 0;
  // depth counts the fakes loaded at this point of the journal. It is raised before the check, so
  // a second attach without a detach between gives 2 and fails. An entry point may run only while
  // exactly one is loaded, and at the end all must be gone.
  for (const Call& c : Journal()) {
    if (c.event == "attach") ++depth;
    if (c.event == "detach") --depth;
    EXPECT_LE(depth, 1) << "a library was still loaded when the next one came";
    if (c.event != "attach" && c.event != "detach") {
      EXPECT_EQ(depth, 1) << c.event;
    }
  }
  EXPECT_EQ(depth, 0);
}

// ---- Presses from inside action libraries ------------------------------------------

constexpr HRESULT kNestedTooDeep = static_cast<HRESULT>(0x800703E9);  // HRESULT_FROM_WIN32(ERROR_STACK_OVERFLOW)

TEST_F(ExecAction, PressesNestThroughLibrariesAtMostSixteenDeep) {
  // A chain of actions, each of whose crvDoAction presses the next; the last presses none.
  struct Case {
    // The number of actions in the chain, from 720 up; calls is how many of them reach their
    // library.
    DWORD length;
    HRESULT result;
    size_t calls;
  };
  // With 17 actions, the press of 736 is the 17th level and is refused, so 16 libraries run, for
  // 720 to 735, and the refusal comes back through each of them as the result of the first press.
  // Sixteen is the longest chain that ends normally.
  const Case cases[] = {{2, kAnswer, 2}, {16, kAnswer, 16}, {17, kNestedTooDeep, 16}, {40, kNestedTooDeep, 16}};
  for (const Case& c : cases) {
    // The variables have to last until the press is over, longer than one turn of the loop that
    // sets them, hence the pointers kept here and released at the end of the case.
    std::vector<std::unique_ptr<ScopedEnv>> chain;
    for (DWORD i = 0; i < c.length; ++i) {
      // Neighbouring levels use different DLLs: 720 Act.dll, 721 Seven.dll, 722 Act.dll again,
      // which level 1 still holds at that moment.
      StoreAction(720 + i, i % 2 ? L"Seven.dll" : L"Act.dll");
      if (i + 1 < c.length) {
        chain.push_back(std::make_unique<ScopedEnv>((L"VEL_FAKE_PRESS_" + std::to_wstring(720 + i)).c_str(),
                                                    std::to_wstring(720 + i + 1)));
      }
    }
    ClearJournal();
    EXPECT_EQ(Exec(720, 0), c.result) << c.length << " presses";
    const auto calls = EntryCalls(Journal());
    ASSERT_EQ(calls.size(), c.calls) << c.length << " presses";
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].Number(16), 720 + i) << "level " << i + 1;
    EXPECT_EQ(::GetModuleHandleW(L"Act.dll"), nullptr) << "every level released its library";
    while (!chain.empty()) chain.pop_back();
  }
}

TEST_F(ExecAction, ACircleOfPressesEndsWithAnAnswerAndTheCountUnwinds) {
  StoreAction(710, L"Act.dll");
  StoreAction(711, L"Seven.dll");
  const ScopedEnv there(L"VEL_FAKE_PRESS_710", L"711");
  const ScopedEnv back(L"VEL_FAKE_PRESS_711", L"710");
  // Counting up to sixteen must be undone on the way back, also after a refusal. If one level
  // stayed counted, the next round would reach only 15 libraries.
  for (int round = 0; round < 3; ++round) {
    ClearJournal();
    EXPECT_EQ(Exec(710, 0), kNestedTooDeep) << "round " << round;
    EXPECT_EQ(EntryCalls(Journal()).size(), 16u) << "round " << round << ": the count starts afresh each time";
    EXPECT_EQ(Exec(500, 1), kAnswer) << "round " << round << ": a press after the circle";
  }
}

TEST(ActionExports, AreExportedByTheirOrdinals) {
  HMODULE dll = ::GetModuleHandleW(L"VELSERVICE.dll");
  ASSERT_NE(dll, nullptr);
  const std::pair<unsigned, const char*> exports[] = {
      {6, "crvExecAction"}, {19, "velInitActions"}, {27, "velGetActionState"}, {33, "crvExecActionEx"}};
  for (const auto& [ordinal, name] : exports) {
    FARPROC by_name = ::GetProcAddress(dll, name);
    EXPECT_NE(by_name, nullptr) << name;
    // MAKEINTRESOURCEA puts the ordinal in place of the name pointer; both lookups must arrive at
    // the same address.
    EXPECT_EQ(::GetProcAddress(dll, MAKEINTRESOURCEA(ordinal)), by_name) << name;
  }
}

// ---- crvExecActionEx without KeyPush.dll beside the program ------------------

class ExecActionEx : public ActionTest {};

TEST_F(ExecActionEx, KeyPushInTheCurrentDirectoryOrInstallFolderIsNotUsed) {
  // The test program's folder holds no KeyPush.dll.
  ASSERT_FALSE(FileExists(ExeDir() + L"\\KeyPush.dll"));
  // Runs in the test program itself, so the program's folder is that of the test executable. This
  // first call gives the answer before any KeyPush.dll is placed.
  EXPECT_EQ(crvExecActionEx(7, reinterpret_cast<HANDLE>(0x1234), 5), kFail);

  // One folder serves as current directory and install folder at once, so a load from either would
  // leave an attach in the journal.
  ASSERT_TRUE(PlaceFake(WorkDir(), L"KeyPush.dll", L"fake_keypush"));
  RegisterInstallFolder(WorkDir());
  {
    const ScopedCurrentDirectory cwd(WorkDir());
    ASSERT_TRUE(cwd.ok());
    EXPECT_EQ(crvExecActionEx(7, reinterpret_cast<HANDLE>(0x1234), 5), kFail);
  }
  EXPECT_TRUE(Journal().empty()) << "KeyPush.dll was loaded from the current directory";
}

// ---- velGetActionState ---------------------------------------------------------

// An install folder with a long name (so that it has a short form too),
// holding the fakes; a full path in a record is loaded only from in there.
class ActionState : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    install_ = WorkDir() + L"\\Vel Program Files";
    ASSERT_TRUE(::CreateDirectoryW(install_.c_str(), nullptr));
    ASSERT_TRUE(PlaceFake(install_, L"State.dll"));
    ASSERT_TRUE(PlaceFake(install_, L"NoState.dll", L"fake_action_no_state"));
    ASSERT_TRUE(PlaceFake(install_, L"NoInit.dll", L"fake_action_no_init"));
    RegisterInstallFolder(install_);
    Answer(kAnswer);
  }
  std::wstring In(const wchar_t* name) const { return install_ + L"\\" + name; }
  // The system's short (8.3) form of a path that is there.
  static std::wstring ShortForm(const std::wstring& path) {
    wchar_t text[MAX_PATH] = L"";
    const DWORD n = ::GetShortPathNameW(path.c_str(), text, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(text) : std::wstring();
  }
  std::wstring install_;
};

TEST_F(ActionState, TheLibraryWritesIntoTheCallersOwnRecord) {
  StoreAction(8600, In(L"State.dll"));
  PadButtonData data = {8600, 0xDEADBEEF};
  EXPECT_EQ(velGetActionState(&data), kAnswer);
  EXPECT_EQ(data.ulButtonOrdinal, 8600u);
  EXPECT_EQ(data.ulShiftFlags, 0x57A7Eu) << "what the library wrote";
  const auto calls = EntryCalls(Journal());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].event, "crvGetActionState");
  EXPECT_TRUE(SameFile(calls[0].module, In(L"State.dll"))) << calls[0].module;
  // The fake notes the address it was given as hexadecimal text; equal to &data, it proves that no
  // copy was passed.
  EXPECT_EQ(std::stoul(calls[0].argument, nullptr, 16), reinterpret_cast<uintptr_t>(&data))
      << "the caller's pointer, not a copy";
  // In this record the flag word lies at offset 4. The fake notes the bytes before it writes, so
  // the marker is seen here and 0x57A7E in data.
  EXPECT_EQ(calls[0].Number(4), 0xDEADBEEFu) << "the caller's flag word as it stood";
  EXPECT_EQ(::GetModuleHandleW(L"State.dll"), nullptr);

  Answer(8600, kOwnFailure);
  EXPECT_EQ(velGetActionState(&data), kOwnFailure);
}

TEST_F(ActionState, AnswersWhenNoStateCanBeAsked) {
  StoreAction(1, L"");
  StoreAction(2, In(L"NoState.dll"));
  StoreAction(3, In(L"NoInit.dll"));
  StoreAction(4, In(L"Missing.dll"));
  StoreAction(5, L"State.dll");  // bare: the program's folder and the system folders, not this folder
  // A press of 1001 would run HotOps.dll. A state request goes by the record alone: NoState.dll
  // cannot answer and gives kFail, whereas following the alias 7 would reach State.dll and give
  // kAnswer.
  StoreAction(1001, In(L"NoState.dll"), 7);  // neither fixed library nor alias applies
  StoreAction(7, In(L"State.dll"));
  struct Case {
    DWORD id;
    HRESULT result;
  };
  const Case cases[] = {{1, kFail}, {2, kFail}, {3, kFail}, {4, kFail}, {5, kFail}, {1001, kFail}, {999, kMissing}};
  for (const Case& c : cases) {
    PadButtonData data = {c.id, 0xDEADBEEF};
    EXPECT_EQ(velGetActionState(&data), c.result) << c.id;
    EXPECT_EQ(data.ulButtonOrdinal, c.id) << c.id;
    EXPECT_EQ(data.ulShiftFlags, 0xDEADBEEFu) << c.id << ": nothing was written";
  }
  EXPECT_TRUE(EntryCalls(Journal()).empty());
  EXPECT_EQ(velGetActionState(nullptr), E_INVALIDARG);
}

TEST_F(ActionState, NamesThatAreNeitherBareNorFullPathsAreRefused) {
  ASSERT_TRUE(::CreateDirectoryW(In(L"sub").c_str(), nullptr));
  ASSERT_TRUE(PlaceFake(In(L"sub"), L"State.dll"));
  StoreAction(1, L"sub\\State.dll");
  StoreAction(2, L"..\\State.dll");
  StoreAction(3, L".\\State.dll");
  StoreAction(4, L"State.dll");
  // From the current directory, the install folder, "sub\State.dll" and
  // ".\State.dll" name real files; from its subfolder, "..\State.dll" does.
  for (const wchar_t* sub : {L"", L"sub"}) {
    const ScopedCurrentDirectory cwd(install_ + (sub[0] ? L"\\" : L"") + sub);
    ASSERT_TRUE(cwd.ok());
    // Names 1 to 3 each hit a real DLL from at least one of the two directories and are refused
    // for their form; 4 is a bare name, which may be searched for but not in the current
    // directory.
    for (DWORD id : {1u, 2u, 3u, 4u}) {
      PadButtonData data = {id, 0};
      EXPECT_EQ(velGetActionState(&data), kFail) << id << " from " << Narrow(sub);
    }
  }
  EXPECT_TRUE(Journal().empty()) << "a library was loaded relative to the current directory";
}

// A record may name its library by any full form of a path inside the
// install folder; what is loaded is that path, normalised, in its long form.
TEST_F(ActionState, AFullPathInsideTheInstallFolderLoadsInAnyOfItsForms) {
  ASSERT_TRUE(::CreateDirectoryW(In(L"sub").c_str(), nullptr));
  const std::wstring short_install = ShortForm(install_);
  ASSERT_FALSE(short_install.empty());
  // Short names depend on the volume; where it gives none, the test stops here rather than try the
  // long form twice.
  ASSERT_NE(short_install, install_) << "the folder's name has a short form of its own";
  std::wstring slashed = In(L"State.dll");
  std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
  std::wstring upper = In(L"State.dll");
  for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
  const std::wstring forms[] = {
      In(L"State.dll"),
      slashed,
      upper,
      L"\\\\?\\" + In(L"State.dll"),
      L"\\\\.\\" + In(L"State.dll"),
      L"\\??\\" + In(L"State.dll"),
      In(L"sub\\..\\.\\State.dll"),
      short_install + L"\\State.dll",
  };
  for (const std::wstring& form : forms) {
    ClearJournal();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, ActionKey(8600).c_str());
    // Reading copied the record into the current user's database; that copy is deleted before each
    // store, or the next request could still be answered from the form before.
    StoreAction(8600, form);
    PadButtonData data = {8600, 0};
    EXPECT_EQ(velGetActionState(&data), kAnswer) << Narrow(form);
    const auto calls = EntryCalls(Journal());
    ASSERT_EQ(calls.size(), 1u) << Narrow(form);
    EXPECT_TRUE(SameFile(calls[0].module, In(L"State.dll"))) << Narrow(form) << " loaded " << calls[0].module;
  }
}

TEST_F(ActionState, AFullPathOutsideTheInstallFolderIsNeverLoaded) {
  // Libraries beside the install folder, in a sibling whose name begins
  // with the folder's, and in a folder with a short form of its own.
  const std::wstring sibling = install_ + L"2";
  const std::wstring long_outside = WorkDir() + L"\\Outside Program Files";
  for (const std::wstring& folder : {sibling, long_outside}) ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(PlaceFake(WorkDir(), L"State.dll"));
  ASSERT_TRUE(PlaceFake(sibling, L"State.dll"));
  ASSERT_TRUE(PlaceFake(long_outside, L"State.dll"));
  const std::wstring beside = WorkDir() + L"\\State.dll";
  std::wstring slashed = beside;
  std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
  const std::wstring short_outside = ShortForm(long_outside);
  ASSERT_FALSE(short_outside.empty());
  struct Case {
    const char* what;
    std::wstring name;
  };
  // Both climbing forms end at the DLL beside the install folder: /sub/../../State.dll goes down
  // one level and up two. Checking the text before it is normalised would find the install folder
  // at its start and accept it.
  const Case cases[] = {
      {"the folder above", beside},
      {"with forward slashes", slashed},
      {"a sibling whose name begins with the folder's", sibling + L"\\State.dll"},
      {"climbing out", In(L"..\\State.dll")},
      {"climbing out with forward slashes", install_ + L"/sub/../../State.dll"},
      {"\\\\?\\", L"\\\\?\\" + beside},
      {"\\\\.\\", L"\\\\.\\" + beside},
      {"\\??\\", L"\\??\\" + beside},
      {"a short form", short_outside + L"\\State.dll"},
  };
  for (const Case& c : cases) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, ActionKey(8600).c_str());
    StoreAction(8600, c.name);
    PadButtonData data = {8600, 0xDEADBEEF};
    EXPECT_EQ(velGetActionState(&data), kFail) << c.what << ": " << Narrow(c.name);
    EXPECT_EQ(data.ulShiftFlags, 0xDEADBEEFu) << c.what;
  }
  EXPECT_TRUE(Journal().empty()) << "a library outside the install folder was loaded";
  // Without an install folder no full path is loaded at all.
  ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProduct.c_str(), L"InstalledLocation");
  ::RegDeleteTreeW(HKEY_CURRENT_USER, ActionKey(8600).c_str());
  // This path is loaded in the test before, when an install folder is registered; without one
  // there is nothing it could lie inside, so it is refused.
  StoreAction(8600, In(L"State.dll"));
  PadButtonData data = {8600, 0};
  EXPECT_EQ(velGetActionState(&data), kFail);
  EXPECT_TRUE(Journal().empty());
}

} // namespace
} // namespace vel::test

namespace vel::test {
namespace {

// ---- The sample action libraries -------------------------------------------------

std::wstring SampleJournal() {
  wchar_t local[MAX_PATH] = L"";
  ::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local);
  return std::wstring(local) + L"\\Corvane\\Vel Samples\\actions.log";
}

class SampleLibraries : public ActionTest {};

TEST_F(SampleLibraries, SampleOpsJournalsEachPressAndCountsItAsItsState) {
  ::DeleteFileW(SampleJournal().c_str());
  // This is a real sample library from beside the test program, not a fake, so its journal is a
  // file of its own and Journal() plays no part.
  ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\samples\\SampleOps.dll").c_str(), (WorkDir() + L"\\SampleOps.dll").c_str(),
                          FALSE));
  RegisterInstallFolder(WorkDir());
  StoreAction(8600, L"SampleOps.dll");
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, ActionKey(8600), L"Assignment", L"Fn+F7"), ERROR_SUCCESS);
  // The first press also copies the record into the current user's database. That copy is what
  // later reads use, so the full path is written there and not into the machine's record.
  EXPECT_EQ(crvExecAction(PadButtonData{8600, 2}), S_OK);
  EXPECT_EQ(crvExecAction(PadButtonData{8600, 1}), S_OK);
  // velGetActionState loads by bare name from the program's folder: give it the full path.
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, ActionKey(8600), L"szActionDll", WorkDir() + L"\\SampleOps.dll"), 0);
  PadButtonData data = {8600, 0xDEADBEEF};
  EXPECT_EQ(velGetActionState(&data), S_OK);
  EXPECT_EQ(data.ulShiftFlags, 2u) << "carried out twice";

  const std::string journal = ReadFileBytes(SampleJournal()).value_or("");
  EXPECT_TRUE(Has(journal, "SampleOps  action 8600 \"Action 8600\" (assigned to \"Fn+F7\"), flag word 0x00000002, count 1\r\n"))
      << journal;
  EXPECT_TRUE(Has(journal, "flag word 0x00000001, count 2\r\n")) << journal;
  EXPECT_TRUE(Has(journal, "SampleOps  action 8600 asked for its state: carried out 2 times\r\n")) << journal;
  ::DeleteFileW(SampleJournal().c_str());
}

} // namespace
} // namespace vel::test
