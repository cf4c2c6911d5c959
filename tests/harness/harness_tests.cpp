// The test environment does what the other suites rely on.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "vel_test.h"

namespace vel::test {
namespace {

// Tests the helpers and the Wine prefix that the other suites depend on. The cases compare a
// helper's answer with something known in another way, such as the environment, a key just
// written, a handle just opened or the exit code of a child process. The registry cases write
// under the product's own keys and rely on the reset to clear them.
TEST(Prefix, ProcessBitnessMatchesThePrefix) {
  const char* arch = std::getenv("VEL_WINE_ARCH");
  ASSERT_NE(arch, nullptr) << "run the suites through ctest or tests/wine/run.sh";
  // A 32-bit process runs under WOW64 only on 64-bit Windows, so the answer must be true for a
  // win64 prefix and false for any other.
  EXPECT_EQ(IsWow64(), std::string(arch) == "win64");
}

TEST(Prefix, Hklm64BitViewIsSeparateOnlyOn64BitWindows) {
  // Clears a probe key left in the default view, which would otherwise be mistaken for the one
  // created below.
  ResetProductKeys();
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Corvane\\Probe", 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  // The library's default view sees the key only where there is no redirection.
  EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Corvane\\Probe"), !IsWow64());
  ResetProductKeys();
}

TEST_F(ProductKeysTest, ResetDeletesTheProductKeysInBothViews) {
  ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, L"Software\\Corvane\\Corvane Vel", L"X", 1), ERROR_SUCCESS);
  // The nested key shows that the reset removes whole subtrees.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\Corvane\\Corvane Vel\\Schemes\\Default\\1", L"X", 1),
            ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Corvane\\Corvane Vel", L"X", 1), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\crvLog", L"Settings", 1), ERROR_SUCCESS);
  ResetProductKeys();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Corvane"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Corvane"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Corvane"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\crvLog"));
}

TEST_F(ProductKeysTest, ExactValuesKeepTheirSizeWithoutATerminatorAdded) {
  const std::wstring key = L"Software\\Corvane\\Corvane Vel";
  ASSERT_EQ(WriteUnterminatedString(HKEY_CURRENT_USER, key, L"Text", L"Yes"), ERROR_SUCCESS);
  // Three bytes make one whole character and half of another, a size that a string helper would
  // not write.
  const BYTE odd[] = {'A', 0, 'B'};
  ASSERT_EQ(WriteExactValue(HKEY_CURRENT_USER, key, L"Odd", REG_SZ, odd, sizeof odd), ERROR_SUCCESS);
  ASSERT_EQ(WriteExactValue(HKEY_CURRENT_USER, key, L"Empty", REG_SZ, nullptr, 0), ERROR_SUCCESS);
  const auto text = ReadValue(HKEY_CURRENT_USER, key, L"Text");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(text->data, std::vector<BYTE>({'Y', 0, 'e', 0, 's', 0}));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, key, L"Odd").value_or(RegValue{}).data, std::vector<BYTE>(odd, odd + 3));
  // The fallback holds one byte, so a missing value cannot pass for an empty one.
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, key, L"Empty").value_or(RegValue{REG_NONE, {1}}).data, std::vector<BYTE>());
}

TEST(Handles, CountFollowsOpenAndClose) {
  const size_t before = CountOwnHandles();
  // A count of zero before and after would let the comparisons below pass without measuring
  // anything.
  ASSERT_GT(before, 0u) << "the system's handle table gave no entry for this process";
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(CountOwnHandles(), before + 1);
  ::CloseHandle(event);
  EXPECT_EQ(CountOwnHandles(), before);
  // The counts by type must add up to the plain count.
  EXPECT_EQ(TotalHandles(CountOwnHandlesByType()), before);
}

struct VersionCase {
  const wchar_t* version;
  DWORD platform;
  DWORD major;
  DWORD minor;
};

TEST(ChildProcess, RunsUnderAnotherReportedWindowsVersion) {
  const VersionCase cases[] = {
      {L"win98", VER_PLATFORM_WIN32_WINDOWS, 4, 10},
      {L"win2k", VER_PLATFORM_WIN32_NT, 5, 0},
      {L"winxp", VER_PLATFORM_WIN32_NT, 5, 1},
      {L"win7", VER_PLATFORM_WIN32_NT, 6, 1},
      // Without a compatibility manifest, Windows 10 reports itself as 6.2.
      {L"win10", VER_PLATFORM_WIN32_NT, 6, 2},
  };
  const std::wstring probe = ExeDir() + L"\\version_probe.exe";
  for (const auto& c : cases) {
    const auto code = RunChild(probe, L"", c.version);
    ASSERT_TRUE(code.has_value()) << Narrow(c.version);
    // The same packing as in the probe: winxp gives 2 << 16 | 5 << 8 | 1 = 0x20501. The probe
    // exits with 0 when its query fails, which matches no row.
    EXPECT_EQ(*code, (c.platform << 16) | (c.major << 8) | c.minor) << Narrow(c.version);
  }
  // A version setting left behind would still apply to the probe the next time it ran.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\version_probe.exe"));
}

} // namespace
} // namespace vel::test
