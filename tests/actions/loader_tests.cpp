// The action-library loader and CDllAction, inside the library's own code:
// the safe search and its order by hand, the entry points, the release.
#include <windows.h>

#include <string>
#include <vector>

#include "action_test.h"
#include "actions/action_rules.h"
#include "actions/dll_action.h"
#include "actions/entry_call.h"
#include "actions/press_depth.h"

namespace vel::test {
namespace {

using actions::CDllAction;
using actions::LoadActionLibrary;

// A loader that records every call and hands it to the system's loader,
// except that, like a system without the safe search flags, it can refuse
// those flags as an invalid parameter.
struct LoadCall {
  std::wstring name;
  DWORD flags;
  // Names are compared exactly, case included, so the tables below must spell each path just as
  // the loader builds it.
  bool operator==(const LoadCall& o) const { return name == o.name && flags == o.flags; }
};
std::vector<LoadCall> g_load_calls;
// Only RecordingLoader reads this. It is reset before and after each test, so that a failed
// assertion cannot leave the refusal on for the next one.
bool g_flags_unknown = false;
DWORD g_failing_error = 0;  // the error FailingLoader sets

// Used as a mask: one of these bits is enough to make a call a safe search.
// LOAD_WITH_ALTERED_SEARCH_PATH is not among them, so a load by hand passes the refusal below.
constexpr DWORD kSafeFlags = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                             LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS |
                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;

HMODULE WINAPI RecordingLoader(LPCWSTR name, HANDLE file, DWORD flags) {
  // Recorded before the refusal, so an attempt that is turned down still counts as a call.
  g_load_calls.push_back({name, flags});
  if (g_flags_unknown && (flags & kSafeFlags) != 0) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ::LoadLibraryExW(name, file, flags);
}

// Lets a failed comparison print the calls readably. The stream is set back to decimal, or later
// numbers in the same message would come out in hex.
std::ostream& operator<<(std::ostream& os, const LoadCall& c) {
  return os << "{" << Narrow(c.name) << ", 0x" << std::hex << c.flags << std::dec << "}";
}

class Loader : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    g_load_calls.clear();
    g_flags_unknown = false;
  }
  void TearDown() override {
    g_flags_unknown = false;
    ActionTest::TearDown();
  }
};

TEST_F(Loader, TheSafeSearchFlagsAreAskedForFirst) {
  const std::wstring full = WorkDir() + L"\\Act.dll";
  ASSERT_TRUE(PlaceFake(WorkDir(), L"Act.dll"));
  struct Case {
    std::wstring name;
    std::vector<LoadCall> calls;
    bool loads;
  };
  // A bare name is searched for in the default folders. A full path adds its own folder, where its
  // dependencies may lie. The last five names expect an empty list: they are refused before the
  // system's loader is asked, among them "\Act.dll" and "C:Act.dll", which depend on the current
  // drive or directory.
  const Case cases[] = {
      {L"NoSuchLibrary.dll", {{L"NoSuchLibrary.dll", LOAD_LIBRARY_SEARCH_DEFAULT_DIRS}}, false},
      {L"kernel32.dll", {{L"kernel32.dll", LOAD_LIBRARY_SEARCH_DEFAULT_DIRS}}, true},
      {full, {{full, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS}}, true},
      {L"sub\\Act.dll", {}, false},
      {L"..\\Act.dll", {}, false},
      {L"\\Act.dll", {}, false},
      {L"C:Act.dll", {}, false},
      {L"", {}, false},
  };
  for (const Case& c : cases) {
    g_load_calls.clear();
    unique_hmodule module(LoadActionLibrary(c.name.c_str(), RecordingLoader));
    EXPECT_EQ(static_cast<bool>(module), c.loads) << Narrow(c.name);
    EXPECT_EQ(g_load_calls, c.calls) << Narrow(c.name);
  }
  // Kept out of the table because a std::wstring cannot hold a null name.
  EXPECT_EQ(LoadActionLibrary(nullptr, RecordingLoader), nullptr);
}

