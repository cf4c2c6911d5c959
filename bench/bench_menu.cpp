// The quick menu against the platform calls it must make.
//
// vmenu: ReadVMenuData of a stored 23-entry list (the Falun default list, on
// a machine of no platform family, every action in the user's database)
// against the bare sequence of the registry and COM calls that read makes:
// the list's size and bytes, the board identifier twice for each family the
// entry rules ask about (Hollis for 8543 and 8544, Falun for 8610), for each
// of the 21 entries read the existence test and its eleven value reads (each
// value its own open, query and close, as the action database defines), and
// the hot-key query through the stand-in bridge.
//
// vmenu_scaling: whether ReadVMenuData is linear in its entries: the cost of
// the entries 37 to 64 against that of the entries 9 to 36, that is
// (T64 - T36) / (T36 - T8), where Tn is the time of a read of an n-entry
// menu (n - 1 stored actions, and 8549 appended for the hot key 425, so that
// every read makes the firmware query); 1.00 is linear, more grows faster.
// Before every read, outside the timing, its list is stored again; the
// three sizes take turns read by read.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench.h"
#include "bench_bridge.h"
#include "bench_registry.h"
#include "reply_table.h"
#include "vel_test.h"
#include "velservice.h"

namespace {

constexpr wchar_t kProduct[] = L"Software\\Corvane\\Corvane Vel";
constexpr wchar_t kProductWow[] = L"Software\\Wow6432Node\\Corvane\\Corvane Vel";
constexpr wchar_t kList[] = L"VMenuActionIDList";
// The values of an Ex record, in the order the store reads them.
constexpr const wchar_t* kTexts[] = {L"Assignment", L"szActionDll", L"Name", L"Icon", L"AssignmentDisplay"};
constexpr const wchar_t* kNumbers[] = {L"Alias", L"Flags", L"IconId", L"AltIconId", L"HelpId", L"IDS"};

const std::vector<DWORD> kFalunList = {305,  8549, 8530, 8531, 8532, 8533, 8534, 8535, 8550, 8536, 8537, 8538,
                                       8541, 8542, 414,  8547, 8529, 621,  8545, 8546, 8543, 8544, 8610};

using velbench::ActionKey;
using velbench::BareRead;

void StoreList(const std::vector<DWORD>& ids) {
  PadServrSetRegistry(HKEY_CURRENT_USER, kProduct, kList, REG_BINARY, reinterpret_cast<const BYTE*>(ids.data()),
                      static_cast<DWORD>(ids.size() * sizeof(DWORD)));
}

// Global records for the IDs; the first read copies them into the user's database.
void PutRecords(const std::vector<DWORD>& ids) {
  for (DWORD id : ids) {
    PadRegButtonDataEx record = {};
    record.padData.padButton.ulButtonOrdinal = id;
    const std::wstring name = L"action " + std::to_wstring(id);
    wcscpy_s(record.padData.szName, name.c_str());
    wcscpy_s(record.padData.szActionDll, L"crvAction.dll");
    record.dwIDS = 600;
    velSetActionDataStructEx(VEL_DATABASE_GLOBAL, nullptr, &record);
  }
}

void BareFamilyCheck() {
  WCHAR id[MAX_PATH] = {};
  BareRead(HKEY_LOCAL_MACHINE, kProduct, L"SystemID", reinterpret_cast<BYTE*>(id), 260);
  BareRead(HKEY_LOCAL_MACHINE, kProductWow, L"SystemID", reinterpret_cast<BYTE*>(id), 260);
  ::lstrcmpiW(id, L"34BE");
}

void BareMenuRead(const std::vector<std::wstring>& entry_keys, int family_checks) {
  DWORD type = 0;
  DWORD size = 0;
  vel::test::BareGetValue(HKEY_CURRENT_USER, kProduct, kList, &type, nullptr, &size);
  HGLOBAL block = ::GlobalAlloc(GPTR, size);
  BareRead(HKEY_CURRENT_USER, kProduct, kList, static_cast<BYTE*>(block), size);
  for (int i = 0; i < family_checks; ++i) BareFamilyCheck();
  for (const std::wstring& key : entry_keys) {
    velbench::BareExists(HKEY_CURRENT_USER, key.c_str());
    WCHAR text[MAX_PATH];
    for (const wchar_t* name : kTexts) {
      BareRead(HKEY_CURRENT_USER, key.c_str(), name, reinterpret_cast<BYTE*>(text), 260);
    }
    for (const wchar_t* name : kNumbers) {
      DWORD number = 0;
      BareRead(HKEY_CURRENT_USER, key.c_str(), name, reinterpret_cast<BYTE*>(&number), sizeof number);
    }
  }
  velbench::BareHotKeys();
  ::GlobalFree(block);
}

// The stand-in bridge in process with a key table, COM on this thread, and
// the product's keys removed again at the end.
class Machine {
 public:
  explicit Machine(const std::vector<BYTE>& key_table) {
    vel::test::ResetProductKeys();
    if (!bridge_.registered()) std::fprintf(stderr, "velbench: cannot register crvbridge.dll\n");
    bridge::Reply reply;
    reply.bytes = key_table;
    bridge::WriteReply(1, 8, reply);
  }
  ~Machine() { vel::test::ResetProductKeys(); }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  bool ok() const { return bridge_.registered(); }

