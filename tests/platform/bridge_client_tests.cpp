// CClientcrvwmiex against the stand-in bridge: every shape of a firmware
// call (class not registered, no interface, a failing method, a reply of
// the wrong length, sizes 0, request bytes), what the bridge receives, that
// both arrays and the object are released on every path, the shared folder
// and the service lookup.
#include <windows.h>
#include <objbase.h>

#include <thread>

#include "bridge_fixture.h"
#include "common/owners.h"
#include "common/status.h"
#include "platform/client_crvwmiex.h"

namespace vel::test {
namespace {

// Every return code is preset to this, so a test can tell a code the call wrote, such as 0, 3, 5
// or 7, from one it left alone. The bridge also reports it back as return_code_in.
constexpr ULONG kPreset = 0xFFFF;
// Differs from the 0x55 the tests use as reply filler, so a single copied byte shows up in
// Untouched.
constexpr BYTE kUntouched = 0xBD;
constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

// Counts the task-memory blocks (SAFEARRAY descriptors and data among them)
// allocated and freed while it is registered.
class MallocSpy final : public IMallocSpy {
 public:
  // Only differences between two readings mean something: blocks that COM holds on to between
  // calls are part of the number.
  long Outstanding() const { return allocs_ - frees_; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
      *ppv = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the spy has static storage. A Release by COM must not destroy
  // it, so no real reference count is kept.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T size) override { return size; }
  // A failed allocation arrives here as null and is not counted, since no free will follow it.
  STDMETHODIMP_(void*) PostAlloc(void* actual) override {
    if (actual != nullptr) ++allocs_;
    return actual;
  }
  // spyed is false for a block allocated before the spy was registered. Counting its release would
  // lower Outstanding without a matching allocation and could hide a leak of another block.
  STDMETHODIMP_(void*) PreFree(void* request, BOOL spyed) override {
    if (request != nullptr && spyed) ++frees_;
    return request;
  }
  STDMETHODIMP_(void) PostFree(BOOL) override {}
  // COM reallocates the pointer stored in new_request, so it has to be set even when nothing is
  // changed. Neither realloc hook touches the counters: a resized block stays one outstanding
  // block.
  STDMETHODIMP_(SIZE_T) PreRealloc(void* request, SIZE_T size, void** new_request, BOOL) override {
    *new_request = request;
    return size;
  }
  STDMETHODIMP_(void*) PostRealloc(void* actual, BOOL) override { return actual; }
  STDMETHODIMP_(void*) PreGetSize(void* request, BOOL) override { return request; }
  STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T size, BOOL) override { return size; }
  STDMETHODIMP_(void*) PreDidAlloc(void* request, BOOL) override { return request; }
  STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  STDMETHODIMP_(void) PreHeapMinimize() override {}
  STDMETHODIMP_(void) PostHeapMinimize() override {}

