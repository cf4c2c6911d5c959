// The Windows classification behind COsInfo: which generation and edition a
// version record describes, and which service pack it counts.
//
// A plain decision over the values Windows reports. COsInfo (host/os_info.h)
// gathers them and hands them in; velctl hands in the same values to explain
// what COsInfo sees. No Windows header: this also builds natively.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vel::host {

// Windows generations (COsInfo::m_Os).
constexpr std::uint32_t kOsUnknown = 0;        // not determined
constexpr std::uint32_t kOsWin95 = 1;          // platform 1, 4.0
constexpr std::uint32_t kOsWin95Osr2 = 2;      // platform 1, 4.0, service-pack text " B" or " C"
constexpr std::uint32_t kOsWin98 = 3;          // platform 1, 4.10
constexpr std::uint32_t kOsWin98Se = 4;        // platform 1, 4.10, service-pack text " A"
constexpr std::uint32_t kOsWinMe = 5;          // platform 1, 4.90
constexpr std::uint32_t kOsNt4 = 6;            // platform 2, major 4 or less
constexpr std::uint32_t kOsWin2000 = 7;        // platform 2, 5.0
constexpr std::uint32_t kOsWinXp = 8;          // platform 2, 5.1
constexpr std::uint32_t kOsServer2003 = 9;     // platform 2, 5.2
constexpr std::uint32_t kOsVistaOrLater = 10;  // platform 2, major 6 or more

// Editions (COsInfo::m_OsType), NT family only.
constexpr std::uint32_t kEditionUnknown = 0;
constexpr std::uint32_t kEditionWorkstation4 = 1;
constexpr std::uint32_t kEditionProfessional = 2;
constexpr std::uint32_t kEditionHome = 3;
constexpr std::uint32_t kEditionMediaCenter = 4;
constexpr std::uint32_t kEditionAdvancedServer = 5;
constexpr std::uint32_t kEditionServer = 6;
constexpr std::uint32_t kEditionDatacenter = 7;
constexpr std::uint32_t kEditionEnterprise = 8;  // the 5.2 family
constexpr std::uint32_t kEditionWeb = 9;
constexpr std::uint32_t kEditionStandard = 10;
constexpr std::uint32_t kEditionServer4Enterprise = 11;
constexpr std::uint32_t kEditionServer4 = 12;
constexpr std::uint32_t kEditionTabletPc = 13;

// Windows 2000 and older, and an undetermined system: the quick menu's
// default list treats these as older systems.
constexpr bool IsOlderSystem(std::uint32_t os) { return os <= kOsWin2000; }

// The values of the version record (OSVERSIONINFOEXW) that the classification
// reads, plus what Windows answers beside it.
struct OsVersionFacts {
  // Either version query answered (the extended or the basic record).
  bool obtained = false;
  // The extended record was obtained; without it the edition comes from
  // the ProductType text and the extended fields below count as 0.
  bool extended = false;

  std::uint32_t platform_id = 0;  // 1 = the Windows 95 family, 2 = the NT family
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  // szCSDVersion, as the record holds it (terminated within its 128 characters).
  static constexpr std::size_t kServicePackChars = 128;
  char16_t service_pack_text[kServicePackChars] = {};

  // Extended record only.
  std::uint16_t service_pack_major = 0;
  std::uint16_t suite_mask = 0;
  std::uint8_t product_type = 0;  // 1 workstation, 2 domain controller, 3 server

  // GetSystemMetrics for a Tablet PC (86) and Media Center (87); read only
  // when UsesEditionMetrics says so.
  std::int32_t tablet_pc_metric = 0;
  std::int32_t media_center_metric = 0;

  // The ProductType value of the product-options key, read with an 80-byte
  // limit only when UsesProductTypeText says so: the registry status, the
  // number of bytes the read placed, and those bytes as characters.
  static constexpr std::int32_t kNotRead = -1;
  static constexpr std::uint32_t kProductTypeLimitBytes = 80;
  std::int32_t product_type_status = kNotRead;
  std::uint32_t product_type_bytes = 0;
  char16_t product_type_text[kProductTypeLimitBytes / 2] = {};
};

struct OsClassification {
  std::uint32_t os = kOsUnknown;         // m_Os
  std::uint32_t os_type = kEditionUnknown;  // m_OsType
  std::uint32_t service_pack = 0;        // m_dwServicePack
};

// The classification of a version record:
// - no record: everything 0;
// - platform 1: the generation by version and service-pack text, edition and
//   service pack 0;
// - platform 2: the generation (major 6 or more, 10.0 included, is kOsVistaOrLater;
//   5.3 to 5.x is unknown), the edition from the extended record's product
//   type and suite mask, or from the ProductType text without it, and the
//   record's major service-pack number (0 on NT 4 with "Service Pack 6");
// - any other platform: everything 0.
OsClassification ClassifyOs(const OsVersionFacts& facts);

// Whether the classification consults the two system metrics: an NT
// workstation's extended record, other than NT 4 and the personal suite.
bool UsesEditionMetrics(const OsVersionFacts& facts);

// Whether the classification consults the ProductType text: an NT system
// that gave only the basic record.
bool UsesProductTypeText(const OsVersionFacts& facts);

// English names for display; "not determined" for 0 and unknown values.
const char* OsGenerationName(std::uint32_t os);
const char* OsEditionName(std::uint32_t os_type);

} // namespace vel::host
