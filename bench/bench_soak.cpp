// velbench soak [--calls N]: N (default 100,000) mixed export calls in this
// one process: record reads and writes and first-use copies, single values
// and parameters, dispatch to a fake action library, an action's state, a
// key push, the initialisation walk, the quick menu read and written, the
// tray state, firmware queries through the stand-in bridge registered in
// process, and the small machine queries. After a warm-up (a tenth of the
// calls, at least two full cycles), it takes the process's handle count,
// private bytes and loaded-module list, makes the remaining calls, takes
// them again and prints the growth (velbench soak --calls 0 measures the
// measuring alone, and reports +0 throughout):
//   soak: calls N
//   soak: handles +N
//   soak: private_kb +N
//   soak: modules +N
// followed, when something grew, by what grew (handle types, module names).
// Not a test: nothing passes or fails.
//
// The bridge is registered (an unregistered class costs handles in COM's
// own lookup under Wine's 64-bit prefix), the fakes are the C ones (a
// library built with the posix-thread C++ runtime leaves handles behind at
// every unload), and their journal goes to NUL, so that it does not grow.
#include <windows.h>
#include <objbase.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "bench.h"
#include "bench_bridge.h"
#include "bench_fakes.h"
#include "bench_registry.h"
#include "reply_table.h"
#include "vel_test.h"
#include "velservice.h"

namespace {

// What the process holds at one moment.
struct Snapshot {
  std::map<int, size_t> handles_by_type;  // by the system's object type number
  size_t private_kb = 0;
  std::set<std::wstring> modules;
};

// Private bytes are counted first, before the snapshot allocates anything of
// its own; the soak takes one snapshot and drops it before the baseline, so
// that the baseline's own allocations reuse what that one left committed.
Snapshot Take() {
  Snapshot s;
  // Private bytes: the committed private regions of the address space
  // (Wine's GetProcessMemoryInfo leaves PrivateUsage at 0).
  size_t private_bytes = 0;
  MEMORY_BASIC_INFORMATION region;
  const BYTE* at = nullptr;
  while (::VirtualQuery(at, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) private_bytes += region.RegionSize;
    const BYTE* next = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
    if (next <= at) break;  // the top of the address space
    at = next;
  }
  s.private_kb = private_bytes / 1024;
  s.handles_by_type = vel::test::CountOwnHandlesByType();
  HMODULE modules[1024];
  DWORD needed = 0;
  if (::EnumProcessModules(::GetCurrentProcess(), modules, sizeof modules, &needed)) {
    for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 1024; ++i) {
      wchar_t name[MAX_PATH] = L"";
      ::GetModuleFileNameW(modules[i], name, MAX_PATH);
      s.modules.insert(name);
    }
  }
  return s;
}

long long Growth(size_t before, size_t after) {
  return static_cast<long long>(after) - static_cast<long long>(before);
}

void PrintGrowth(const Snapshot& before, const Snapshot& after) {
  const size_t handles_before = vel::test::TotalHandles(before.handles_by_type);
  const size_t handles_after = vel::test::TotalHandles(after.handles_by_type);
  std::printf("soak: handles %+lld (%zu after the warm-up)\n", Growth(handles_before, handles_after), handles_before);
  std::printf("soak: private_kb %+lld (%zu after the warm-up)\n", Growth(before.private_kb, after.private_kb),
              before.private_kb);
  std::printf("soak: modules %+lld (%zu after the warm-up)\n", Growth(before.modules.size(), after.modules.size()),
              before.modules.size());
  std::map<int, size_t> types = before.handles_by_type;
  for (const auto& [type, count] : after.handles_by_type) types[type];
  for (const auto& [type, count] : types) {
    const size_t was = before.handles_by_type.count(type) ? before.handles_by_type.at(type) : 0;
    const size_t now = after.handles_by_type.count(type) ? after.handles_by_type.at(type) : 0;
    if (was != now) std::printf("soak:   handles of object type %d: %zu -> %zu\n", type, was, now);
  }
  for (const std::wstring& m : after.modules) {
    if (!before.modules.count(m)) std::printf("soak:   module loaded since: %s\n", vel::test::Narrow(m).c_str());
  }
  for (const std::wstring& m : before.modules) {
    if (!after.modules.count(m)) std::printf("soak:   module unloaded since: %s\n", vel::test::Narrow(m).c_str());
  }
  std::fflush(stdout);
}