TEST_F(Loader, WithoutTheSafeSearchFlagsTheSameOrderIsFollowedByHand) {
  // The third argument of LoadActionLibrary below says that the flags are unknown. This makes the
  // recorder refuse them as well, so a call that used them anyway would fail besides showing up in
  // the list.
  g_flags_unknown = true;
  const std::wstring program = ExeDir();
  const std::wstring system = SystemFolder();
  const std::wstring full = WorkDir() + L"\\Act.dll";
  ASSERT_TRUE(PlaceFake(WorkDir(), L"Act.dll"));
  struct Case {
    const char* what;
    std::wstring name;
    std::vector<LoadCall> calls;
    std::wstring loaded_from;  // empty: nothing loaded
  };
  // Each attempt is a full path, which LOAD_WITH_ALTERED_SEARCH_PATH requires. For kernel32.dll
  // the attempt in the program's folder fails and the second, in the system folder, loads it; for
  // NoSuchLibrary.dll both fail and the search ends there.
  const Case cases[] = {
      {"found in the program's folder first", L"VELSERVICE.dll",
       {{program + L"\\VELSERVICE.dll", LOAD_WITH_ALTERED_SEARCH_PATH}},
       program + L"\\VELSERVICE.dll"},
      {"then in the system folder", L"kernel32.dll",
       {{program + L"\\kernel32.dll", LOAD_WITH_ALTERED_SEARCH_PATH},
        {system + L"\\kernel32.dll", LOAD_WITH_ALTERED_SEARCH_PATH}},
       system + L"\\kernel32.dll"},
      {"nowhere else", L"NoSuchLibrary.dll",
       {{program + L"\\NoSuchLibrary.dll", LOAD_WITH_ALTERED_SEARCH_PATH},
        {system + L"\\NoSuchLibrary.dll", LOAD_WITH_ALTERED_SEARCH_PATH}},
       L""},
      {"a full path with its own folder's dependencies", full,
       {{full, LOAD_WITH_ALTERED_SEARCH_PATH}},
       full},
  };
  for (const Case& c : cases) {
    g_load_calls.clear();
    unique_hmodule module(LoadActionLibrary(c.name.c_str(), RecordingLoader, false));
    EXPECT_EQ(g_load_calls, c.calls) << c.what;
    // Stays empty when nothing was loaded, which then equals the empty loaded_from. The comparison
    // ignores case because the system may report a path in another case than the one asked for.
    wchar_t loaded[MAX_PATH] = L"";
    if (module) ::GetModuleFileNameW(module.get(), loaded, MAX_PATH);
    EXPECT_EQ(_wcsicmp(loaded, c.loaded_from.c_str()), 0) << c.what << ": " << Narrow(loaded);
  }
}

// Whether the flags exist is the system's answer, not the error of a load: a
// load under them that fails, with any error (87 among them, which a UNC
// path gives under the flags), is a failure. A retry with the old search
// order would take the library's dependencies from the current directory.
HMODULE WINAPI FailingLoader(LPCWSTR name, HANDLE, DWORD flags) {
  g_load_calls.push_back({name, flags});
  ::SetLastError(g_failing_error);
  return nullptr;
}

TEST_F(Loader, WithTheSafeSearchFlagsAFailedLoadIsNeverRetried) {
  // The single call expected below holds only where the system knows the flags, so that is checked
  // first.
  EXPECT_TRUE(actions::SafeSearchFlagsKnown()) << "kernel32 exports AddDllDirectory here";
  const std::wstring full = WorkDir() + L"\\Act.dll";
  for (DWORD error : {ERROR_INVALID_PARAMETER, ERROR_MOD_NOT_FOUND, ERROR_BAD_EXE_FORMAT, ERROR_ACCESS_DENIED}) {
    g_failing_error = error;
    // A bare name, a full path and a UNC path, each with the four errors: twelve loads, and each
    // must reach the loader exactly once.
    for (const std::wstring& name : {std::wstring(L"Act.dll"), full, std::wstring(L"\\\\server\\share\\Act.dll")}) {
      g_load_calls.clear();
      EXPECT_EQ(LoadActionLibrary(name.c_str(), FailingLoader), nullptr);
      // An assertion that ends the test, because the next line reads the first element.
      ASSERT_EQ(g_load_calls.size(), 1u) << Narrow(name) << " error " << error;
      EXPECT_NE(g_load_calls[0].flags & kSafeFlags, 0u) << Narrow(name);
    }
  }
}

TEST_F(Loader, ALibraryOnlyInTheCurrentDirectoryIsNeverLoaded) {
  ASSERT_TRUE(PlaceFake(WorkDir(), L"Planted.dll"));
  const ScopedCurrentDirectory cwd(WorkDir());
  ASSERT_TRUE(cwd.ok());
  // The system's plain search would take it from there.
  HMODULE plain = ::LoadLibraryW(L"Planted.dll");
  EXPECT_NE(plain, nullptr) << "the planted library must be loadable for this case to mean anything";
  // It must be unloaded again: the system answers a bare name with a module already loaded under
  // that name, wherever it came from, and the loads below would then succeed.
  if (plain) ::FreeLibrary(plain);
  // The plain load has written its own attach and detach lines. Without this the empty journal
  // expected at the end could not show that nothing was loaded.
  ClearJournal();

  for (bool flags_unknown : {false, true}) {
    g_flags_unknown = flags_unknown;
    EXPECT_EQ(LoadActionLibrary(L"Planted.dll", RecordingLoader, !flags_unknown), nullptr)
        << "flags unknown: " << flags_unknown;
    // CDllAction is given no loader, so the refusal in RecordingLoader does not touch it; it goes
    // through the system's loader in both rounds.
    CDllAction action(L"Planted.dll");
    EXPECT_EQ(action.hrSetup, kFail);
    EXPECT_EQ(action.hDll.get(), nullptr);
  }
  EXPECT_TRUE(Journal().empty()) << "the planted library was loaded";
}

