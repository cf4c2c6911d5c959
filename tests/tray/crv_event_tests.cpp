// CcrvEvent: opening a named event by name, pulsing it, closing it.
#include <windows.h>

#include <string>

#include "tray/crv_event.h"
#include "tray_fixtures.h"
#include "vel_test.h"

namespace vel::test {
namespace {

// Every case names its own event, so that no case sees another's.
std::wstring EventName(const char* which) {
  // The process id keeps two runs of the tests at the same time from sharing an event. The copy
  // from char to wchar_t goes byte by byte, which holds for the ASCII names passed here.
  return L"VelTest CcrvEvent " + std::wstring(which, which + strlen(which)) + L" " +
         std::to_wstring(::GetCurrentProcessId());
}

TEST(CcrvEvent, MissingEventLeavesTheHandleNullAndPulseAnswersZero) {
  CcrvEvent event(EventName("missing").c_str());
  EXPECT_EQ(event.Handle(), nullptr);
  EXPECT_EQ(event.crvPulseEvent(), FALSE);
  EXPECT_EQ(event.Handle(), nullptr);
  EXPECT_EQ(event.crvOpenEvent(), nullptr);
}

// The object is built while no such event exists, so its handle starts out null; EventWaiter then
// creates the event and waits on it. The handle being set afterwards shows that the pulse tried
// the open again by itself.
TEST(CcrvEvent, AnEventCreatedAfterConstructionIsOpenedByThePulse) {
  const std::wstring name = EventName("late");
  CcrvEvent event(name.c_str());
  ASSERT_EQ(event.Handle(), nullptr);
  EventWaiter waiter(name);
  ASSERT_TRUE(waiter.ok());
  EXPECT_NE(event.crvPulseEvent(), FALSE);
  EXPECT_NE(event.Handle(), nullptr);
  EXPECT_TRUE(waiter.Released()) << "the waiting thread was released";
}

TEST(CcrvEvent, OpenKeepsTheFirstHandle) {
  const std::wstring name = EventName("open");
  HANDLE created = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(created, nullptr);
  {
    CcrvEvent event(name.c_str());
    HANDLE first = event.Handle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(event.crvOpenEvent(), first);
    EXPECT_EQ(event.crvPulseEvent(), TRUE);
    EXPECT_EQ(event.Handle(), first);
  }
  ::CloseHandle(created);
}

TEST(CcrvEvent, APulseWithNobodyWaitingSucceedsAndLeavesTheEventUnsignalled) {
  for (BOOL manual_reset : {TRUE, FALSE}) {
    const std::wstring name = EventName(manual_reset ? "idle manual" : "idle auto");
    HANDLE created = ::CreateEventW(nullptr, manual_reset, FALSE, name.c_str());
    ASSERT_NE(created, nullptr);
    {
      CcrvEvent event(name.c_str());
      EXPECT_NE(event.crvPulseEvent(), FALSE) << "manual reset " << manual_reset;
    }
    // A wait of 0 ms only looks at the state, and WAIT_TIMEOUT means unsignalled. It goes through
    // the creator's handle, which outlives the object under test and keeps the event in existence.
    EXPECT_EQ(::WaitForSingleObject(created, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "manual reset " << manual_reset;
    ::CloseHandle(created);
  }
}

TEST(CcrvEvent, HoldsOnlyTheRightToSignalOnAnInheritableHandle) {
  const std::wstring name = EventName("rights");
  HANDLE created = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(created, nullptr);
  {
    CcrvEvent event(name.c_str());
    ASSERT_NE(event.Handle(), nullptr);
    DWORD flags = 0;
    ASSERT_TRUE(::GetHandleInformation(event.Handle(), &flags));
    EXPECT_TRUE(flags & HANDLE_FLAG_INHERIT);
    // EVENT_MODIFY_STATE without SYNCHRONIZE: the handle cannot be waited on.
    EXPECT_EQ(::WaitForSingleObject(event.Handle(), 0), WAIT_FAILED);
    // The error code has to be read straight after the failed wait, before another call can
    // overwrite it.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(::SetEvent(event.Handle()));
  }
  ::CloseHandle(created);
}

TEST(CcrvEvent, ANameLongerThan259CharactersIsCutBeforeTheLookUp) {
  const std::wstring base = EventName("long");
  // With process id 1234 the base "VelTest CcrvEvent long 1234" has 27 characters, so 232 times x
  // bring it to exactly 259. The event exists under this cut name only, so the longer name finds
  // it only if its tail is dropped.
  const std::wstring cut = base + std::wstring(259 - base.size(), L'x');
  const std::wstring longer = cut + L"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy";
  HANDLE created = ::CreateEventW(nullptr, TRUE, FALSE, cut.c_str());
  ASSERT_NE(created, nullptr);
  {
    CcrvEvent event(longer.c_str());
    EXPECT_EQ(std::wstring(event.Name()), cut);
    EXPECT_NE(event.Handle(), nullptr) << "the event of the first 259 characters";
    EXPECT_NE(event.crvPulseEvent(), FALSE);
  }
  ::CloseHandle(created);
  CcrvEvent none(nullptr);
  EXPECT_EQ(std::wstring(none.Name()), L"");
  EXPECT_EQ(none.Handle(), nullptr);
}

TEST(CcrvEvent, TheDestructorClosesTheHandle) {
  const std::wstring name = EventName("close");
  HANDLE created = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(created, nullptr);
  // The count is taken with created already open, so that handle is on both sides of the
  // comparison. Ten rounds make one handle left behind per round show as a difference of ten.
  const size_t before = CountOwnHandles();
  for (int i = 0; i < 10; ++i) {
    CcrvEvent event(name.c_str());
    event.crvPulseEvent();
  }
  EXPECT_EQ(CountOwnHandles(), before);
  ::CloseHandle(created);
}

} // namespace
} // namespace vel::test