constexpr DWORD kFirstAction = 5000;
constexpr DWORD kActions = 16;
constexpr DWORD kDispatched = 5100;  // its record names the fake in the install folder
constexpr DWORD kStated = 5101;      // its record names the fake by full path

// The machine the soak plays: the product's records, an install folder with
// the fake library, the fakes for the initialisation table and the key push
// in a folder added to the safe search, the bridge, the show event.
class Machine {
 public:
  Machine() {
    vel::test::ResetProductKeys();
    bridge::Reply keys;
    keys.bytes = {0xA9, 0x01, 0x08, 0xE0, 0xFF, 0xFF, 0x31, 0x01, 0x00};
    bridge::WriteReply(1, 8, keys);
    bridge::Reply wireless;
    wireless.bytes = {0x01, 0x01, 0x00, 0x00};
    bridge::WriteReply(1, 5, wireless);

    velbench::PlaceFake(install_.path(), L"Act.dll");
    vel::test::WriteString(HKEY_LOCAL_MACHINE, velbench::kProductKey, L"InstalledLocation", install_.path());
    velbench::PlaceInitLibraries(search_.path());
    velbench::PlaceFake(search_.path(), L"KeyPush.dll", L"fake_keypush");
    cookie_ = ::AddDllDirectory(search_.path().c_str());
    ::SetEnvironmentVariableW(L"VEL_FAKE_JOURNAL", L"NUL");

    for (DWORD i = 0; i < kActions; ++i) velSetActionDataStruct(VEL_DATABASE_GLOBAL, nullptr, &Record(kFirstAction + i, 0));
    PadRegButtonData dispatched = Record(kDispatched, 0);
    wcscpy_s(dispatched.padData.szActionDll, L"Act.dll");
    velSetActionDataStruct(VEL_DATABASE_GLOBAL, nullptr, &dispatched);
    PadRegButtonData stated = Record(kStated, 0);
    wcscpy_s(stated.padData.szActionDll, (install_.path() + L"\\Act.dll").c_str());
    velSetActionDataStruct(VEL_DATABASE_GLOBAL, nullptr, &stated);
    DWORD list[8];
    for (DWORD i = 0; i < 8; ++i) list[i] = kFirstAction + i;
    PadServrSetRegistry(HKEY_CURRENT_USER, velbench::kProductKey.c_str(), L"VMenuActionIDList", REG_BINARY,
                        reinterpret_cast<const BYTE*>(list), sizeof list);
    const DWORD brand = 5;
    PadServrSetRegistry(HKEY_LOCAL_MACHINE, velbench::kProductKey.c_str(), L"SystemBrand", REG_DWORD,
                        reinterpret_cast<const BYTE*>(&brand), sizeof brand);
    // The show event's owner is this process: showing the icon pulses it.
    show_event_ = ::CreateEventW(nullptr, FALSE, FALSE, VEL_SYSTRAY_SHOW_EVENT);
  }
  ~Machine() {
    if (show_event_ != nullptr) ::CloseHandle(show_event_);
    ::SetEnvironmentVariableW(L"VEL_FAKE_JOURNAL", nullptr);
    if (cookie_ != nullptr) ::RemoveDllDirectory(cookie_);
    bridge::ClearAll();
    vel::test::ResetProductKeys();
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  bool ok() const { return bridge_.registered() && show_event_ != nullptr; }

  static PadRegButtonData& Record(DWORD id, DWORD generation) {
    static PadRegButtonData record;
    std::memset(&record, 0, sizeof record);
    PadData& d = record.padData;
    d.padButton.ulButtonOrdinal = id;
    d.dwFlags = generation;
    d.dwIconId = id % 100;
    d.dwHelpId = id + 1;
    swprintf_s(d.szName, L"Action %lu, generation %lu", static_cast<unsigned long>(id),
               static_cast<unsigned long>(generation));
    wcscpy_s(d.szIcon, L"crvIcons.dll,3");
    wcscpy_s(d.szAssignment, L"Fn+F5");
    return record;
  }

 private:
  velbench::InprocBridge bridge_;
  vel::test::TempDir install_;
  vel::test::TempDir search_;
  DLL_DIRECTORY_COOKIE cookie_ = nullptr;
  HANDLE show_event_ = nullptr;
};

// The calls that answered other than they should, by what was called.
std::map<std::string, unsigned> g_failures;

void Check(const char* what, bool ok) {
  if (!ok) ++g_failures[what];
}

// One step of the mix; n counts the step's own runs. It answers how many
// export calls it made.
using Call = std::function<unsigned(unsigned n)>;

std::vector<Call> Mix(VMenuData& menu) {
  auto action = [](unsigned n) { return kFirstAction + n % kActions; };
  const Call record_write = [action](unsigned n) {
    Check("velSetActionDataStruct",
          velSetActionDataStruct(VEL_DATABASE_LOCAL, nullptr, &Machine::Record(action(n), n)) == S_OK);
    return 1u;
  };
  const Call record_read = [action](unsigned n) {
    PadRegButtonData record = {};
    record.padData.padButton.ulButtonOrdinal = action(n);
    Check("velGetActionDataStruct", velGetActionDataStruct(VEL_DATABASE_LOCAL, L"Default", &record) == S_OK);
    return 1u;
  };
  const Call remove = [action](unsigned n) {
    // The next action: its next read copies it from the Global database again.
    velRemoveActionStruct(action(n + 1));
    return 1u;
  };
  const Call value_write = [action](unsigned n) {
    Check("velSetActionDataString",
          velSetActionDataString(action(n), VEL_DATABASE_LOCAL, nullptr, L"AssignmentDisplay", L"Fn + F5") == S_OK);
    Check("velSetActionDataDword", velSetActionDataDword(action(n), VEL_DATABASE_LOCAL, nullptr, L"HelpId", n) == S_OK);
    return 2u;
  };
  const Call value_read = [action](unsigned n) {
    wchar_t text[VEL_TEXT_CHARS];
    DWORD number = 0;
    Check("velGetActionDataString",
          velGetActionDataString(action(n), VEL_DATABASE_LOCAL, nullptr, L"Name", text) == S_OK);
    Check("velGetActionDataDword",
          velGetActionDataDword(action(n), VEL_DATABASE_GLOBAL, nullptr, L"Flags", &number) == S_OK);
    return 2u;
  };
  const Call parameters = [](unsigned n) {
    DWORD number = 0;
    wchar_t text[VEL_TEXT_CHARS];
    Check("velSetParametersDword", velSetParametersDword(VEL_DATABASE_LOCAL, L"SoakCounter", n) == 0);
    Check("velGetParametersDword", velGetParametersDword(VEL_DATABASE_LOCAL, L"SoakCounter", &number) == 0);
    Check("velSetParametersString", velSetParametersString(VEL_DATABASE_LOCAL, L"SoakText", L"soak") == 0);
    Check("velGetParametersString", velGetParametersString(VEL_DATABASE_LOCAL, L"SoakText", text) == 0);
    return 4u;
  };
  const Call dispatch = [](unsigned n) {
    Check("crvExecAction", crvExecAction(PadButtonData{kDispatched, n % 2 == 0 ? 1u : 2u}) == S_OK);
    return 1u;
  };
  const Call state = [](unsigned) {
    PadButtonData data{kStated, 0};
    Check("velGetActionState", velGetActionState(&data) == S_OK);
    return 1u;
  };
  const Call key_push = [](unsigned n) {
    Check("crvExecActionEx", crvExecActionEx(kDispatched, reinterpret_cast<HANDLE>(UINT_PTR(n)), n) == S_OK);
    return 1u;
  };
  const Call menu_read = [&menu](unsigned) {
    Check("ReadVMenuData", ReadVMenuData(&menu) == S_OK);
    return 1u;
  };
  const Call menu_write = [&menu](unsigned) {
    const bool read = ReadVMenuData(&menu) == S_OK;
    Check("ReadVMenuData", read);
    if (!read) return 1u;
    Check("WriteVMenuData", WriteVMenuData(&menu) == 0);
    return 2u;
  };
  const Call tray = [](unsigned n) {
    DWORD state = n % 2;
    Check("CtrlSystray", CtrlSystray(CTRLSYSTRAY_SET, &state) == S_OK);
    Check("CtrlSystray", CtrlSystray(CTRLSYSTRAY_GET, &state) == S_OK);
    return 2u;
  };
  const Call hot_keys = [](unsigned n) {
    wchar_t list[VEL_KEY_LIST_CHARS];
    if (n % 2 == 0) {
      Check("crvGetHotKeys", crvGetHotKeys(list) == S_OK);
    } else {
      Check("crvGetBezlButtons", crvGetBezlButtons(list) == S_OK);
    }
    return 1u;
  };
  const Call wireless = [](unsigned) {
    DWORD lan = 0, wan = 0;
    Check("crvGetWirelessStatus", crvGetWirelessStatus(&lan, &wan) == S_OK && lan == 1);
    return 1u;
  };
  const Call machine = [](unsigned n) {
    wchar_t text[VEL_TEXT_CHARS];
    DWORD number = 0;
    switch (n % 8) {
      case 0:
        Check("velGetTargetDir", velGetTargetDir(text) == 0);
        return 1u;
      case 1:
        IsFalun();
        IsGrevik();
        IsHollis();
        return 3u;
      case 2:
        crvIsAdministrator();
        return 1u;
      case 3:
        velDetectWlanWwan();
        Check("crvIsATIUnit", crvIsATIUnit(&number) == S_OK);
        Check("crvIsReveseLang", crvIsReveseLang(&number) == S_OK);
        return 3u;
      case 4:
        Check("crvGetSystemBrand", crvGetSystemBrand(&number) == 0);
        velGetVELVersion(text);
        return 2u;
      case 5:
        velIsUIApplicationSupported();
        return 1u;
      case 6:
        Check("crvIsWideScreenType", crvIsWideScreenType(&number) == S_OK);
        return 1u;
      default:
        Check("crvTest", crvTest(text) == TRUE);
        Check("VUtilGetString", VUtilGetString(101, text) > 0);
        return 2u;
    }
  };
  const Call init = [](unsigned n) {
    // 87 loads a walk: one every few hundred calls.
    if (n % 16 != 0) return 0u;
    Check("velInitActions", velInitActions() == S_OK);
    return 1u;
  };
  // The common calls come more often than the rare ones.
  return {record_write, record_read, remove,     record_read, value_write, value_read, parameters, dispatch,
          record_read,  menu_read,   tray,       hot_keys,    record_write, state,      wireless,   machine,
          key_push,     record_read, menu_write, value_read,  dispatch,     init,       machine,    record_read};
}

} // namespace