TEST_F(Loader, CDllActionNeedsBothEntryPointsAndFindsTheStateOnRequest) {
  struct Case {
    const wchar_t* variant;
    HRESULT setup;
    bool do_action;
    bool init_action;
    HRESULT state;
  };
  // The setup succeeds only with both crvDoAction and crvInitAction. The state lookup does not
  // depend on it: fake_action_no_init fails the setup and still finds crvGetActionState.
  const Case cases[] = {
      {L"fake_action", S_OK, true, true, S_OK},
      {L"fake_action_no_state", S_OK, true, true, kFail},
      {L"fake_action_no_init", kFail, true, false, S_OK},
      {L"fake_action_no_do", kFail, false, true, S_OK},
      {L"fake_keypush", kFail, false, false, kFail},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PlaceFake(WorkDir(), L"Act.dll", c.variant));
    {
      // The object lives in an inner block so that its release can be checked after it, and so
      // that Act.dll is no longer in use when the next variant takes its place.
      CDllAction action((WorkDir() + L"\\Act.dll").c_str());
      EXPECT_EQ(action.hrSetup, c.setup) << Narrow(c.variant);
      EXPECT_NE(action.hDll.get(), nullptr) << Narrow(c.variant) << ": a library without entry points stays loaded";
      EXPECT_EQ(action.pfnDoAction != nullptr, c.do_action) << Narrow(c.variant);
      EXPECT_EQ(action.pfnInitAction != nullptr, c.init_action) << Narrow(c.variant);
      EXPECT_EQ(action.pfnGetActionState, nullptr) << Narrow(c.variant) << ": looked up only on request";
      EXPECT_EQ(action.GetActionStateProcAddress(), c.state) << Narrow(c.variant);
      EXPECT_EQ(action.pfnGetActionState != nullptr, c.state == S_OK) << Narrow(c.variant);
    }
    EXPECT_EQ(::GetModuleHandleW(L"Act.dll"), nullptr) << Narrow(c.variant) << ": released with the object";
    const auto journal = Journal();
    // One attach and one detach. A call to an entry point during loading or lookup would add a
    // third line.
    ASSERT_EQ(journal.size(), 2u) << Narrow(c.variant);
    EXPECT_EQ(journal[0].event, "attach");
    EXPECT_EQ(journal[1].event, "detach") << "no entry point is called by the loader itself";
    ClearJournal();
  }
}

TEST_F(Loader, NamesThatLoadNothingGiveEFail) {
  // A bare name found nowhere, a full path without a file, a relative path and an empty name all
  // end in the same result.
  const std::wstring cases[] = {L"NoSuchLibrary.dll", WorkDir() + L"\\Missing.dll", L"sub\\x.dll", L""};
  for (const std::wstring& name : cases) {
    CDllAction action(name.c_str());
    EXPECT_EQ(action.hrSetup, kFail) << Narrow(name);
    EXPECT_EQ(action.hDll.get(), nullptr) << Narrow(name);
    EXPECT_EQ(action.GetActionStateProcAddress(), kFail) << Narrow(name) << ": nothing is looked up in no module";
  }
  CDllAction none(nullptr);
  EXPECT_EQ(none.hrSetup, kFail);
}

// The file the rules say a name opens is the file the system's loader opens.
TEST_F(Loader, TheFileANameOpensIsTheOneTheRulesName) {
  struct Case {
    const wchar_t* placed;  // the library's file in the work folder
    const wchar_t* name;    // the name loaded, after the work folder
  };
  // "Plain" is kept whole and gets ".dll" appended. "NoExtension." loses its final dot and gets
  // nothing appended, so it opens the file NoExtension.
  const Case cases[] = {
      {L"Plain.dll", L"Plain"},
      {L"Plain.dll", L"Plain.dll"},
      {L"NoExtension", L"NoExtension."},
      {L"Ops.bin", L"Ops.bin"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PlaceFake(WorkDir(), c.placed));
    const std::wstring name = WorkDir() + L"\\" + c.name;
    const actions::LoadedFile file = actions::LoadedFileOf(name.c_str());
    // kept counts the characters of the name that remain, from its start; the extension is added
    // after them.
    const std::wstring opens = name.substr(0, file.kept) + (file.dll_appended ? L".dll" : L"");
    EXPECT_EQ(Narrow(opens), Narrow(WorkDir() + L"\\" + c.placed)) << Narrow(c.name);
    {
      CDllAction action(name.c_str());
      ASSERT_EQ(action.hrSetup, S_OK) << Narrow(c.name);
      wchar_t loaded[MAX_PATH] = L"";
      ::GetModuleFileNameW(action.hDll.get(), loaded, MAX_PATH);
      EXPECT_EQ(::lstrcmpiW(loaded, opens.c_str()), 0) << Narrow(loaded) << " for " << Narrow(c.name);
    }
    // Works only because the object above has released the library, as a loaded library's file
    // cannot be deleted. It also keeps one case's file from serving the next.
    ASSERT_TRUE(::DeleteFileW((WorkDir() + L"\\" + c.placed).c_str()));
  }
  // Without the appended ".dll" there is nothing to load: the name alone is not opened.
  ASSERT_TRUE(PlaceFake(WorkDir(), L"NoExtension"));
  // Without the final dot the name becomes NoExtension.dll, which does not exist, although a file
  // with the bare name does.
  CDllAction none((WorkDir() + L"\\NoExtension").c_str());
  EXPECT_EQ(none.hrSetup, kFail);
  ClearJournal();
}

