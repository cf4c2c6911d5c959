// The doctor's check of the firmware bridge.
#include "doctor/bridge.h"
#include "doctor_test.h"

namespace vel::test {
namespace {

// Runs CheckBridge over variations of one working registration and looks for the expected verdict
// and words. Each case copies the working facts, spoils some of them and passes the copy on, so no
// change reaches the next case. A bridge that was not asked gives a note as long as its server
// looks startable, but a problem once the server file is missing, since that needs no call to find
// out.
TEST(DoctorRules, Bridge) {
  BridgeFacts registered;
  registered.class_registered = true;
  registered.local_service = L"crvwmiex";
  registered.local_service_installed = true;
  registered.service_installed = true;
  registered.hot_keys = L"425,";
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they work
    // only on the facts passed in.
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
         // The service name has to go as well, or the class would still name a service beside the
         // in-process server. The cast is needed because the code lies above the largest signed
         // 32-bit value; it becomes negative, as failing COM results are.
         f.local_service.clear(), f.inproc_server = L"C:\\x\\crvbridge.dll",
                                  f.query = static_cast<std::int32_t>(0x8007007Eu);
       },
       Verdict::kProblem, L"Its in-process server C:\\x\\crvbridge.dll is missing."},
      {"not asked, without the library", [](BridgeFacts& f) { f.asked = false, f.query = -1; }, Verdict::kNote,
       L"registered (as the service crvwmiex); it was not asked, as that takes the library"},
      {"not asked, its server missing",
       [](BridgeFacts& f) {
         f.asked = false, f.local_service.clear(), f.inproc_server = L"C:\\x\\crvbridge.dll";
       },
       Verdict::kProblem, L"registered (in process, C:\\x\\crvbridge.dll), but it cannot be started. Its in-process server"},
      {"no server at all",
       [](BridgeFacts& f) { f.local_service.clear(), f.query = static_cast<std::int32_t>(0x80040154u); },
       Verdict::kProblem, L"The class names no server"},
  };
  for (const Case& c : cases) {
    BridgeFacts facts = registered;
    c.change(facts);
    const Findings found = CheckBridge(facts);
    EXPECT_TRUE(HasFinding(found, "bridge", c.verdict, c.words)) << c.name << "\n" << Show(found);
  }
}

}  // namespace
}  // namespace vel::test
