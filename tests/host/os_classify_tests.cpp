// The Windows classification as a table over version records, including the
// systems Wine cannot report (Windows 95, NT 4, the servers, the editions).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "host/os_classify.h"

namespace vel::host {
namespace {

// Writes all size elements, with zeros after the text, so nothing of an earlier text remains. A
// text of size characters or more is cut and left without a terminator.
void SetText(char16_t* out, std::size_t size, const std::u16string& text) {
  for (std::size_t i = 0; i < size; ++i) out[i] = i < text.size() ? text[i] : u'\0';
}

// A record that Windows gave: its platform and version.
OsVersionFacts Record(std::uint32_t platform, std::uint32_t major, std::uint32_t minor, bool extended = true) {
  // Fields not set here keep the defaults of OsVersionFacts; the builders below add just what
  // their kind of record carries.
  OsVersionFacts f;
  f.obtained = true;
  f.extended = extended;
  f.platform_id = platform;
  f.major = major;
  f.minor = minor;
  return f;
}

// On platform 1 the text is what separates the releases of one version number, so it is the one
// extra a case can give. The record counts as extended, which must make no difference there.
OsVersionFacts Win9x(std::uint32_t major, std::uint32_t minor, const std::u16string& csd = u"") {
  OsVersionFacts f = Record(1, major, minor);
  SetText(f.service_pack_text, OsVersionFacts::kServicePackChars, csd);
  return f;
}

// These are the numbers Windows itself uses in the extended version record: VER_NT_WORKSTATION,
// VER_NT_DOMAIN_CONTROLLER and VER_NT_SERVER.
constexpr std::uint8_t kWorkstation = 1;
constexpr std::uint8_t kDomainController = 2;
constexpr std::uint8_t kServer = 3;

// An NT extended record.
OsVersionFacts Nt(std::uint32_t major, std::uint32_t minor, std::uint8_t product_type = kWorkstation,
                  std::uint16_t suite = 0) {
  OsVersionFacts f = Record(2, major, minor);
  f.product_type = product_type;
  f.suite_mask = suite;
  return f;
}

// The record is taken by value and returned changed, so calls can be nested inside a table row
// without altering a record used elsewhere.
OsVersionFacts WithMetrics(OsVersionFacts f, std::int32_t tablet, std::int32_t media) {
  f.tablet_pc_metric = tablet;
  f.media_center_metric = media;
  return f;
}

// Text and number are set separately because both matter: on NT 4.0 "Service Pack 6" and "Service
// Pack 6a" carry the same number 6 and are told apart by the text.
OsVersionFacts WithServicePack(OsVersionFacts f, const std::u16string& csd, std::uint16_t major) {
  SetText(f.service_pack_text, OsVersionFacts::kServicePackChars, csd);
  f.service_pack_major = major;
  return f;
}

// An NT system that gave only the basic record, and the ProductType read:
// its status, the text (terminator stored with it unless told otherwise) and
// the number of bytes the read placed (by default the text and terminator).
OsVersionFacts NtBasic(std::uint32_t major, std::uint32_t minor, std::int32_t status, const std::u16string& text = u"",
                       std::uint32_t bytes = 0xFFFFFFFF) {
  OsVersionFacts f = Record(2, major, minor, false);
  f.product_type_status = status;
  // The limit is in bytes and the text in 16-bit characters, hence the halving.
  SetText(f.product_type_text, OsVersionFacts::kProductTypeLimitBytes / 2, text);
  // 0xFFFFFFFF stands for "not given", which leaves 0 free as a real count. By default u"WINNT"
  // yields (5 + 1) * 2 = 12 bytes; a case that passes 10 describes the same text stored without
  // its terminator.
  f.product_type_bytes = bytes != 0xFFFFFFFF ? bytes : static_cast<std::uint32_t>((text.size() + 1) * 2);
  return f;
}

struct Case {
  const char* name;
  OsVersionFacts facts;
  std::uint32_t os;
  std::uint32_t os_type;
  std::uint32_t service_pack;
};

// The three results are checked with EXPECT, so one wrong field does not hide the others and the
// case name shows which row failed.
void Check(const Case& c) {
  const OsClassification got = ClassifyOs(c.facts);
  EXPECT_EQ(got.os, c.os) << c.name << ": m_Os";
  EXPECT_EQ(got.os_type, c.os_type) << c.name << ": m_OsType";
  EXPECT_EQ(got.service_pack, c.service_pack) << c.name << ": m_dwServicePack";
}

TEST(OsClassification, Generations) {
  OsVersionFacts none;
  OsVersionFacts win32s = Win9x(3, 10);
  win32s.platform_id = 0;
  // Version 6.1 would count as Vista or later on platform 2, so the unknown result here can come
  // from the platform alone.
  OsVersionFacts ce = Nt(6, 1);
  ce.platform_id = 3;
  // On platform 1 the second character of the text decides: " B" and " C" make 4.0 an OSR2, " A"
  // makes 4.10 a Second Edition, and a 'C' in first place changes nothing. On platform 2 system
  // and edition are worked out separately: 5.3 is an unknown system yet still Professional, and
  // 3.51 shares the NT 4 class but not the workstation edition of 4.0.
  const Case cases[] = {
      {"no version record", none, kOsUnknown, 0, 0},
      {"Win32s (platform 0)", win32s, kOsUnknown, 0, 0},
      {"platform 3", ce, kOsUnknown, 0, 0},
      {"Windows 95", Win9x(4, 0), kOsWin95, 0, 0},
      {"Windows 95, text \" A\"", Win9x(4, 0, u" A"), kOsWin95, 0, 0},
      {"Windows 95 OSR2, text \" B\"", Win9x(4, 0, u" B"), kOsWin95Osr2, 0, 0},
      {"Windows 95 OSR2, text \" C\"", Win9x(4, 0, u" C"), kOsWin95Osr2, 0, 0},
      {"Windows 95, 'C' as the first character", Win9x(4, 0, u"C"), kOsWin95, 0, 0},
      {"Windows 98", Win9x(4, 10), kOsWin98, 0, 0},
      {"Windows 98 SE, text \" A \"", Win9x(4, 10, u" A "), kOsWin98Se, 0, 0},
      {"Windows 98 with 'C' stays 98", Win9x(4, 10, u" C"), kOsWin98, 0, 0},
      {"Windows Me", Win9x(4, 90), kOsWinMe, 0, 0},
      {"Windows Me with 'A'", Win9x(4, 90, u" A"), kOsWinMe, 0, 0},
      {"platform 1, 4.3 is not listed", Win9x(4, 3), kOsUnknown, 0, 0},
      {"platform 1, 5.0 is not listed", Win9x(5, 0), kOsUnknown, 0, 0},
      {"platform 1 counts no edition or service pack",
       WithServicePack([] {
         // The record gets a product type and service pack 2 that would both count on platform 2,
         // so the expected zeros show that the platform is looked at first.
         OsVersionFacts f = Win9x(4, 10, u" A");
         f.product_type = kWorkstation;
         return f;
       }(), u" A", 2),
       kOsWin98Se, 0, 0},
      {"NT 3.51", Nt(3, 51), kOsNt4, kEditionProfessional, 0},
      {"NT 4.0", Nt(4, 0), kOsNt4, kEditionWorkstation4, 0},
      {"Windows 2000", Nt(5, 0), kOsWin2000, kEditionProfessional, 0},
      {"Windows XP", Nt(5, 1), kOsWinXp, kEditionProfessional, 0},
      {"64-bit Windows XP workstation (5.2)", Nt(5, 2), kOsServer2003, kEditionProfessional, 0},
      {"NT 5.3 is not listed", Nt(5, 3), kOsUnknown, kEditionProfessional, 0},
      {"Windows Vista (6.0)", Nt(6, 0), kOsVistaOrLater, kEditionProfessional, 0},
      {"Windows 7 (6.1)", Nt(6, 1), kOsVistaOrLater, kEditionProfessional, 0},
      {"Windows 8 or 10 without a manifest (6.2)", Nt(6, 2), kOsVistaOrLater, kEditionProfessional, 0},
      {"Windows 8.1 (6.3)", Nt(6, 3), kOsVistaOrLater, kEditionProfessional, 0},
      // Every later system counts with Vista: no older than Windows 2000.
      {"Windows 10 (10.0)", Nt(10, 0), kOsVistaOrLater, kEditionProfessional, 0},
      {"major 7", Nt(7, 0), kOsVistaOrLater, kEditionProfessional, 0},
  };
  for (const auto& c : cases) Check(c);
}

TEST(OsClassification, EditionsFromTheExtendedRecord) {
  // Order matters where several bits are set: 0x0082 has datacenter and enterprise, and datacenter
  // wins on 5.0 and 5.2. 0x0400 alone is Web on 5.2, but 0x0410 is Standard. Versions other than
  // 5.0 and 5.2 know just enterprise or plain server, so 0x0080 on 4.0 is the plain one. The
  // metrics count for workstations without the personal suite bit, except on 4.0.
  const Case cases[] = {
      {"NT 4.0 workstation", WithMetrics(Nt(4, 0), 1, 1), kOsNt4, kEditionWorkstation4, 0},
      {"Professional", Nt(5, 1), kOsWinXp, kEditionProfessional, 0},
      {"Home: personal suite, metrics not consulted", WithMetrics(Nt(5, 1, kWorkstation, 0x0200), 1, 1), kOsWinXp,
       kEditionHome, 0},
      {"Home with other suite bits", Nt(5, 1, kWorkstation, 0x0300), kOsWinXp, kEditionHome, 0},
      {"Tablet PC", WithMetrics(Nt(5, 1), 1, 0), kOsWinXp, kEditionTabletPc, 0},
      {"Media Center", WithMetrics(Nt(5, 1), 0, 1), kOsWinXp, kEditionMediaCenter, 0},
      {"Media Center wins over Tablet PC", WithMetrics(Nt(5, 1), 1, 1), kOsWinXp, kEditionMediaCenter, 0},
      {"any non-zero metric counts", WithMetrics(Nt(6, 1), -1, 0), kOsVistaOrLater, kEditionTabletPc, 0},
      {"5.2 server, datacenter", Nt(5, 2, kServer, 0x0080), kOsServer2003, kEditionDatacenter, 0},
      {"5.2 server, datacenter and enterprise", Nt(5, 2, kServer, 0x0082), kOsServer2003, kEditionDatacenter, 0},
      {"5.2 server, enterprise", Nt(5, 2, kServer, 0x0002), kOsServer2003, kEditionEnterprise, 0},
      {"5.2 server, suite 0x0400: Web", Nt(5, 2, kServer, 0x0400), kOsServer2003, kEditionWeb, 0},
      {"5.2 server, suite 0x0410: Standard", Nt(5, 2, kServer, 0x0410), kOsServer2003, kEditionStandard, 0},
      {"5.2 server, no suite: Standard", Nt(5, 2, kServer, 0), kOsServer2003, kEditionStandard, 0},
      {"5.2 domain controller, Web", Nt(5, 2, kDomainController, 0x0400), kOsServer2003, kEditionWeb, 0},
      {"5.2 server ignores the metrics", WithMetrics(Nt(5, 2, kServer, 0), 1, 1), kOsServer2003, kEditionStandard,
       0},
      {"5.0 server, datacenter", Nt(5, 0, kServer, 0x0082), kOsWin2000, kEditionDatacenter, 0},
      {"5.0 server, enterprise: Advanced Server", Nt(5, 0, kServer, 0x0002), kOsWin2000, kEditionAdvancedServer, 0},
      {"5.0 server", Nt(5, 0, kServer, 0x0400), kOsWin2000, kEditionServer, 0},
      {"5.0 domain controller", Nt(5, 0, kDomainController, 0), kOsWin2000, kEditionServer, 0},
      {"4.0 server, enterprise", Nt(4, 0, kServer, 0x0002), kOsNt4, kEditionServer4Enterprise, 0},
      {"4.0 server", Nt(4, 0, kServer, 0x0080), kOsNt4, kEditionServer4, 0},
      {"6.1 server takes the other-version rule", Nt(6, 1, kServer, 0), kOsVistaOrLater, kEditionServer4, 0},
      {"6.1 server, enterprise", Nt(6, 1, kDomainController, 0x0002), kOsVistaOrLater, kEditionServer4Enterprise,
       0},
      {"product type 0", Nt(5, 1, 0, 0x0200), kOsWinXp, kEditionUnknown, 0},
      {"product type 4", Nt(5, 1, 4, 0), kOsWinXp, kEditionUnknown, 0},
  };
  for (const auto& c : cases) Check(c);
}

TEST(OsClassification, EditionsFromProductTypeWithoutTheExtendedRecord) {
  // If the extended fields were read, this record would be a Home edition with service pack 4. The
  // text "ServerNT" has to win, giving Advanced Server and service pack 0.
  OsVersionFacts ignored_extended_fields = NtBasic(5, 0, 0, u"ServerNT");
  ignored_extended_fields.product_type = kWorkstation;
  ignored_extended_fields.suite_mask = 0x0200;
  ignored_extended_fields.service_pack_major = 4;
  // The whole text must match, in any letter case: a trailing blank, a prefix or a longer word
  // gives an unknown edition. LANMANNT is Server on 4.0 as well as on 5.0. The status and byte
  // count are judged before the text, so a valid "WINNT" is ignored after status 234
  // (ERROR_MORE_DATA), when it was not read, or at 80 bytes, while 78 bytes are still accepted.
  const Case cases[] = {
      {"WINNT", NtBasic(4, 0, 0, u"WINNT"), kOsNt4, kEditionWorkstation4, 0},
      {"WinNT", NtBasic(4, 0, 0, u"WinNT"), kOsNt4, kEditionWorkstation4, 0},
      {"LANMANNT", NtBasic(4, 0, 0, u"LANMANNT"), kOsNt4, kEditionServer, 0},
      {"lAnMaNnT", NtBasic(4, 0, 0, u"lAnMaNnT"), kOsNt4, kEditionServer, 0},
      {"LanmanNt", NtBasic(5, 0, 0, u"LanmanNt"), kOsWin2000, kEditionServer, 0},
      {"SERVERNT", NtBasic(5, 0, 0, u"SERVERNT"), kOsWin2000, kEditionAdvancedServer, 0},
      {"extended fields of a basic record count as 0", ignored_extended_fields, kOsWin2000, kEditionAdvancedServer,
       0},
      {"another text", NtBasic(4, 0, 0, u"Terminal"), kOsNt4, kEditionUnknown, 0},
      {"trailing blank", NtBasic(4, 0, 0, u"WINNT "), kOsNt4, kEditionUnknown, 0},
      {"prefix only", NtBasic(4, 0, 0, u"WIN"), kOsNt4, kEditionUnknown, 0},
      {"longer text", NtBasic(4, 0, 0, u"WINNTX"), kOsNt4, kEditionUnknown, 0},
      {"empty text", NtBasic(4, 0, 0, u""), kOsNt4, kEditionUnknown, 0},
      {"no terminator stored", NtBasic(4, 0, 0, u"WINNT", 10), kOsNt4, kEditionWorkstation4, 0},
      {"78 bytes read", NtBasic(4, 0, 0, u"WINNT", 78), kOsNt4, kEditionWorkstation4, 0},
      {"80 bytes read: too long", NtBasic(4, 0, 0, u"WINNT", 80), kOsNt4, kEditionUnknown, 0},
      {"more data", NtBasic(4, 0, 234, u"WINNT", 100), kOsNt4, kEditionUnknown, 0},
      {"value missing", NtBasic(4, 0, 2), kOsNt4, kEditionUnknown, 0},
      {"not read", NtBasic(4, 0, OsVersionFacts::kNotRead, u"WINNT"), kOsNt4, kEditionUnknown, 0},
  };
  for (const auto& c : cases) Check(c);
}

TEST(OsClassification, ServicePack) {
  // The number from the extended record is passed on, with one exception: on NT 4.0 the text
  // "Service Pack 6", in any letter case, counts 0, while "Service Pack 6a" counts 6. The same
  // text on Windows 2000 keeps its 6. Basic records and platform 1 give 0 even though these rows
  // set a number.
  const Case cases[] = {
      {"XP SP 2", WithServicePack(Nt(5, 1), u"Service Pack 2", 2), kOsWinXp, kEditionProfessional, 2},
      {"7 SP 1", WithServicePack(Nt(6, 1), u"Service Pack 1", 1), kOsVistaOrLater, kEditionProfessional, 1},
      {"NT 4 \"Service Pack 6\" counts 0", WithServicePack(Nt(4, 0), u"Service Pack 6", 6), kOsNt4,
       kEditionWorkstation4, 0},
      {"NT 4 \"SERVICE PACK 6\" counts 0", WithServicePack(Nt(4, 0), u"SERVICE PACK 6", 6), kOsNt4,
       kEditionWorkstation4, 0},
      {"NT 4 \"Service Pack 6a\"", WithServicePack(Nt(4, 0), u"Service Pack 6a", 6), kOsNt4, kEditionWorkstation4, 6},
      {"NT 4 \"Service Pack 5\"", WithServicePack(Nt(4, 0), u"Service Pack 5", 5), kOsNt4, kEditionWorkstation4, 5},
      {"2000 \"Service Pack 6\"", WithServicePack(Nt(5, 0), u"Service Pack 6", 6), kOsWin2000, kEditionProfessional,
       6},
      {"basic record counts 0", WithServicePack(NtBasic(5, 1, 2), u"Service Pack 3", 3), kOsWinXp, kEditionUnknown,
       0},
      {"platform 1 counts 0", WithServicePack(Win9x(4, 10), u" A", 1), kOsWin98Se, 0, 0},
  };
  for (const auto& c : cases) Check(c);
}

TEST(OsClassification, ConsultsTheMetricsAndTheProductTypeOnlyWhereTheyCount) {
  OsVersionFacts none;
  // The two flags say whether the extra reads could change the edition. No row expects both:
  // metrics belong to extended records and the product type text to basic ones. The basic row is
  // marked kNotRead because the question has to be answered before that read has taken place.
  const struct {
    const char* name;
    OsVersionFacts facts;
    bool metrics;
    bool product_type;
  } cases[] = {
      {"XP workstation", Nt(5, 1), true, false},
      {"10.0 workstation", Nt(10, 0), true, false},
      {"personal suite", Nt(5, 1, kWorkstation, 0x0200), false, false},
      {"NT 4 workstation", Nt(4, 0), false, false},
      {"server", Nt(5, 2, kServer), false, false},
      {"basic record", NtBasic(5, 1, OsVersionFacts::kNotRead), false, true},
      {"platform 1", Win9x(4, 10), false, false},
      {"no record", none, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UsesEditionMetrics(c.facts), c.metrics) << c.name;
    EXPECT_EQ(UsesProductTypeText(c.facts), c.product_type) << c.name;
  }
}

TEST(OsClassification, OlderSystemsAreWindows2000AndBeforeAndTheUndetermined) {
  // The class numbers are ordered by age, so the boundary is a plain comparison: 7 is still older
  // and 8 is not. 0, the undetermined system, falls on the older side too.
  for (std::uint32_t os = 0; os <= 10; ++os) EXPECT_EQ(IsOlderSystem(os), os <= 7) << os;
}

TEST(OsClassification, EveryValueHasItsOwnName) {
  std::set<std::string> generations;
  // A set drops duplicates, so 11 entries from the numbers 0 to 10 mean that no two share a name.
  // A new class has to raise the loop bound, the count and the out-of-range number checked next.
  for (std::uint32_t os = 0; os <= 10; ++os) generations.insert(OsGenerationName(os));
  EXPECT_EQ(generations.size(), 11u);
  // A number past the end gets the name of 0 and not a null pointer or a neighbour's name. The
  // editions follow the same rule, with 0 to 13 as their range and 14 as the first number outside
  // it.
  EXPECT_STREQ(OsGenerationName(11), OsGenerationName(0));
  std::set<std::string> editions;
  for (std::uint32_t type = 0; type <= 13; ++type) editions.insert(OsEditionName(type));
  EXPECT_EQ(editions.size(), 14u);
  EXPECT_STREQ(OsEditionName(14), OsEditionName(0));
}

} // namespace
} // namespace vel::host