TEST_F(Loader, TwoObjectsOnOneLibraryHoldAReferenceEach) {
  ASSERT_TRUE(PlaceFake(WorkDir(), L"Act.dll"));
  const std::wstring path = WorkDir() + L"\\Act.dll";
  {
    CDllAction first(path.c_str());
    {
      CDllAction second(path.c_str());
      EXPECT_EQ(second.hrSetup, S_OK);
    }
    // The second object's release took the count from two to one, so the module is still there; it
    // goes when the first object ends.
    EXPECT_NE(::GetModuleHandleW(L"Act.dll"), nullptr) << "the first object's reference is still held";
    EXPECT_EQ(first.hrSetup, S_OK);
  }
  EXPECT_EQ(::GetModuleHandleW(L"Act.dll"), nullptr);
}

// ---- The stack-restoring call ------------------------------------------------------

HRESULT WINAPI WinapiEntry(DWORD value) { return static_cast<HRESULT>(value + 1); }
extern "C" HRESULT __cdecl CdeclEntry(DWORD value) { return static_cast<HRESULT>(value + 2); }
HRESULT WINAPI TwoWordsEntry(DWORD value, DWORD) { return static_cast<HRESULT>(value + 3); }

TEST(EntryCall, TheCallersStackPointerIsRestoredWhateverTheConvention) {
  struct Case {
    const char* what;
    const void* entry;
    HRESULT result;
    bool mismatch;
  };
  const Case cases[] = {
      {"WINAPI", actions::EntryAddress(&WinapiEntry), 0x101, false},
      {"__cdecl", actions::EntryAddress(&CdeclEntry), 0x102, true},
      {"WINAPI of two arguments", actions::EntryAddress(&TwoWordsEntry), 0x103, true},
  };
  for (const Case& c : cases) {
    // Many calls in a row: a stack pointer off by a word each time would
    // leave this frame's own values out of place long before the end.
    volatile DWORD before = 0x5EA1ED00;
    for (int i = 0; i < 10000; ++i) {
      const actions::EntryCall call = actions::CallEntryPoint(c.entry, 0x100);
      ASSERT_EQ(call.result, c.result) << c.what;
      ASSERT_EQ(call.convention_mismatch, c.mismatch) << c.what;
    }
    EXPECT_EQ(before, 0x5EA1ED00u) << c.what;
  }
}

// ---- The nesting count of presses --------------------------------------------------

DWORD WINAPI PressOnThisThread(LPVOID entered) {
  const actions::PressDepth press;
  *static_cast<bool*>(entered) = press.entered();
  return 0;
}

TEST(PressDepth, EachThreadCountsItsOwnPressesUpToSixteen) {
  std::vector<std::unique_ptr<actions::PressDepth>> held;
  for (int i = 0; i < 16; ++i) {
    held.push_back(std::make_unique<actions::PressDepth>());
    EXPECT_TRUE(held.back()->entered()) << "press " << i + 1;
  }
  for (int i = 0; i < 2; ++i) {
    const actions::PressDepth refused;
    EXPECT_FALSE(refused.entered()) << "the 17th press, try " << i + 1 << ": a refused press is not counted";
  }
  // Another thread has a count of its own.
  bool entered_there = false;
  const unique_handle thread(::CreateThread(nullptr, 0, PressOnThisThread, &entered_there, 0, nullptr));
  ASSERT_TRUE(thread);
  ASSERT_EQ(::WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(entered_there);
  // A press that ends makes room for one more.
  held.pop_back();
  const actions::PressDepth one_more;
  EXPECT_TRUE(one_more.entered());
}

} // namespace
} // namespace vel::test
