// Concurrent callers: 8 threads call a mix of exports for a bounded number of
// rounds, each on actions of its own and all on shared ones, while the
// firmware queries go to the stand-in bridge in process (each thread in the
// multithreaded apartment) and dispatch loads a fake action library.
//
// The store writes a record value by value, so a reader can see fields of
// two writers side by side. What must hold:
//   - no call that should succeed fails;
//   - every field of every record read holds a value some writer wrote for
//     that very field (each value names its field, its writer and its
//     generation), and a first-use copy in progress shows each field as the
//     Global value or as the caller had it, never anything else;
//   - a thread that reads back its own action after writing it gets exactly
//     what it wrote, and after all threads have finished, each shared record
//     holds only written values, and a last write reads back whole;
//   - no crash, and no handle left behind.
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../store/store_test.h"
#include "bridge_fixture.h"
#include "velservice.h"

namespace vel::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 60;
constexpr DWORD kShared[] = {6000, 6001, 6002};   // every thread writes and reads them
constexpr DWORD kOwnBase = 6100;                   // thread t writes and reads 6100 + t alone
constexpr DWORD kCopiedBase = 6500;                // 6500 + round: only in the Global database, so that
                                                   // every thread's read in that round may copy it
constexpr DWORD kDispatched = 6400;                // names the fake in the install folder
constexpr DWORD kStated = 6401;                    // names the fake by full path
constexpr DWORD kInitialWriter = kThreads;         // the writer of the records before the threads start

// The fields that carry a writer's mark: every field of the record (store_test.h).
constexpr const auto& kFields = kRecordFields;

DWORD NumberMark(size_t field, DWORD writer, DWORD generation) {
  return static_cast<DWORD>(field << 24) | (writer << 16) | generation;
}
std::wstring TextMark(size_t field, DWORD writer, DWORD generation) {
  const char* name = kFields[field].name;
  return std::wstring(name, name + std::strlen(name)) + L":" + std::to_wstring(writer) + L":" +
         std::to_wstring(generation);
}

// A record of action id whose every field carries (field, writer, generation).
PadRegButtonData Marked(DWORD id, DWORD writer, DWORD generation) {
  PadRegButtonData r = {};
  r.padData.padButton.ulButtonOrdinal = id;
  for (size_t f = 0; f < std::size(kFields); ++f) {
    BYTE* at = reinterpret_cast<BYTE*>(&r) + kFields[f].offset;
    if (kFields[f].text) {
      wcscpy_s(reinterpret_cast<wchar_t*>(at), VEL_TEXT_CHARS, TextMark(f, writer, generation).c_str());
    } else {
      const DWORD mark = NumberMark(f, writer, generation);
      std::memcpy(at, &mark, 4);
    }
  }
  return r;
}

// Whether each field holds a mark of its own field by some writer; the
// first field that does not, described, or the empty text.
std::string Unwritten(const PadRegButtonData& r) {
  for (size_t f = 0; f < std::size(kFields); ++f) {
    const BYTE* at = reinterpret_cast<const BYTE*>(&r) + kFields[f].offset;
    bool ok = false;
    if (kFields[f].text) {
      const wchar_t* text = reinterpret_cast<const wchar_t*>(at);
      unsigned writer = 0, generation = 0;
      wchar_t name[64] = L"";
      std::wstring copy(text, wcsnlen(text, VEL_TEXT_CHARS));
      for (wchar_t& c : copy) c = c == L':' ? L' ' : c;
      ok = swscanf(copy.c_str(), L"%63ls %u %u", name, &writer, &generation) == 3 &&
           Narrow(name) == kFields[f].name && writer <= kInitialWriter && generation < kRounds &&
           TextMark(f, writer, generation) == std::wstring(text, wcsnlen(text, VEL_TEXT_CHARS));
    } else {
      DWORD mark;
      std::memcpy(&mark, at, 4);
      ok = (mark >> 24) == f && ((mark >> 16) & 0xFF) <= kInitialWriter && (mark & 0xFFFF) < kRounds;
    }
    if (!ok) return "field " + std::string(kFields[f].name) + " holds a value no writer wrote for it";
  }
  return "";
}

// The shared failure record of the threads, read by the main thread after the join.
class Findings {
 public:
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (findings_.size() < 40) findings_.push_back(what);
    ++count_;
  }
  size_t count() const { return count_; }
  std::string Text() const {
    std::string text;
    for (const auto& f : findings_) text += "  " + f + "\n";
    return text;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> findings_;
  std::atomic<size_t> count_{0};
};