namespace velbench {

int Soak(const std::vector<std::string>& args) {
  unsigned calls = 100000;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--calls" && i + 1 < args.size()) {
      calls = static_cast<unsigned>(std::strtoul(args[++i].c_str(), nullptr, 10));
    } else {
      std::fprintf(stderr, "usage: velbench soak [--calls N]\n");
      return 2;
    }
  }
  Machine machine;
  std::unique_ptr<VMenuData> menu(new (std::nothrow) VMenuData());
  if (!machine.ok() || !menu) {
    std::fprintf(stderr, "velbench: the soak's machine could not be set up\n");
    return 1;
  }
  const std::vector<Call> mix = Mix(*menu);
  std::vector<unsigned> runs(mix.size(), 0);
  unsigned made = 0;
  unsigned step = 0;
  auto run_until = [&](unsigned until, unsigned min_steps) {
    while (made < until || step < min_steps) {
      const size_t which = step % mix.size();
      made += mix[which](runs[which]++);
      ++step;
    }
  };
  // The warm-up: a tenth of the calls, and at least two full cycles.
  run_until(calls / 10, static_cast<unsigned>(2 * mix.size()));
  const unsigned warm_up = made;
  Take();  // the snapshot's own allocations, once (see Take)
  const Snapshot before = Take();
  const DWORD start = ::GetTickCount();
  run_until(calls, 0);
  const DWORD elapsed = ::GetTickCount() - start;
  const Snapshot after = Take();

  std::printf("soak: calls %u (warm-up %u, then %u in %lu ms)\n", made, warm_up, made - warm_up,
              static_cast<unsigned long>(elapsed));
  PrintGrowth(before, after);
  if (g_failures.empty()) std::printf("soak: failed calls 0\n");
  for (const auto& [what, count] : g_failures) std::printf("soak: failed calls of %s: %u\n", what.c_str(), count);
  return g_failures.empty() ? 0 : 1;
}

} // namespace velbench