 private:
  long allocs_ = 0;
  long frees_ = 0;
};

// The members start from values that a test can recognise as unwritten, so a failed call can be
// checked for what it left alone as well as for its result.
struct Outcome {
  HRESULT hr;
  ULONG ret_code;
  std::vector<BYTE> out;  // dwSizeOut bytes and 8 bytes past them
};

// Makes one call with a fresh client. The buffer is 8 bytes longer than the size announced: for
// 128 it has 136 bytes, and bytes 128 to 135 catch a copy that runs over. An empty request and a
// size of 0 are passed as null pointers, not as pointers to empty storage.
Outcome Exec(ULONG type, ULONG size_out, const std::vector<BYTE>& request = {}) {
  Outcome o{E_UNEXPECTED, kPreset, std::vector<BYTE>(size_out + 8, kUntouched)};
  CClientcrvwmiex client;
  o.hr = client.crvExecMethodEx(kCmd, type, static_cast<ULONG>(request.size()), size_out, &o.ret_code,
                                request.empty() ? nullptr : request.data(), size_out ? o.out.data() : nullptr);
  return o;
}

// With from set to 128 only the guard bytes are checked; with the default the whole buffer is. An
// empty range counts as untouched.
bool Untouched(const std::vector<BYTE>& bytes, size_t from = 0) {
  for (size_t i = from; i < bytes.size(); ++i) {
    if (bytes[i] != kUntouched) return false;
  }
  return true;
}

using BridgeClient = BridgeTest;

TEST_F(BridgeClient, AnsweredCallCopiesTheReplyAndTheReturnCode) {
  std::vector<BYTE> table(128);
  // The bytes run from 1 to 128, each value once and none of them zero or the fill value 0xBD, so
  // a shifted, partial or missing copy cannot compare equal.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<BYTE>(i + 1);
  SetReply(kKeyTable, table, 7);
  const Outcome o = Exec(kKeyTable, 128);
  EXPECT_EQ(o.hr, S_OK);
  EXPECT_EQ(o.ret_code, 7u);
  EXPECT_EQ(std::vector<BYTE>(o.out.begin(), o.out.begin() + 128), table);
  EXPECT_TRUE(Untouched(o.out, 128)) << "bytes past dwSizeOut were written";

  // What the bridge received: no request, a reply array of 128, the preset.
  const auto call = bridge::ReadCall(kCmd, kKeyTable);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->count, 1u);
  EXPECT_EQ(call->size_in, 0u);
  EXPECT_EQ(call->size_out, 128u);
  EXPECT_EQ(call->return_code_in, kPreset);
  // The array is absent but its type is still declared: a null array travels as a byte array type
  // with kNoArray as its element count, not as an empty variant.
  EXPECT_EQ(call->request_type, kByteArray);
  EXPECT_EQ(call->request_elements, bridge::kNoArray);
  EXPECT_EQ(call->reply_type, kByteArray);
  EXPECT_EQ(call->reply_elements, 128u);
}

TEST_F(BridgeClient, ShortReplyBytesLeaveTheRestOfTheArrayZero) {
  // Two bytes are set without an element count, so the reply keeps the four elements asked for and
  // passes the client's length check. Compare the cases that set elements, where the length itself
  // differs.
  SetReply(kWirelessState, Bytes("01 01"));
  const Outcome o = Exec(kWirelessState, 4);
  EXPECT_EQ(o.hr, S_OK);
  EXPECT_EQ(o.ret_code, 0u);
  EXPECT_EQ(std::vector<BYTE>(o.out.begin(), o.out.begin() + 4), Bytes("01 01 00 00"));
}

// The bridge has three bytes ready, but with a size of 0 there is no array to put them in. That is
// a success with return code 5, not the length mismatch that would give 3.
TEST_F(BridgeClient, SizesZeroSendNullArraysAndCopyNothing) {
  SetReply(kKeyTable, Bytes("01 02 03"), 5);
  ULONG ret_code = kPreset;
  CClientcrvwmiex client;
  EXPECT_EQ(client.crvExecMethodEx(kCmd, kKeyTable, 0, 0, &ret_code, nullptr, nullptr), S_OK);
  EXPECT_EQ(ret_code, 5u) << "the return code is whatever the bridge wrote";
  const auto call = bridge::ReadCall(kCmd, kKeyTable);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->request_type, kByteArray);
  EXPECT_EQ(call->request_elements, bridge::kNoArray);
  EXPECT_EQ(call->reply_type, kByteArray);
  EXPECT_EQ(call->reply_elements, bridge::kNoArray);
}

TEST_F(BridgeClient, RequestBytesTravelInAByteArray) {
  SetReply(kWirelessState, Bytes("01 00 00 00"));
  const Outcome o = Exec(kWirelessState, 4, Bytes("10 20 30"));
  EXPECT_EQ(o.hr, S_OK);
  const auto call = bridge::ReadCall(kCmd, kWirelessState);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->size_in, 3u);
  EXPECT_EQ(call->request_type, kByteArray);
  EXPECT_EQ(call->request_elements, 3u);
  EXPECT_EQ(call->request, Bytes("10 20 30"));
}

TEST_F(BridgeClient, AReplyOfAnotherLengthGivesReturnCodeThreeAndCopiesNothing) {
  // One element too few, one too many and none at all: the length must match exactly, so a longer
  // reply is refused too and not cut to 128.
  for (DWORD elements : {127u, 129u, 0u}) {
    // The bridge is told to answer with return code 0 and S_OK, so the 3 expected below can only
    // come from the client. A caller that looks at the HRESULT alone would take this for a
    // success.
    SetReply(kKeyTable, std::vector<BYTE>(130, 0x55), 0, S_OK, elements);
    const Outcome o = Exec(kKeyTable, 128);
    EXPECT_EQ(o.hr, S_OK) << elements << " elements";
    EXPECT_EQ(o.ret_code, 3u) << elements << " elements";
    EXPECT_TRUE(Untouched(o.out)) << elements << " elements";
  }
}