// The firmware queries ask the service manager whether the bridge service
// is installed. Wine's service manager is reached over RPC through a named
// pipe, and the RPC runtime keeps each connection it opened (a pipe and an
// event) for reuse, as many as were in use at the same time, for as long as
// any connection to the service manager is open. So that these pooled
// connections are not taken for handles left behind, one connection is held
// open, and the pool is filled first by more concurrent callers than the
// test has threads, until a round of them opens no new connection.
// The held connection is left for the end of the process to close: under
// Wine, closing it after other threads opened and closed theirs can fault
// inside the RPC runtime (the library holds no such handle; it opens and
// closes one per query).
void HoldAndFillServiceManagerConnections() {
  static const SC_HANDLE held = ::OpenSCManagerW(nullptr, nullptr, GENERIC_READ);
  (void)held;
  for (int storm = 0; storm < 10; ++storm) {
    const size_t before = CountOwnHandles();
    std::vector<std::thread> callers;
    for (int t = 0; t < 2 * kThreads; ++t) {
      callers.emplace_back([] {
        for (int i = 0; i < 50; ++i) {
          if (SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, GENERIC_READ)) ::CloseServiceHandle(manager);
        }
      });
    }
    for (std::thread& caller : callers) caller.join();
    if (storm > 0 && CountOwnHandles() == before) return;
  }
}