 private:
  velbench::InprocBridge bridge_;
};

// Reads the menu and says how many entries it got (0 on a failure).
DWORD ReadMenu(VMenuData* menu) { return SUCCEEDED(ReadVMenuData(menu)) ? menu->dwNumEntries : 0; }

double VMenu(const velbench::Options& options) {
  Machine machine({0x08, 0xE0, 0xFF, 0xFF, 0x31, 0x01, 0x00});  // no hot key 425
  std::unique_ptr<VMenuData> menu(new (std::nothrow) VMenuData());
  if (!machine.ok() || !menu) return 0.0;
  PutRecords(kFalunList);
  StoreList(kFalunList);
  // 8549 is never read where it stands and 8610 not off a Falun board: 21 entries.
  if (ReadMenu(menu.get()) != 21) std::fprintf(stderr, "velbench: the 23-entry list does not give 21 entries\n");
  std::vector<std::wstring> keys;
  for (DWORD id : kFalunList) {
    if (id != 8549 && id != 8610) keys.push_back(ActionKey(id));
  }
  auto ours = [&menu] { ReadVMenuData(menu.get()); };
  auto bare = [&keys] { BareMenuRead(keys, 2); };
  return velbench::MedianRatio(options, options.iterations / 8, ours, bare);
}

double VMenuScaling(const velbench::Options& options) {
  Machine machine({0xA9, 0x01, 0xFF, 0xFF, 0x00});  // the hot key 425
  std::unique_ptr<VMenuData> menu(new (std::nothrow) VMenuData());
  if (!machine.ok() || !menu) return 0.0;
  std::vector<DWORD> all;
  for (DWORD id = 3000; id < 3063; ++id) all.push_back(id);
  all.push_back(8549);
  PutRecords(all);
  const size_t sizes[] = {8, 36, 64};
  std::vector<std::vector<DWORD>> lists;
  for (size_t n : sizes) {
    lists.emplace_back(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n - 1));
    StoreList(lists.back());
    if (ReadMenu(menu.get()) != n) std::fprintf(stderr, "velbench: the menu does not hold %u entries\n", unsigned(n));
  }
  // A round reads each size iterations times, the three sizes taking turns
  // read by read (the one that goes first moving on each time), so that all
  // three meet the same load on the machine.
  const int iterations = options.iterations / 4;
  int turn = 0;
  return velbench::MedianOfRounds(options, [&] {
    double t[3] = {};
    for (int i = 0; i < iterations; ++i, ++turn) {
      for (int k = 0; k < 3; ++k) {
        const int which = (turn + k) % 3;
        StoreList(lists[which]);
        t[which] += velbench::Ticks(1, [&] { ReadVMenuData(menu.get()); });
      }
    }
    const double first = t[1] - t[0];
    return first > 0 ? (t[2] - t[1]) / first : 0.0;
  });
}

} // namespace

VELBENCH_FIGURE("vmenu", VMenu);
VELBENCH_FIGURE("vmenu_scaling", VMenuScaling);