TEST_F(BridgeClient, AFailingMethodReturnsItsHresultAndLeavesTheReplyUntouched) {
  SetReply(kKeyTable, std::vector<BYTE>(128, 0x55), 0, E_ACCESSDENIED);
  const Outcome o = Exec(kKeyTable, 128);
  EXPECT_EQ(o.hr, E_ACCESSDENIED);
  EXPECT_TRUE(Untouched(o.out));
  // One recorded call shows that the error came out of the method itself and not from creating the
  // object.
  EXPECT_EQ(CallCount(kKeyTable), 1u);
}

TEST_F(BridgeClient, AnObjectWithoutTheInterfaceGivesEFail) {
  ASSERT_EQ(bridge::SetRefuseInterface(true), ERROR_SUCCESS);
  SetReply(kKeyTable, std::vector<BYTE>(128, 0x55));
  const Outcome o = Exec(kKeyTable, 128);
  // The client reports a missing interface as E_FAIL, not as E_NOINTERFACE. The count of 0 below
  // shows that the method was not reached.
  EXPECT_EQ(o.hr, E_FAIL);
  EXPECT_EQ(o.ret_code, kPreset);
  EXPECT_TRUE(Untouched(o.out));
  EXPECT_EQ(CallCount(kKeyTable), 0u);
}

TEST_F(BridgeClient, AClassThatIsNotRegisteredGivesTheCreationFailure) {
  ASSERT_EQ(UnregisterInprocBridge(), S_OK);
  const Outcome o = Exec(kKeyTable, 128);
  EXPECT_EQ(o.hr, kClassNotRegistered);
  EXPECT_EQ(o.ret_code, kPreset) << "the return code keeps the caller's preset";
  EXPECT_TRUE(Untouched(o.out));
  // Restores the registration made by SetUp, which TearDown expects to remove with S_OK.
  ASSERT_EQ(RegisterInprocBridge(), S_OK);
}

TEST_F(BridgeClient, WithoutComOnTheThreadTheCallFailsAndInitialisesNothing) {
  Outcome o{};
  // Starts as S_OK so that the expected CO_E_NOTINITIALIZED can only come from the worker having
  // run its query.
  HRESULT after = S_OK;
  // COM is initialised per thread. The fixture has set up a single-threaded apartment on the
  // test's own thread, which does not extend to this worker, so the creation inside Exec has to
  // fail.
  std::thread worker([&] {
    o = Exec(kKeyTable, 128);
    // Still not initialised: the client never calls CoInitialize(Ex).
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    after = ::CoGetApartmentType(&type, &qualifier);
  });
  // The worker writes o and after by reference, so neither may be read before the join.
  worker.join();
  EXPECT_EQ(o.hr, CO_E_NOTINITIALIZED);
  EXPECT_EQ(o.ret_code, kPreset);
  EXPECT_EQ(after, CO_E_NOTINITIALIZED);
}

