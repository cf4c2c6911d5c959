// The firmware queries against the platform calls they make: crvGetHotKeys
// against the bare sequence of every call the export makes (the
// service-manager lookup, the Program Files expansion, the reply buffer, the
// bridge object's creation, run and interface query, the call with its two
// arrays, the reply's shape check and the element reads, the releases), both
// through the same stand-in bridge registered in process, in the same run.
// Nothing is cached on either side.
#include <cstdio>
#include <string>

#include "bench.h"
#include "bench_bridge.h"
#include "reply_table.h"
#include "velservice.h"

namespace {

using velbench::BareHotKeys;

double HotKeys(const velbench::Options& options) {
  const velbench::InprocBridge in_process;
  if (!in_process.registered()) {
    std::fprintf(stderr, "velbench: cannot register crvbridge.dll\n");
    return 0.0;
  }
  bridge::Reply reply;
  reply.bytes = {0x08, 0xE0, 0x09, 0xE0, 0xFF, 0xFF, 0x31, 0x01};
  bridge::WriteReply(1, 8, reply);

  wchar_t check[VEL_KEY_LIST_CHARS] = L"";
  if (crvGetHotKeys(check) != S_OK || std::wstring(check) != L"57352,57353,") {
    std::fprintf(stderr, "velbench: crvGetHotKeys does not answer from the stand-in bridge\n");
  }
  auto ours = [] {
    wchar_t list[VEL_KEY_LIST_CHARS];
    crvGetHotKeys(list);
  };
  // Each call costs milliseconds under Wine (the service manager is a
  // separate process): fewer calls per round.
  const double ratio = velbench::MedianRatio(options, options.iterations / 4, ours, BareHotKeys);

  bridge::ClearAll();
  return ratio;
}

} // namespace

VELBENCH_FIGURE("hotkeys", HotKeys);
