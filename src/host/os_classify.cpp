/*
 * Turns version facts that a caller has gathered into a generation, an edition and a service-pack
 * number. ClassifyOs branches on the platform first: platform 1 needs only the version and the
 * service-pack text, while platform 2 takes separate steps for the three results. GatherOsFacts
 * asks UsesEditionMetrics and UsesProductTypeText while it fills the facts, to learn which extra
 * values to fetch. Those two conditions mirror branches taken in the edition steps, so both sides
 * must change together. No state is kept between calls.
 */
#include "host/os_classify.h"

#include "common/text.h"

namespace vel::host {

namespace {

constexpr std::uint32_t kPlatformWindows = 1;  // VER_PLATFORM_WIN32_WINDOWS
constexpr std::uint32_t kPlatformNt = 2;       // VER_PLATFORM_WIN32_NT

constexpr std::uint8_t kWorkstation = 1;       // VER_NT_WORKSTATION
constexpr std::uint8_t kDomainController = 2;  // VER_NT_DOMAIN_CONTROLLER
constexpr std::uint8_t kServer = 3;            // VER_NT_SERVER

constexpr std::uint16_t kSuiteEnterprise = 0x0002;  // VER_SUITE_ENTERPRISE
constexpr std::uint16_t kSuiteDatacenter = 0x0080;  // VER_SUITE_DATACENTER
constexpr std::uint16_t kSuitePersonal = 0x0200;    // VER_SUITE_PERSONAL
constexpr std::uint16_t kSuiteBlade = 0x0400;       // VER_SUITE_BLADE: the Web Edition

// Compares the first length characters of text, and nothing after them, with
// an ASCII word, without regard to letter case.
bool EqualsNoCase(const char16_t* text, std::size_t length, const char* word) {
  return text::EqualsAscii(text, length, word, true);
}

// The second character of the service-pack text, where the Windows 95 family
// marks its releases (" A", " B", " C").
char16_t ReleaseLetter(const OsVersionFacts& facts) {
  // A text shorter than two characters gives a null character, which matches no release letter and
  // leaves the base generation standing.
  return text::Length(facts.service_pack_text, OsVersionFacts::kServicePackChars) >= 2 ? facts.service_pack_text[1]
                                                                                       : u'\0';
}

std::uint32_t Windows9xGeneration(const OsVersionFacts& facts) {
  std::uint32_t os = kOsUnknown;
  if (facts.major == 4 && facts.minor == 0) {
    os = kOsWin95;
    // The comparison is case-sensitive: 4.0 with " B" gives kOsWin95Osr2, with " b" it stays
    // kOsWin95.
    if (ReleaseLetter(facts) == u'C' || ReleaseLetter(facts) == u'B') os = kOsWin95Osr2;
  }
  if (facts.major == 4 && facts.minor == 10) {
    os = kOsWin98;
    if (ReleaseLetter(facts) == u'A') os = kOsWin98Se;
  }
  if (facts.major == 4 && facts.minor == 90) os = kOsWinMe;
  return os;
}

std::uint32_t NtGeneration(const OsVersionFacts& facts) {
  // The version tests exclude one another, so their order does not matter; 5.3 passes through them
  // all and stays kOsUnknown.
  std::uint32_t os = kOsUnknown;
  // Every later system, 10.0 and on included, counts with Vista: it is no
  // older than Windows 2000.
  if (facts.major >= 6) os = kOsVistaOrLater;
  if (facts.major == 5 && facts.minor == 2) os = kOsServer2003;
  if (facts.major == 5 && facts.minor == 1) os = kOsWinXp;
  if (facts.major == 5 && facts.minor == 0) os = kOsWin2000;
  if (facts.major <= 4) os = kOsNt4;
  return os;
}

std::uint32_t EditionFromRecord(const OsVersionFacts& facts) {
  const std::uint16_t suite = facts.suite_mask;
  if (facts.product_type == kWorkstation) {
    // This exit and the next come before the metrics are looked at. UsesEditionMetrics excludes
    // the same two cases; if it excluded more, the metrics would stay 0 here and the result would
    // be kEditionProfessional.
    if (facts.major == 4) return kEditionWorkstation4;
    if (suite & kSuitePersonal) return kEditionHome;
    std::uint32_t edition = kEditionProfessional;
    if (facts.tablet_pc_metric != 0) edition = kEditionTabletPc;
    // Tested last, so Media Center wins when both metrics are non-zero.
    if (facts.media_center_metric != 0) edition = kEditionMediaCenter;
    return edition;
  }
  if (facts.product_type == kServer || facts.product_type == kDomainController) {
    if (facts.major == 5 && facts.minor == 2) {
      // The higher edition is tested first: a mask of 0x0082 carries both bits and gives
      // kEditionDatacenter.
      if (suite & kSuiteDatacenter) return kEditionDatacenter;
      if (suite & kSuiteEnterprise) return kEditionEnterprise;
      // A mask of 0x0400 gives kEditionWeb, but 0x0410 falls through to kEditionStandard.
      if (suite == kSuiteBlade) return kEditionWeb;  // the whole mask, not merely the bit
      return kEditionStandard;
    }
    if (facts.major == 5 && facts.minor == 0) {
      if (suite & kSuiteDatacenter) return kEditionDatacenter;
      if (suite & kSuiteEnterprise) return kEditionAdvancedServer;
      return kEditionServer;
    }
    return (suite & kSuiteEnterprise) ? kEditionServer4Enterprise : kEditionServer4;
  }
  return kEditionUnknown;
}

std::uint32_t EditionFromProductTypeText(const OsVersionFacts& facts) {
  // A text that was never read still has the status kNotRead (-1) and ends here, as does a read
  // that filled all 80 bytes.
  if (facts.product_type_status != 0 || facts.product_type_bytes >= OsVersionFacts::kProductTypeLimitBytes) {
    return kEditionUnknown;
  }
  // The text ends at its terminator or where the read's bytes end.
  const std::size_t length = text::Length(facts.product_type_text, facts.product_type_bytes / 2);
  if (EqualsNoCase(facts.product_type_text, length, "WINNT")) return kEditionWorkstation4;
  if (EqualsNoCase(facts.product_type_text, length, "LANMANNT")) return kEditionServer;
  if (EqualsNoCase(facts.product_type_text, length, "SERVERNT")) return kEditionAdvancedServer;
  return kEditionUnknown;
}

std::uint32_t ServicePack(const OsVersionFacts& facts) {
  const std::size_t length = text::Length(facts.service_pack_text, OsVersionFacts::kServicePackChars);
  // Must come before the record's own number: on major 4 with this text, even a service_pack_major
  // of 6 gives 0.
  if (facts.major == 4 && EqualsNoCase(facts.service_pack_text, length, "Service Pack 6")) return 0;
  return facts.extended ? facts.service_pack_major : 0;
}

} // namespace

OsClassification ClassifyOs(const OsVersionFacts& facts) {
  OsClassification result;
  if (!facts.obtained) return result;
  if (facts.platform_id == kPlatformWindows) {
    // Only the generation is set; edition and service pack keep their initial 0.
    result.os = Windows9xGeneration(facts);
    return result;
  }
  if (facts.platform_id != kPlatformNt) return result;
  result.os = NtGeneration(facts);
  result.os_type = facts.extended ? EditionFromRecord(facts) : EditionFromProductTypeText(facts);
  result.service_pack = ServicePack(facts);
  return result;
}

// Runs before the metrics are fetched, so it may depend only on fields copied from the version
// record and the query result.
bool UsesEditionMetrics(const OsVersionFacts& facts) {
  return facts.obtained && facts.platform_id == kPlatformNt && facts.extended && facts.product_type == kWorkstation &&
         facts.major != 4 && (facts.suite_mask & kSuitePersonal) == 0;
}

// The negation of the test by which ClassifyOs picks the edition step; a mismatch would leave that
// step with an unread text.
bool UsesProductTypeText(const OsVersionFacts& facts) {
  return facts.obtained && facts.platform_id == kPlatformNt && !facts.extended;
}

// The names are string literals: they stay valid for the whole run and must not be freed. A new
// generation needs its own case here.
const char* OsGenerationName(std::uint32_t os) {
  switch (os) {
    case kOsWin95: return "Windows 95";
    case kOsWin95Osr2: return "Windows 95 OSR2";
    case kOsWin98: return "Windows 98";
    case kOsWin98Se: return "Windows 98 Second Edition";
    case kOsWinMe: return "Windows Millennium Edition";
    case kOsNt4: return "Windows NT 4.0 or earlier";
    case kOsWin2000: return "Windows 2000";
    case kOsWinXp: return "Windows XP";
    case kOsServer2003: return "Windows Server 2003 family";
    case kOsVistaOrLater: return "Windows Vista or later";
    default: return "not determined";
  }
}

const char* OsEditionName(std::uint32_t os_type) {
  switch (os_type) {
    case kEditionWorkstation4: return "Workstation 4.0";
    case kEditionProfessional: return "Professional";
    case kEditionHome: return "Home Edition";
    case kEditionMediaCenter: return "Media Center Edition";
    case kEditionAdvancedServer: return "Advanced Server";
    case kEditionServer: return "Server";
    case kEditionDatacenter: return "Datacenter Server / Datacenter Edition";
    case kEditionEnterprise: return "Enterprise Edition";
    case kEditionWeb: return "Web Edition";
    case kEditionStandard: return "Standard Edition";
    case kEditionServer4Enterprise: return "Server 4.0, Enterprise Edition";
    case kEditionServer4: return "Server 4.0";
    case kEditionTabletPc: return "Tablet PC Edition";
    default: return "not determined";
  }
}

} // namespace vel::host