TEST_F(BridgeClient, BadPointersAreRefusedBeforeAnythingIsCreated) {
  SetReply(kKeyTable, std::vector<BYTE>(128, 0x55));
  CClientcrvwmiex client;
  BYTE out[128];
  ULONG ret_code = kPreset;
  // The three refusals are a null return code pointer, a null output buffer with size 128, and a
  // null request with size 4. A null pointer is accepted only where its size is 0, as in the
  // SizesZero case.
  EXPECT_EQ(client.crvExecMethodEx(kCmd, kKeyTable, 0, 128, nullptr, nullptr, out), E_INVALIDARG);
  EXPECT_EQ(client.crvExecMethodEx(kCmd, kKeyTable, 0, 128, &ret_code, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(client.crvExecMethodEx(kCmd, kKeyTable, 4, 128, &ret_code, nullptr, out), E_INVALIDARG);
  EXPECT_EQ(ret_code, kPreset);
  EXPECT_EQ(CallCount(kKeyTable), 0u);
}

TEST_F(BridgeClient, ArraysAndTheObjectAreReleasedOnEveryPath) {
  // Each arrange function sets up one way for the call to end. They capture nothing, so they
  // convert to plain function pointers, and a failed ASSERT inside one returns from that function
  // only, not from the test.
  struct Shape {
    const char* name;
    void (*arrange)();
  } const shapes[] = {
      {"answered", [] { SetReply(kKeyTable, std::vector<BYTE>(128, 0x55)); }},
      {"failing method", [] { SetReply(kKeyTable, {}, 0, E_ACCESSDENIED); }},
      // The bridge replaces the reply array: the client destroys the new one.
      {"wrong length", [] { SetReply(kKeyTable, {}, 0, S_OK, 127u); }},
      {"no interface", [] { ASSERT_EQ(bridge::SetRefuseInterface(true), ERROR_SUCCESS); }},
      {"not registered", [] { ASSERT_EQ(UnregisterInprocBridge(), S_OK); }},
  };
  // The spy outlives the case: COM keeps a spy whose blocks are not all
  // freed yet (E_ACCESSDENIED from the revocation) until they are.
  static MallocSpy spy;
  ASSERT_EQ(::CoRegisterMallocSpy(&spy), S_OK);
  for (const auto& shape : shapes) {
    // Clears what the previous shape arranged, and the registration after it makes up for a shape
    // that removed it. Both must come before arrange, or they would undo the new setup.
    ResetProductKeys();
    ASSERT_EQ(RegisterInprocBridge(), S_OK);
    shape.arrange();
    Exec(kKeyTable, 128, Bytes("01 02"));  // warm-up: first-use allocations of COM itself
    // Read after the warm-up call, so that what COM caches on first use is already included and a
    // difference of even one block belongs to the call under test.
    const long before = spy.Outstanding();
    const Outcome o = Exec(kKeyTable, 128, Bytes("01 02"));
    EXPECT_EQ(spy.Outstanding(), before) << shape.name << ": task memory left behind (hr " << std::hex << o.hr << ")";
    // The spy sees task memory only; an object that was not released shows up here instead,
    // through the bridge's own count of live objects.
    EXPECT_EQ(BridgeCanUnloadNow(), S_OK) << shape.name << ": a bridge object is still alive";
  }
  const HRESULT revoked = ::CoRevokeMallocSpy();
  EXPECT_TRUE(revoked == S_OK || revoked == E_ACCESSDENIED) << std::hex << revoked;
  // The last shape leaves the bridge unregistered, and TearDown expects to find it registered.
  ASSERT_EQ(RegisterInprocBridge(), S_OK);
}

// ---------------------------------------------------------------------------
// The shared folder and the service

std::wstring ProgramFiles() {
  // The variable is expanded in this process's own environment, so a 32-bit test program gets the
  // 32-bit folder, just as the client in the same process does.
  wchar_t folder[MAX_PATH];
  ::ExpandEnvironmentStringsW(L"%ProgramFiles%", folder, MAX_PATH);
  return folder;
}

TEST(SharedFolder, IsCorvaneSharedUnderTheProgramFilesFolder) {
  wchar_t buffer[MAX_PATH];
  EXPECT_EQ(CClientcrvwmiex::crvGetCorvaneSharedDir(MAX_PATH, buffer), S_OK);
  EXPECT_EQ(std::wstring(buffer), ProgramFiles() + L"\\Corvane\\Shared\\");
  if (IsWow64()) {
    // A 32-bit process on 64-bit Windows: the 32-bit program folder.
    EXPECT_NE(std::wstring(buffer).find(L"(x86)"), std::wstring::npos) << Narrow(buffer);
  }
}

// The size counts characters including the terminator. With the length of Program Files plus 4,
// three characters of the rest fit, so the text ends in "\Co". If the variable's expansion itself
// does not fit, the result is an empty string and not a cut path.
TEST(SharedFolder, TooSmallBuffersGiveInsufficientBufferWithinTheirSize) {
  const std::wstring whole = ProgramFiles() + L"\\Corvane\\Shared\\";
  struct {
    const char* name;
    DWORD size;
    HRESULT hr;
    std::wstring text;
  } const cases[] = {
      {"exactly fits", static_cast<DWORD>(whole.size() + 1), S_OK, whole},
      {"one short: the last backslash cut", static_cast<DWORD>(whole.size()), vel::kInsufficientBuffer,
       whole.substr(0, whole.size() - 1)},
      {"Program Files fits, Corvane does not", static_cast<DWORD>(ProgramFiles().size() + 4), vel::kInsufficientBuffer,
       whole.substr(0, ProgramFiles().size() + 3)},
      {"the expansion does not fit", 5, vel::kInsufficientBuffer, L""},
  };
  for (const auto& c : cases) {
    wchar_t buffer[MAX_PATH + 8];
    std::fill(std::begin(buffer), std::end(buffer), static_cast<wchar_t>(0xBDBD));
    EXPECT_EQ(CClientcrvwmiex::crvGetCorvaneSharedDir(c.size, buffer), c.hr) << c.name;
    EXPECT_EQ(std::wstring(buffer), c.text) << c.name;
    // The array is longer than any size passed in, so a write past the announced size lands in the
    // fill pattern and is found here.
    for (size_t i = c.size; i < MAX_PATH + 8; ++i) ASSERT_EQ(buffer[i], static_cast<wchar_t>(0xBDBD)) << c.name;
  }
  wchar_t untouched[4] = {L'x', L'y', 0, 0};
  // With a size of 0 there is no room even for a terminator, so the buffer must stay as it was. A
  // null buffer is a different error, E_FAIL.
  EXPECT_EQ(CClientcrvwmiex::crvGetCorvaneSharedDir(0, untouched), vel::kInsufficientBuffer);
  EXPECT_EQ(untouched[0], L'x');
  EXPECT_EQ(CClientcrvwmiex::crvGetCorvaneSharedDir(MAX_PATH, nullptr), E_FAIL);
}

// A service entry named "crvwmiex", made and removed through the service
// control manager.
class ServiceEntry : public ::testing::Test {
 protected:
  // Runs after a failed assertion as well, so that no entry stays behind on the machine for later
  // tests.
  void TearDown() override { Delete(); }
  static bool Create() {
    unique_schandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    // The program path is quoted because the folder may contain spaces, and the argument follows
    // outside the quotes.
    const std::wstring command = L"\"" + ExeDir() + L"\\crvwmiex.exe\" service";
    unique_schandle service(::CreateServiceW(manager.get(), L"crvwmiex", L"crvwmiex (test)", SERVICE_ALL_ACCESS,
                                             SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                             command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    return static_cast<bool>(service);
  }
  // Does nothing when there is no such service. DeleteService only marks the entry; it disappears
  // once the last open handle to it is closed, so a handle held elsewhere would make a following
  // Create fail.
  static void Delete() {
    unique_schandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    unique_schandle service(::OpenServiceW(manager.get(), L"crvwmiex", DELETE));
    if (service) ::DeleteService(service.get());
  }
};

TEST_F(ServiceEntry, IsInstalledAsksTheServiceControlManager) {
  // Removes an entry that an interrupted earlier run may have left, which would make the first
  // check fail.
  Delete();
  EXPECT_FALSE(CClientcrvwmiex::IsInstalled(L"crvwmiex"));
  ASSERT_TRUE(Create());
  EXPECT_TRUE(CClientcrvwmiex::IsInstalled(L"crvwmiex"));
  EXPECT_TRUE(CClientcrvwmiex::IsInstalled(L"CRVWMIEX")) << "service names are compared without regard to case";
  EXPECT_FALSE(CClientcrvwmiex::IsInstalled(L"crvwmiex-not-there"));
  EXPECT_FALSE(CClientcrvwmiex::IsInstalled(nullptr));
  Delete();
  EXPECT_FALSE(CClientcrvwmiex::IsInstalled(L"crvwmiex"));
}

TEST_F(ServiceEntry, TheClientRecordsTheServiceAndItsPath) {
  wchar_t shared[MAX_PATH];
  ASSERT_EQ(CClientcrvwmiex::crvGetCorvaneSharedDir(MAX_PATH, shared), S_OK);
  Delete();
  {
    // The lookup result is a member that can be read straight after construction. The path is
    // filled in even when the service is missing, and it is built from the shared folder, not from
    // a service entry.
    CClientcrvwmiex client;
    EXPECT_EQ(client.m_hrService, E_FAIL);
    EXPECT_EQ(std::wstring(client.m_szServicePath), std::wstring(shared) + L"crvwmiex.exe");
  }
  ASSERT_TRUE(Create());
  CClientcrvwmiex client;
  EXPECT_EQ(client.m_hrService, S_OK);
}

TEST_F(BridgeClient, WithoutTheServiceTheBridgeIsStillCalled) {
  // A precondition and not the subject of the test: with the service present, the E_FAIL expected
  // below would not appear.
  ASSERT_FALSE(CClientcrvwmiex::IsInstalled(L"crvwmiex"));
  SetReply(kWirelessState, Bytes("01 01 00 00"));
  CClientcrvwmiex client;
  EXPECT_EQ(client.m_hrService, E_FAIL);
  BYTE out[4] = {};
  ULONG ret_code = kPreset;
  EXPECT_EQ(client.crvExecMethodEx(kCmd, kWirelessState, 0, 4, &ret_code, nullptr, out), S_OK);
  EXPECT_EQ(ret_code, 0u);
  EXPECT_EQ(CallCount(kWirelessState), 1u);
}

} // namespace
} // namespace vel::test