class Concurrency : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // The fakes' journal goes nowhere.
    ::SetEnvironmentVariableW(L"VEL_FAKE_JOURNAL", L"NUL");
    ASSERT_TRUE(::CopyFileW((ExeDir() + L"\\fakes\\fake_action.dll").c_str(), (install_.path() + L"\\Act.dll").c_str(),
                            FALSE));
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProduct, L"InstalledLocation", install_.path()), ERROR_SUCCESS);
    for (DWORD id : kShared) {
      const PadRegButtonData r = Marked(id, kInitialWriter, 0);
      ASSERT_EQ(velSetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &r), S_OK);
    }
    for (DWORD g = 0; g < kRounds; ++g) {
      const PadRegButtonData r = Marked(kCopiedBase + g, kInitialWriter, 0);
      ASSERT_EQ(velSetActionDataStruct(VEL_DATABASE_GLOBAL, nullptr, &r), S_OK);
    }
    PadRegButtonData dispatched = {};
    dispatched.padData.padButton.ulButtonOrdinal = kDispatched;
    wcscpy_s(dispatched.padData.szActionDll, L"Act.dll");
    ASSERT_EQ(velSetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &dispatched), S_OK);
    PadRegButtonData stated = {};
    stated.padData.padButton.ulButtonOrdinal = kStated;
    wcscpy_s(stated.padData.szActionDll, (install_.path() + L"\\Act.dll").c_str());
    ASSERT_EQ(velSetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &stated), S_OK);
    const DWORD list[] = {kShared[0], kShared[1], kShared[2]};
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, kProduct, L"VMenuActionIDList", REG_BINARY, list, sizeof list),
              ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kProduct, VEL_SYSTRAY_PARAMETER, 1), ERROR_SUCCESS);
    SetReply(kKeyTable, Bytes("a9 01 08 e0 ff ff 31 01 00"));
    SetReply(kWirelessState, Bytes("01 01 00 00"));
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"VEL_FAKE_JOURNAL", nullptr);
    BridgeTest::TearDown();
  }

  // One thread's rounds of the mix.
  void Run(DWORD t, int rounds, Findings& findings) {
    auto expect = [&](bool ok, const char* what, int round) {
      if (!ok) findings.Add("thread " + std::to_string(t) + ", round " + std::to_string(round) + ": " + what);
    };
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    expect(SUCCEEDED(com), "CoInitializeEx", -1);
    std::unique_ptr<VMenuData> menu(new VMenuData());
    const DWORD own = kOwnBase + t;
    for (int round = 0; round < rounds; ++round) {
      const DWORD g = static_cast<DWORD>(round);
      // Its own action: written, read back exactly.
      const PadRegButtonData mine = Marked(own, t, g);
      expect(velSetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &mine) == S_OK, "own write", round);
      PadRegButtonData back = {};
      back.padData.padButton.ulButtonOrdinal = own;
      expect(velGetActionDataStruct(VEL_DATABASE_LOCAL, L"Default", &back) == S_OK, "own read", round);
      expect(std::memcmp(&back.padData, &mine.padData, sizeof mine.padData) == 0, "own record read back changed",
             round);

      // The shared actions: one written, one read.
      const DWORD shared = kShared[(t + g) % std::size(kShared)];
      const PadRegButtonData ours = Marked(shared, t, g);
      expect(velSetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &ours) == S_OK, "shared write", round);
      PadRegButtonData seen = {};
      seen.padData.padButton.ulButtonOrdinal = kShared[(t + g + 1) % std::size(kShared)];
      expect(velGetActionDataStruct(VEL_DATABASE_LOCAL, L"Default", &seen) == S_OK, "shared read", round);
      const std::string torn = Unwritten(seen);
      expect(torn.empty(), torn.c_str(), round);

      // Single values and parameters.
      expect(velSetActionDataDword(own, VEL_DATABASE_LOCAL, nullptr, L"Extra", g) == S_OK, "value write", round);
      DWORD extra = 0xFFFFFFFF;
      expect(velGetActionDataDword(own, VEL_DATABASE_LOCAL, nullptr, L"Extra", &extra) == S_OK && extra == g,
             "value read back", round);
      const std::wstring parameter = L"Thread" + std::to_wstring(t);
      expect(velSetParametersDword(VEL_DATABASE_LOCAL, parameter.c_str(), g) == 0, "parameter write", round);
      DWORD number = 0xFFFFFFFF;
      expect(velGetParametersDword(VEL_DATABASE_LOCAL, parameter.c_str(), &number) == 0 && number == g,
             "parameter read back", round);
      DWORD choice = 0;
      expect(CtrlSystray(CTRLSYSTRAY_GET, &choice) == S_OK && choice == 1, "tray state", round);

      // A first-use copy, raced by the other threads' reads of the same
      // action: a reader that finds the copy begun but not done sees the
      // values written so far, and its own cleared fields for the rest.
      PadRegButtonData copied = {};
      const DWORD copied_id = kCopiedBase + g;
      copied.padData.padButton.ulButtonOrdinal = copied_id;
      expect(velGetActionDataStruct(VEL_DATABASE_LOCAL, L"Default", &copied) == S_OK, "copied read", round);
      const PadRegButtonData global = Marked(copied_id, kInitialWriter, 0);
      for (const FieldAt& field : kFields) {
        const BYTE* got = reinterpret_cast<const BYTE*>(&copied) + field.offset;
        const BYTE* want = reinterpret_cast<const BYTE*>(&global) + field.offset;
        const size_t size = field.size;
        const std::vector<BYTE> cleared(size, 0);
        expect(std::memcmp(got, want, size) == 0 || std::memcmp(got, cleared.data(), size) == 0,
               "a copied field is neither the Global value nor as the caller had it", round);
      }

      // Dispatch, the action's state, the quick menu, the firmware.
      expect(crvExecAction(PadButtonData{kDispatched, 1}) == S_OK, "crvExecAction", round);
      PadButtonData state{kStated, 0};
      expect(velGetActionState(&state) == S_OK, "velGetActionState", round);
      if (round % 4 == static_cast<int>(t % 4)) {
        // 8549, appended for the hot key 425, has no record and is left out.
        expect(ReadVMenuData(menu.get()) == S_OK && menu->dwNumEntries == 3, "ReadVMenuData", round);
        for (DWORD i = 0; i < menu->dwNumEntries && i < 3; ++i) {
          PadRegButtonData entry;
          std::memcpy(&entry, &menu->actionData[i], sizeof entry);
          const std::string torn_entry = Unwritten(entry);
          expect(torn_entry.empty(), ("menu entry: " + torn_entry).c_str(), round);
        }
        // The menu written back as read: each record holds written values.
        if (t == 0) expect(WriteVMenuData(menu.get()) == 0, "WriteVMenuData", round);
        wchar_t hot[VEL_KEY_LIST_CHARS];
        expect(crvGetHotKeys(hot) == S_OK && std::wstring(hot) == L"425,57352,", "crvGetHotKeys", round);
        DWORD lan = 0, wan = 0;
        expect(crvGetWirelessStatus(&lan, &wan) == S_OK && lan == 1 && wan == 0, "crvGetWirelessStatus", round);
      }
      wchar_t folder[MAX_PATH] = L"";
      expect(velGetTargetDir(folder) == 0 && install_.path() == folder, "velGetTargetDir", round);
      expect(IsFalun() == FALSE, "IsFalun", round);
    }
    if (SUCCEEDED(com)) ::CoUninitialize();
  }

  // Runs threads threads of rounds rounds each and joins them.
  void RunThreads(int threads, int rounds, Findings& findings) {
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
      running.emplace_back([this, t, rounds, &findings] { Run(static_cast<DWORD>(t), rounds, findings); });
    }
    for (std::thread& thread : running) thread.join();
  }

  TempDir install_;
};

