// IsHollis, IsFalun and IsGrevik against the board identifier the machine
// records, through the DLL's exports (by name and by ordinal).
#include <windows.h>

#include <optional>
#include <string>

#include "velservice.h"
#include "vel_test.h"

namespace vel::test {
namespace {

// Writes a board identifier as SystemID under the machine's product key, its Wow6432Node copy or
// both, then checks that IsHollis, IsFalun and IsGrevik answer for the right family. Table rows go
// through CheckFamilies, which clears the keys, stores the row's values and compares the three
// answers together, so a board claimed by two families fails as well. The registry is the state
// shared between rows, which is why clearing comes before writing. The last test compares the
// named exports with the same functions fetched by ordinal.
const std::wstring kProductKey = L"Software\\Corvane\\Corvane Vel";
const std::wstring kProductKeyWow = L"Software\\Wow6432Node\\Corvane\\Corvane Vel";

struct Families {
  BOOL hollis;
  BOOL falun;
  BOOL grevik;
};

// The braces fill Families by position, so the calls must stay in the order of its fields.
Families Ask() { return {IsHollis(), IsFalun(), IsGrevik()}; }

void ExpectFamilies(const Families& got, const Families& want, const std::string& name) {
  EXPECT_EQ(got.hollis, want.hollis) << name << ": IsHollis";
  EXPECT_EQ(got.falun, want.falun) << name << ": IsFalun";
  EXPECT_EQ(got.grevik, want.grevik) << name << ": IsGrevik";
}

constexpr Families kNone = {0, 0, 0};
constexpr Families kHollis = {1, 0, 0};
constexpr Families kFalun = {0, 1, 0};
constexpr Families kGrevik = {0, 0, 1};

struct FamilyCase {
  const char* name;
  std::optional<std::wstring> first;   // SystemID under the product key
  std::optional<std::wstring> second;  // SystemID under its Wow6432Node copy
  Families want;
};

// nullopt leaves the value absent, while an empty string is stored as a real, empty value; the
// fallback cases depend on that difference. A failed ASSERT returns from this function alone, so
// the calling loop still goes on to its next row.
void CheckFamilies(const FamilyCase& c) {
  ResetProductKeys();
  if (c.first) {
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"SystemID", *c.first), ERROR_SUCCESS) << c.name;
  }
  if (c.second) {
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProductKeyWow, L"SystemID", *c.second), ERROR_SUCCESS) << c.name;
  }
  ExpectFamilies(Ask(), c.want, c.name);
}

// 204 characters: more than the 260-byte limit.
const std::wstring kOverLimit = L"34BE" + std::wstring(200, L' ');

class PlatformFamily : public ProductKeysTest {};

TEST_F(PlatformFamily, SystemIdDecidesTheFamily) {
  // The whole text must match, ignoring case: blanks are not trimmed and a prefix is not enough.
  // In the 129-character row, 125 blanks and 34BE plus the terminator make 130 wide characters,
  // exactly 260 bytes.
  const FamilyCase cases[] = {
      {"no SystemID anywhere", std::nullopt, std::nullopt, kNone},
      {"Hollis in upper case", L"34BE", std::nullopt, kHollis},
      {"Hollis in lower case", L"34be", std::nullopt, kHollis},
      {"Hollis in mixed case", L"34bE", std::nullopt, kHollis},
      {"Falun", L"251F", std::nullopt, kFalun},
      {"Falun in lower case", L"251f", std::nullopt, kFalun},
      {"Grevik", L"10D3", std::nullopt, kGrevik},
      {"Grevik in lower case", L"10d3", std::nullopt, kGrevik},
      {"Wow6432Node copy only", std::nullopt, L"251F", kFalun},
      {"leading blank", L" 34BE", std::nullopt, kNone},
      {"trailing blank", L"34BE ", std::nullopt, kNone},
      {"longer text that begins with the identifier", L"34BE0", std::nullopt, kNone},
      {"shorter text", L"34B", std::nullopt, kNone},
      {"another board", L"1234", std::nullopt, kNone},
      {"129 characters: read whole, no match", std::wstring(125, L' ') + L"34BE", std::nullopt, kNone},
      {"over the limit", kOverLimit, std::nullopt, kNone},
  };
  for (const auto& c : cases) CheckFamilies(c);
}

TEST_F(PlatformFamily, TheWow6432NodeCopyIsReadOnlyWhenTheFirstReadFails) {
  // With one key behind both paths, the second write would replace the first: the first row would
  // end up holding 34BE and answer Hollis instead of Grevik.
  if (IsWow64()) {
    GTEST_SKIP() << "on 64-bit Windows the 32-bit library's product key and its Wow6432Node copy are one key";
  }
  // A successful first read settles the answer even when it matches no family. One character more
  // than 129 needs 262 bytes with its terminator, so that read fails and the copy's 251F decides.
  const FamilyCase cases[] = {
      {"both keys: only the first counts", L"10D3", L"34BE", kGrevik},
      {"an empty first value is a successful read", L"", L"34BE", kNone},
      {"129 characters: read, the copy is not", std::wstring(125, L' ') + L"34BE", L"251F", kNone},
      {"130 characters: over the limit, the copy counts", std::wstring(126, L' ') + L"34BE", L"251F", kFalun},
      {"over the limit, the copy counts", kOverLimit, L"34BE", kHollis},
  };
  for (const auto& c : cases) CheckFamilies(c);
}

TEST_F(PlatformFamily, ReadsTheLibrarysViewOfTheRealMachineKey) {
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"SystemID", L"251f"), ERROR_SUCCESS);
  ExpectFamilies(Ask(), kFalun, "product key");
  // Without this reset the 251f stored above could still be read first and hide the copy.
  ResetProductKeys();
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProductKeyWow, L"SystemID", L"10D3"), ERROR_SUCCESS);
  ExpectFamilies(Ask(), kGrevik, "Wow6432Node key");
  if (IsWow64()) {
    // The 64-bit view's product key is not the 32-bit library's.
    ResetProductKeys();
    ASSERT_EQ(WriteString64(HKEY_LOCAL_MACHINE, kProductKey, L"SystemID", L"34BE"), ERROR_SUCCESS);
    ExpectFamilies(Ask(), kNone, "64-bit view only");
  }
}

TEST_F(PlatformFamily, ExportsByOrdinalGiveTheSameAnswersAndLeaveNoHandle) {
  using Check = BOOL(WINAPI*)();
  ASSERT_NE(VelService(), nullptr);
  const struct {
    WORD ordinal;
    Check by_name;
  } exports[] = {{36, IsFalun}, {37, IsGrevik}, {38, IsHollis}};
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kProductKey, L"SystemID", L"251F"), ERROR_SUCCESS);
  // Counted after the setup write, so that a difference at the end comes from the calls in the
  // loop.
  const size_t handles = CountOwnHandles();
  for (const auto& e : exports) {
    auto by_ordinal = VelExportByOrdinal<Check>(e.ordinal);
    ASSERT_NE(by_ordinal, nullptr) << e.ordinal;
    EXPECT_EQ(by_ordinal(), e.by_name()) << e.ordinal;
    // Checked against the stored board too, since two equally wrong answers would pass the
    // comparison above.
    EXPECT_EQ(by_ordinal(), e.ordinal == 36 ? TRUE : FALSE) << e.ordinal;
  }
  EXPECT_EQ(CountOwnHandles(), handles);
}

} // namespace
} // namespace vel::test
