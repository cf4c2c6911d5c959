// The doctor's check of the firmware bridge, a part of the machine maker's
// package: whatever is wrong with it is told as that package's, with a mend
// a customer can carry out.
#include "doctor/bridge.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// Tests CheckBridge on facts made in memory. One set of facts describes a bridge that is
// registered as a service and answers; each row changes a copy of it into one state, and the
// finding is compared by verdict, words, mend and provider. Faults are expected as kExternal,
// which does not count as a problem of the product.
TEST(DoctorRules, Bridge) {
  // The fields for the query are left at their defaults, which stand for a bridge that was asked
  // and answered, as the first row expects.
  BridgeFacts registered;
  registered.class_registered = true;
  registered.local_service = L"crvwmiex";
  registered.local_service_installed = true;
  registered.service_installed = true;
  registered.hot_keys = L"425,";
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer; it works on the row's own
    // copy of the facts.
    void (*change)(BridgeFacts&);
    Verdict verdict;
    const wchar_t* words;
    const wchar_t* mend;
  };
  // The mend follows the kind of server: an installed service that fails is to be started first,
  // while a missing service or an in-process server leads straight to repair. The error codes are
  // written as unsigned hex and cast, since they are negative as 32-bit signed numbers.
  const Case cases[] = {
      {"answering", [](BridgeFacts&) {}, Verdict::kOk,
       L"registered (as the service crvwmiex) and answers: crvGetHotKeys gave \"425,\"", L""},
      {"not registered", [](BridgeFacts& f) { f.class_registered = false; }, Verdict::kExternal,
       L"The firmware bridge is not registered", L"install the machine maker's firmware bridge package for this machine"},
      {"failing",
       [](BridgeFacts& f) { f.query = static_cast<std::int32_t>(0x80080005u), f.query_explained = L"cannot start"; },
       Verdict::kExternal, L"but crvGetHotKeys answered 0x80080005: cannot start.",
       L"start its service (sc start crvwmiex) and ask again (velctl hotkeys); if it still fails, repair or reinstall "
       L"the machine maker's firmware bridge package"},
      {"failing, in process only",
       [](BridgeFacts& f) {
         // Without a service name the in-process server is the one told of. Its file is marked as
         // existing, so the finding gives the failed answer and not a missing file.
         f.local_service.clear(), f.inproc_server = L"C:\\x\\bridge.dll", f.inproc_server_exists = true,
                                  f.query = static_cast<std::int32_t>(0x80004005u);
       },
       Verdict::kExternal, L"registered (in process, C:\\x\\bridge.dll), but crvGetHotKeys answered 0x80004005",
       L"repair or reinstall the machine maker's firmware bridge package"},
      {"service gone",
       [](BridgeFacts& f) { f.local_service_installed = false, f.query = static_cast<std::int32_t>(0x80080005u); },
       Verdict::kExternal, L"The service crvwmiex it names is not installed.",
       L"repair or reinstall the machine maker's firmware bridge package"},
      {"server file gone",
       [](BridgeFacts& f) {
         f.local_service.clear(), f.inproc_server = L"C:\\x\\bridge.dll",
                                  f.query = static_cast<std::int32_t>(0x8007007Eu);
       },
       Verdict::kExternal, L"Its in-process server C:\\x\\bridge.dll is missing.", L"repair or reinstall"},
      {"not asked, without the library", [](BridgeFacts& f) { f.asked = false, f.query = -1; }, Verdict::kNote,
       L"registered (as the service crvwmiex); it was not asked, as that takes the library", L""},
      {"not asked, its server missing",
       [](BridgeFacts& f) {
         // A missing server file shows without asking the bridge, so this row is kExternal
         // although the row before it, also not asked, is a mere note.
         f.asked = false, f.local_service.clear(), f.inproc_server = L"C:\\x\\bridge.dll";
       },
       Verdict::kExternal, L"registered (in process, C:\\x\\bridge.dll), but it cannot be started. Its in-process server",
       L"repair or reinstall"},
      {"no server at all",
       [](BridgeFacts& f) { f.local_service.clear(), f.query = static_cast<std::int32_t>(0x80040154u); },
       Verdict::kExternal, L"The class names no server", L"repair or reinstall"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row keeps one row's change from reaching the next.
    BridgeFacts facts = registered;
    c.change(facts);
    const Findings found = CheckBridge(facts);
    const Finding* f = FindingWith(found, "bridge", c.verdict, c.words);
    ASSERT_NE(f, nullptr) << c.name << "\n" << Show(found);
    EXPECT_EQ(CountProblems(found), 0u) << c.name << ": the bridge is never this product's problem";
    EXPECT_NE(f->mend.find(c.mend), std::wstring::npos) << c.name << ": " << Narrow(f->mend);
    // The provider names whose package is to be mended, so it is filled for kExternal and empty
    // for the kOk and kNote rows.
    EXPECT_EQ(f->provider, c.verdict == Verdict::kExternal ? L"the machine maker's firmware bridge package" : L"")
        << c.name;
  }
}

}  // namespace
}  // namespace vel::test
