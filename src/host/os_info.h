// COsInfo: the Windows generation, edition and service pack the library runs on.
//
// Built on the stack of one call (the default quick-menu list reads m_Os);
// the constructor asks Windows once and fills the fields, it cannot fail: a
// failed query shows as m_Os = 0 and a non-zero m_lRet. The rules live in
// host/os_classify.h (ClassifyOs); this is the glue that gathers the values
// from Windows: the version record (the extended form, else the basic one),
// the Tablet PC and Media Center system metrics, and without the extended
// record the ProductType value of the product-options key.
//
// The gathering steps are inline below so that velctl, which does not link
// the library's code, gathers exactly the same values and hands them to the
// same ClassifyOs.
#pragma once
#include <windows.h>

#include "common/owners.h"
#include "host/os_classify.h"

class COsInfo {
 public:
  COsInfo() noexcept;

  DWORD m_Os;             // generation, vel::host::kOs*; 0 when not determined
  DWORD m_OsType;         // edition, vel::host::kEdition*; 0 when not determined (always on platform 1)
  DWORD m_dwServicePack;  // major service-pack number, NT family only
  OSVERSIONINFOEXW m_osvi;  // the version record as Windows filled it
  LONG m_lRet;            // the error of the failed version query; 0 when it answered
};

static_assert(sizeof(OSVERSIONINFOEXW) == 284, "the extended version record is 284 bytes");
static_assert(sizeof(OSVERSIONINFOW) == 276, "the basic version record is 276 bytes");

namespace vel::host {

// The version query of COsInfo: clears the record, asks for the extended
// form and, when that fails, for the basic form into the same record.
struct OsVersionQuery {
  bool obtained = false;  // either form answered
  bool extended = false;  // the extended form answered
  LONG error = 0;         // the thread's last error when neither did
};

#if defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4996)  // GetVersionExW is deprecated; the probe is defined by what it reports.
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
inline OsVersionQuery QueryOsVersion(OSVERSIONINFOEXW& record) noexcept {
  OsVersionQuery query;
  record = OSVERSIONINFOEXW{};
  record.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  query.extended = ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&record)) != FALSE;
  query.obtained = query.extended;
  if (!query.obtained) {
    record.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    query.obtained = ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&record)) != FALSE;
  }
  if (!query.obtained) query.error = static_cast<LONG>(::GetLastError());
  return query;
}
#if defined(_MSC_VER)
#pragma warning(pop)
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The ProductType value of HKLM "SYSTEM\CurrentControlSet\Control\ProductOptions",
// read with its 80-byte limit into facts (key opened for querying values only).
inline void ReadProductTypeText(OsVersionFacts& facts) noexcept {
  unique_hkey key;
  LONG status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                                KEY_QUERY_VALUE, key.put());
  DWORD bytes = 0;
  WCHAR text[OsVersionFacts::kProductTypeLimitBytes / 2] = {};
  if (status == ERROR_SUCCESS) {
    bytes = OsVersionFacts::kProductTypeLimitBytes;
    status = ::RegQueryValueExW(key.get(), L"ProductType", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes);
  }
  facts.product_type_status = status;
  facts.product_type_bytes = status == ERROR_SUCCESS ? bytes : 0;
  for (size_t i = 0; i < OsVersionFacts::kProductTypeLimitBytes / 2; ++i) {
    facts.product_type_text[i] = static_cast<char16_t>(text[i]);
  }
}

// The values ClassifyOs reads: the record's fields, and whatever else Windows
// must be asked for this record (only what the classification consults).
inline OsVersionFacts GatherOsFacts(const OSVERSIONINFOEXW& record, const OsVersionQuery& query) noexcept {
  OsVersionFacts facts;
  facts.obtained = query.obtained;
  facts.extended = query.extended;
  if (!query.obtained) return facts;
  facts.platform_id = record.dwPlatformId;
  facts.major = record.dwMajorVersion;
  facts.minor = record.dwMinorVersion;
  facts.build = record.dwBuildNumber;
  for (size_t i = 0; i < OsVersionFacts::kServicePackChars; ++i) {
    facts.service_pack_text[i] = static_cast<char16_t>(record.szCSDVersion[i]);
  }
  if (query.extended) {
    facts.service_pack_major = record.wServicePackMajor;
    facts.suite_mask = record.wSuiteMask;
    facts.product_type = record.wProductType;
  }
  if (UsesEditionMetrics(facts)) {
    facts.tablet_pc_metric = ::GetSystemMetrics(86);     // SM_TABLETPC
    facts.media_center_metric = ::GetSystemMetrics(87);  // SM_MEDIACENTER
  }
  if (UsesProductTypeText(facts)) ReadProductTypeText(facts);
  return facts;
}

} // namespace vel::host