TEST_F(Concurrency, EightThreadsOfMixedCallsLoseNothingTearNothingAndLeaveNoHandle) {
  // Four rounds on every thread first (every thread then has taken every
  // branch of the mix), so that the first-use state of COM's multithreaded
  // apartment and of the thread machinery is in place before the handles are
  // counted: under Wine, the first time several threads run at once keeps a
  // handle, and so does the first time several of them use the apartment at
  // once; from then on the count stays.
  // The stand-in bridge stays loaded meanwhile: COM unloads it with the
  // apartment when the last thread leaves, and every unload of that C++
  // stand-in (posix-thread runtime) leaves a thread handle and an event
  // behind, which are not the library's.
  const HMODULE bridge = ::LoadLibraryW((ExeDir() + L"\\crvbridge.dll").c_str());
  ASSERT_NE(bridge, nullptr);
  Findings warm_up;
  RunThreads(kThreads, 4, warm_up);
  ASSERT_EQ(warm_up.count(), 0u) << warm_up.Text();
  HoldAndFillServiceManagerConnections();
  const std::map<int, size_t> handles = CountOwnHandlesByType();

  // A handle the calls leave behind grows with every batch of rounds. The
  // platform's own caches do not: under a heavily loaded machine the threads
  // can reach more simultaneous service-manager calls than the storm did,
  // and the RPC transport then keeps one more event for its pipe I/O, once.
  // So a batch that changed the count is followed by another, up to three:
  // one of them must leave the count exactly as it found it, and all of them
  // together may have added fewer handles than there are threads.
  Findings findings;
  std::map<int, size_t> before = handles;
  std::map<int, size_t> after;
  int batches = 0;
  do {
    RunThreads(kThreads, kRounds, findings);
    ++batches;
    if (batches > 1) before = after;
    after = CountOwnHandlesByType();
  } while (after != before && batches < 3);
  EXPECT_EQ(findings.count(), 0u) << findings.Text();
  EXPECT_EQ(after, before) << "handles left behind by every batch of the threads' calls, by object type";
  EXPECT_LT(TotalHandles(after), TotalHandles(handles) + kThreads) << "handles kept across " << batches << " batches";
  ::FreeLibrary(bridge);

  // Every thread has finished: its own action holds its last write.
  for (DWORD t = 0; t < kThreads; ++t) {
    PadRegButtonData own = {};
    own.padData.padButton.ulButtonOrdinal = kOwnBase + t;
    ASSERT_EQ(velGetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &own), S_OK) << t;
    const PadRegButtonData last = Marked(kOwnBase + t, t, kRounds - 1);
    EXPECT_EQ(std::memcmp(&own.padData, &last.padData, sizeof own.padData), 0) << "thread " << t;
  }
  // The shared records hold written values only, and a last write reads back whole.
  for (DWORD id : kShared) {
    PadRegButtonData shared = {};
    shared.padData.padButton.ulButtonOrdinal = id;
    ASSERT_EQ(velGetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &shared), S_OK) << id;
    EXPECT_EQ(Unwritten(shared), "") << id;
    const PadRegButtonData last = Marked(id, 0, kRounds - 1);
    ASSERT_EQ(velSetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &last), S_OK) << id;
    PadRegButtonData back = {};
    back.padData.padButton.ulButtonOrdinal = id;
    ASSERT_EQ(velGetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &back), S_OK) << id;
    EXPECT_EQ(std::memcmp(&back.padData, &last.padData, sizeof back.padData), 0) << id;
  }
  // The raced first-use copies ended whole: the Local record is the Global one.
  for (DWORD id = kCopiedBase; id < kCopiedBase + kRounds; ++id) {
    PadRegButtonData copied = {};
    copied.padData.padButton.ulButtonOrdinal = id;
    ASSERT_EQ(velGetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &copied), S_OK) << id;
    const PadRegButtonData global = Marked(id, kInitialWriter, 0);
    EXPECT_EQ(std::memcmp(&copied.padData, &global.padData, sizeof copied.padData), 0) << id;
  }
}

} // namespace
} // namespace vel::test
