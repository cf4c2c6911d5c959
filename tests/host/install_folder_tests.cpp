// The install-folder helper the library's own callers use.
#include <windows.h>

#include <algorithm>
#include <string>

#include "host/install.h"
#include "vel_test.h"

namespace vel::test {
namespace {

// Runs the install-folder helper against the registry, first with no location recorded and then
// with one. The buffer is filled with a non-zero pattern before each call, so any character the
// helper leaves untouched is noticed.
class InstallFolderHelper : public ProductKeysTest {};

TEST_F(InstallFolderHelper, ClearsTheWholeBufferSoThatNoFolderReadsAsEmpty) {
  WCHAR folder[MAX_PATH];
  std::fill(std::begin(folder), std::end(folder), L'\xBDBD');
  EXPECT_EQ(vel::host::GetInstallFolder(folder), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(std::all_of(std::begin(folder), std::end(folder), [](WCHAR c) { return c == L'\0'; }));

  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, L"Software\\Corvane\\Corvane Vel", L"InstalledLocation", L"C:\\Vel"),
            ERROR_SUCCESS);
  std::fill(std::begin(folder), std::end(folder), L'\xBDBD');
  EXPECT_EQ(vel::host::GetInstallFolder(folder), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(folder), L"C:\\Vel");
  // The path fills positions 0 to 5, so everything from 6 on must be zero.
  EXPECT_TRUE(std::all_of(folder + 6, std::end(folder), [](WCHAR c) { return c == L'\0'; }));
}

} // namespace
} // namespace vel::test
