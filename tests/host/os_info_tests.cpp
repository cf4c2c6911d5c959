// COsInfo for real: in this process, in child processes under the Windows
// versions Wine can report, and the ProductType read against the registry.
#include <windows.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "../store/store_test.h"
#include "host/os_info.h"
#include "vel_test.h"

namespace vel::test {
namespace {

// The fields in their order: the default list and other readers use them directly.
static_assert(!std::is_polymorphic_v<COsInfo>, "no virtual operations");
static_assert(offsetof(COsInfo, m_Os) == 0 && offsetof(COsInfo, m_OsType) == 4 &&
                  offsetof(COsInfo, m_dwServicePack) == 8 && offsetof(COsInfo, m_osvi) == 12 &&
                  offsetof(COsInfo, m_lRet) == 12 + 284,
              "m_Os, m_OsType, m_dwServicePack, the version record, m_lRet");

TEST(OsInfo, RecordsWhatWindowsReportsAndClassifiesIt) {
  OSVERSIONINFOEXW expected = {};
  expected.dwOSVersionInfoSize = sizeof expected;
  ASSERT_TRUE(::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&expected)));
  const COsInfo info;
  EXPECT_EQ(info.m_lRet, 0);
  EXPECT_EQ(info.m_osvi.dwOSVersionInfoSize, sizeof(OSVERSIONINFOEXW));
  EXPECT_EQ(info.m_osvi.dwPlatformId, expected.dwPlatformId);
  EXPECT_EQ(info.m_osvi.dwMajorVersion, expected.dwMajorVersion);
  EXPECT_EQ(info.m_osvi.dwMinorVersion, expected.dwMinorVersion);
  EXPECT_EQ(info.m_osvi.dwBuildNumber, expected.dwBuildNumber);
  EXPECT_EQ(std::wstring(info.m_osvi.szCSDVersion), std::wstring(expected.szCSDVersion));
  EXPECT_EQ(info.m_osvi.wProductType, expected.wProductType);
  // The test prefix reports an NT workstation of major version 6 (Windows 7,
  // or 10 as a program without a manifest sees it).
  EXPECT_EQ(info.m_Os, vel::host::kOsVistaOrLater);
  EXPECT_EQ(info.m_OsType, vel::host::kEditionProfessional);
  EXPECT_EQ(info.m_dwServicePack, expected.wServicePackMajor);
}

struct ReportedCase {
  const wchar_t* version;
  DWORD os;
  DWORD os_type;
  DWORD service_pack;
};

TEST(OsInfo, UnderEachReportedWindowsVersion) {
  // What Wine reports: win98 is 4.10 " A " (Second Edition, platform 1);
  // win2k and winxp are workstations with their last service pack; win7 is
  // 6.1 SP 1 with the server product type (3), which the rule for servers of
  // versions other than 5.0 and 5.2 names Server 4.0; win10 shows as 6.2 to a
  // program without a compatibility manifest.
  const ReportedCase cases[] = {
      {L"win98", vel::host::kOsWin98Se, 0, 0},
      {L"win2k", vel::host::kOsWin2000, vel::host::kEditionProfessional, 4},
      {L"winxp", vel::host::kOsWinXp, vel::host::kEditionProfessional, 3},
      {L"win7", vel::host::kOsVistaOrLater, vel::host::kEditionServer4, 1},
      {L"win10", vel::host::kOsVistaOrLater, vel::host::kEditionProfessional, 0},
  };
  const std::wstring probe = ExeDir() + L"\\os_info_probe.exe";
  for (const auto& c : cases) {
    const auto code = RunChild(probe, L"", c.version);
    ASSERT_TRUE(code.has_value()) << Narrow(c.version);
    EXPECT_EQ(*code & 0xFF, c.os) << Narrow(c.version) << ": m_Os";
    EXPECT_EQ((*code >> 8) & 0xFF, c.os_type) << Narrow(c.version) << ": m_OsType";
    EXPECT_EQ((*code >> 16) & 0xFF, c.service_pack) << Narrow(c.version) << ": m_dwServicePack";
    EXPECT_EQ(*code >> 24, 0u) << Narrow(c.version) << ": m_lRet";
  }
}

class ProductTypeRead : public ProductKeysTest {};

TEST_F(ProductTypeRead, ReadsTheProductOptionsValueWithItsLimit) {
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
  vel::host::OsVersionFacts basic;
  basic.obtained = true;
  basic.platform_id = 2;
  basic.major = 5;
  auto edition = [&]() {
    vel::host::ReadProductTypeText(basic);
    return vel::host::ClassifyOs(basic).os_type;
  };
  const size_t handles = CountOwnHandles();
  // The machine's own value: Wine records a workstation as "WinNT".
  EXPECT_EQ(edition(), vel::host::kEditionWorkstation4);
  EXPECT_EQ(basic.product_type_status, ERROR_SUCCESS);
  EXPECT_EQ(CountOwnHandles(), handles);

  // HKEY_LOCAL_MACHINE pointed at an empty scratch key: the product-options
  // key can be missing or hold any value.
  ScratchRoot hklm(HKEY_LOCAL_MACHINE, 0);
  ASSERT_TRUE(hklm.ok());
  EXPECT_EQ(edition(), vel::host::kEditionUnknown) << "no product-options key";
  EXPECT_EQ(basic.product_type_status, ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, key, L"ProductType", L"lanmanNT"), ERROR_SUCCESS);
  EXPECT_EQ(edition(), vel::host::kEditionServer);
  EXPECT_EQ(basic.product_type_bytes, 18u);
  // 39 characters and the terminator: 80 bytes, too long even though they fit.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, key, L"ProductType", L"ServerNT" + std::wstring(31, L' ')), ERROR_SUCCESS);
  EXPECT_EQ(edition(), vel::host::kEditionUnknown);
  EXPECT_EQ(basic.product_type_bytes, 80u);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, key, L"ProductType", std::wstring(50, L'x')), ERROR_SUCCESS);
  EXPECT_EQ(edition(), vel::host::kEditionUnknown);
  EXPECT_EQ(basic.product_type_status, ERROR_MORE_DATA);
  // A text stored without its terminator (a non-NUL character follows the counted data).
  const wchar_t unterminated[] = L"SERVERNTx";
  ASSERT_EQ(WriteValue(HKEY_LOCAL_MACHINE, key, L"ProductType", REG_SZ, unterminated, 16), ERROR_SUCCESS);
  EXPECT_EQ(edition(), vel::host::kEditionAdvancedServer);
}

} // namespace
} // namespace vel::test
