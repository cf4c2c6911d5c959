// The decisions of the firmware and platform queries, as tables of cases:
// the key table's byte text and its split into the two lists, the wireless
// state reply, the radio device table, the right-to-left rule, the "Yes" of
// the settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/key_table.h"
#include "platform/platform_rules.h"
#include "platform/radio_state.h"

namespace {

using Table = std::vector<std::uint8_t>;

std::wstring Repeat(const std::wstring& text, size_t times) {
  std::wstring out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

Table Filled(std::uint8_t value, size_t count = 128) { return Table(count, value); }

// ---------------------------------------------------------------------------
// The byte text (szRawDataFromCommand8Table)

struct RawCase {
  const char* name;
  Table table;
  std::wstring expected;
  std::int32_t status;
};

// The end is a zero byte at either position of a pair. In 08 E0 31 00 the low byte 49 is already
// written when the zero is met, so the text ends in an unpaired number, which the split into lists
// later drops. A table without a zero is read up to its count.
TEST(KeyTableText, EachByteBeforeTheEndInDecimalWithAComma) {
  const RawCase cases[] = {
      {"the example table", {0x08, 0xE0, 0x09, 0xE0, 0xFF, 0xFF, 0x31, 0x01, 0x00}, L"8,224,9,224,255,255,49,1,",
       vel::kOk},
      {"first byte zero", {0x00, 0x08, 0xE0}, L"", vel::kOk},
      {"zero high byte ends the table", {0x08, 0xE0, 0x31, 0x00, 0x32, 0x01}, L"8,224,49,", vel::kOk},
      {"no leading zeros", {0x01, 0x0A, 0x64, 0x00}, L"1,10,100,", vel::kOk},
      {"86 two-digit bytes fill 258 characters", Filled(16, 86), Repeat(L"16,", 86), vel::kOk},
      {"128 one-digit bytes fit whole", Filled(9), Repeat(L"9,", 128), vel::kOk},
      // 64 entries of "200," are 256 characters; the 65th is cut after its digits.
      {"128 three-digit bytes are cut at 259", Filled(200), Repeat(L"200,", 64) + L"200", vel::kInsufficientBuffer},
      {"two-digit bytes cut inside a number", Filled(16, 87), Repeat(L"16,", 86) + L"1", vel::kInsufficientBuffer},
  };
  for (const auto& c : cases) {
    // The array has 300 characters but the function is told 260, so the last 40 act as a guard.
    // With one character for the terminator, 259 remain for text: 86 entries of "16," take 258,
    // and the 87th has room for its "1" only.
    wchar_t text[300];
    std::fill(std::begin(text), std::end(text), static_cast<wchar_t>(0xBDBD));
    // The function appends, so the text must start as a valid empty string; without this it would
    // search for the end in the fill pattern.
    text[0] = L'\0';
    EXPECT_EQ(vel::keys::AppendRawData(c.table.data(), c.table.size(), text, 260), c.status) << c.name;
    EXPECT_EQ(std::wstring(text), c.expected) << c.name;
    for (size_t i = 260; i < 300; ++i) ASSERT_EQ(text[i], static_cast<wchar_t>(0xBDBD)) << c.name << " at " << i;
  }
}

TEST(KeyTableText, AppendsToWhatTheTextHoldsAndReadsNoMoreThanTheCount) {
  wchar_t text[260] = L"7,";
  const std::uint8_t table[] = {0x08, 0xE0, 0x09, 0xE0};
  // The table has four bytes and none is zero, so only the count of 2 can stop the reading after
  // 224.
  EXPECT_EQ(vel::keys::AppendRawData(table, 2, text, 260), vel::kOk);
  EXPECT_EQ(std::wstring(text), L"7,8,224,");
}

// ---------------------------------------------------------------------------
// The two lists

struct SplitCase {
  const char* name;
  std::wstring raw;
  std::wstring hot;
  std::wstring bezel;
  std::int32_t status;
};

// Numbers are taken in pairs, low byte first: 8,224 is 8 + 224 * 256 = 57352 and 49,1 is 49 + 256
// = 305. The separator is the pair 255,255. Either number alone is part of an ordinary code, as
// 255,254 = 255 + 254 * 256 = 65279 shows.
TEST(KeyTableSplit, CodesBeforeTheSeparatorAreHotKeysAfterItBezelButtons) {
  const SplitCase cases[] = {
      {"the example table", L"8,224,9,224,255,255,49,1,", L"57352,57353,", L"305,", vel::kOk},
      {"separator first", L"255,255,49,1,50,1,", L"", L"305,306,", vel::kOk},
      {"a second separator changes nothing", L"8,224,255,255,49,1,255,255,50,1,", L"57352,", L"305,306,", vel::kOk},
      {"no separator: all hot keys", L"8,224,49,1,", L"57352,305,", L"", vel::kOk},
      {"empty text", L"", L"", L"", vel::kOk},
      {"a text without a comma gives no numbers", L"8", L"", L"", vel::kOk},
      {"unpaired last number dropped", L"8,224,49,", L"57352,", L"", vel::kOk},
      {"number cut at the limit dropped", L"8,224,25", L"57352,", L"", vel::kOk},
      {"unpaired number after the separator dropped", L"255,255,49,", L"", L"", vel::kOk},
      {"255,254 is a code, not the separator", L"255,254,49,1,", L"65279,305,", L"", vel::kOk},
      {"254,255 neither", L"254,255,", L"65534,", L"", vel::kOk},
      // 64 codes of 9 + 9 * 256 = 2313: 51 entries of "2313," are 255 characters.
      {"a list past 259 characters is cut", Repeat(L"9,", 128), Repeat(L"2313,", 51) + L"2313", L"",
       vel::kInsufficientBuffer},
  };
  for (const auto& c : cases) {
    wchar_t hot[300];
    wchar_t bezel[300];
    // Neither list is terminated beforehand, so the comparisons below also require that both are
    // written, the empty one included.
    std::fill(std::begin(hot), std::end(hot), static_cast<wchar_t>(0xBDBD));
    std::fill(std::begin(bezel), std::end(bezel), static_cast<wchar_t>(0xBDBD));
    EXPECT_EQ(vel::keys::SplitKeyLists(c.raw.c_str(), hot, 260, bezel, 260), c.status) << c.name;
    EXPECT_EQ(std::wstring(hot), c.hot) << c.name;
    EXPECT_EQ(std::wstring(bezel), c.bezel) << c.name;
    for (size_t i = 260; i < 300; ++i) {
      ASSERT_EQ(hot[i], static_cast<wchar_t>(0xBDBD)) << c.name << " at " << i;
      ASSERT_EQ(bezel[i], static_cast<wchar_t>(0xBDBD)) << c.name << " at " << i;
    }
  }
}

TEST(KeyTableSplit, FromTableToListsAThreeDigitTableLosesTheCutNumber) {
  // 128 bytes of 200: the byte text holds 64 whole numbers and a cut one, so
  // 32 codes of 200 + 200 * 256 = 51400.
  const Table table = Filled(200);
  wchar_t raw[260] = L"";
  // The status is not checked because the text is expected to be cut here: 64 entries of "200,"
  // fill 256 characters and the 65th loses its comma.
  vel::keys::AppendRawData(table.data(), table.size(), raw, 260);
  wchar_t hot[260];
  wchar_t bezel[260];
  // The split reports success although the byte text was cut. The number without a comma is left
  // out and the remaining 64 form 32 pairs, so a caller learns about the cut only from the status
  // of AppendRawData.
  EXPECT_EQ(vel::keys::SplitKeyLists(raw, hot, 260, bezel, 260), vel::kOk);
  EXPECT_EQ(std::wstring(hot), Repeat(L"51400,", 32));
  EXPECT_EQ(std::wstring(bezel), L"");
}

// Runs the same path on char16_t instead of wchar_t. The separator comes first in this table, so
// 49,1 goes to the bezel list as 305.
TEST(KeyTableSplit, TheDecisionsServeAnyUtf16Type) {
  const std::uint8_t table[] = {0xFF, 0xFF, 0x31, 0x01, 0x00};
  char16_t raw[260] = u"";
  vel::keys::AppendRawData(table, sizeof table, raw, 260);
  char16_t hot[260];
  char16_t bezel[260];
  vel::keys::SplitKeyLists(raw, hot, 260, bezel, 260);
  EXPECT_EQ(std::u16string(raw), u"255,255,49,1,");
  EXPECT_EQ(std::u16string(bezel), u"305,");
}

TEST(KeyTableSplit, NumbersOfAList) {
  std::vector<std::uint32_t> numbers;
  // A number counts only when a comma follows it. The last one, 30, has none and is skipped, which
  // keeps a number cut off by a full buffer from being taken for a shorter code.
  vel::keys::ForEachNumber(L"57352,57353,30", [&](std::uint32_t n) { numbers.push_back(n); });
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{57352, 57353}));
}

// ---------------------------------------------------------------------------
// The wireless state reply

struct ReplyCase {
  const char* name;
  std::uint8_t reply[4];
  std::uint32_t lan;
  std::uint32_t wan;
};

// Bit 0 of byte 0 decides which half of the reply is used. If it is set, the LAN state is bit 0 of
// byte 1 and the WAN result stays 0, whatever byte 3 holds. If it is clear, byte 3 is used, and
// WAN is 1 only when both its bit 1 (present) and bit 0 (transmitting) are set.
TEST(WirelessReply, LanBitsWhenALanRadioIsPresentWanBitsOtherwise) {
  const ReplyCase cases[] = {
      {"LAN present and transmitting", {0x01, 0x01, 0x00, 0x00}, 1, 0},
      {"LAN present, not transmitting", {0x01, 0x00, 0x00, 0x00}, 0, 0},
      {"only bit 0 of byte 0 marks the LAN radio", {0x03, 0x01, 0x00, 0x00}, 1, 0},
      {"only bit 0 of byte 1 is the LAN state", {0x01, 0x02, 0x00, 0x00}, 0, 0},
      {"no LAN radio: byte 1 is not read", {0x00, 0x01, 0x00, 0x00}, 0, 0},
      {"byte 2 is not read", {0x01, 0x00, 0xFF, 0x00}, 0, 0},
      {"WAN present and transmitting", {0x00, 0x00, 0x00, 0x03}, 0, 1},
      {"WAN present, not transmitting", {0x00, 0x00, 0x00, 0x02}, 0, 0},
      {"WAN transmit bit without the presence bit", {0x00, 0x00, 0x00, 0x01}, 0, 0},
      {"WAN bits are not read when a LAN radio is present", {0x01, 0x01, 0x00, 0x03}, 1, 0},
      {"all bits set", {0xFF, 0xFF, 0xFF, 0xFF}, 1, 0},
  };
  for (const auto& c : cases) {
    const vel::radio::States states = vel::radio::DecodeStateReply(c.reply);
    EXPECT_EQ(states.lan, c.lan) << c.name;
    EXPECT_EQ(states.wan, c.wan) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The radio device table

struct Record {
  std::uint8_t type;
  std::uint8_t state;
};

// Builds a reply with the count in byte 7 and records of 16 bytes from byte 16 on, the type at
// offset 0 and the state at offset 11. Record 1 thus has its type in byte 32 and its state in byte
// 43. The count is independent of the records given, so that a table can claim more or fewer than
// it holds; size must cover each record given.
Table DeviceTable(std::uint8_t n, const std::vector<Record>& records, size_t size = 128) {
  Table table(size, 0xEE);  // bytes that are not read hold noise
  table[7] = n;
  for (size_t i = 0; i < records.size(); ++i) {
    table[16 + 16 * i] = records[i].type;
    table[16 + 16 * i + 11] = records[i].state;
  }
  return table;
}

struct TableCase {
  const char* name;
  Table table;
  // Kept apart from the table's own length so that valid records can lie beyond the part handed
  // over. In the case with n = 9 the table has 160 bytes, and the LAN records behind byte 128
  // would turn lan to 1 if they were read.
  size_t size;  // bytes handed to the walk
  size_t read;
  std::uint32_t lan;
  std::uint32_t wan;
};

// Type 0 sets the LAN result and type 2 the WAN result, and a later record that is off does not
// clear an earlier one that is on. The number of records is the smaller of n and what fits: (128 -
// 16) / 16 = 7, while 31 bytes give none and 32 give one. With 7 bytes even the count in byte 7
// lies outside the reply.
TEST(RadioDeviceTable, ARadioTransmitsWhenAnyRecordOfItsTypeSaysSo) {
  const TableCase cases[] = {
      {"LAN on, WAN off", DeviceTable(2, {{0, 0x01}, {2, 0x00}}), 128, 2, 1, 0},
      {"second LAN record on", DeviceTable(2, {{0, 0x00}, {0, 0x01}}), 128, 2, 1, 0},
      {"first LAN record on, second off", DeviceTable(2, {{0, 0x01}, {0, 0x00}}), 128, 2, 1, 0},
      {"WAN on", DeviceTable(1, {{2, 0x01}}), 128, 1, 0, 1},
      {"only state bit 0 counts", DeviceTable(2, {{0, 0x02}, {2, 0xFE}}), 128, 2, 0, 0},
      {"Bluetooth, GPS and other types are skipped", DeviceTable(3, {{1, 0x01}, {3, 0x01}, {9, 0x01}}), 128, 3, 0, 0},
      {"records past n are not read", DeviceTable(1, {{1, 0x01}, {0, 0x01}, {2, 0x01}}), 128, 1, 0, 0},
      {"n = 0", DeviceTable(0, {{0, 0x01}}), 128, 0, 0, 0},
      // Record 7 would start at byte 128: it lies past the reply.
      {"n = 9 reads the 7 records inside 128 bytes",
       DeviceTable(9, {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 0x01}, {0, 0x01}, {0, 0x01}}, 160), 128, 7,
       0, 1},
      {"n = 255", DeviceTable(255, {{0, 0x01}}), 128, 7, 1, 0},
      {"a reply shorter than one record", DeviceTable(1, {{0, 0x01}}, 31), 31, 0, 0, 0},
      {"a reply of one record", DeviceTable(3, {{0, 0x01}}, 32), 32, 1, 1, 0},
      {"a reply without a count", Table(7, 0x01), 7, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Checked separately from the walk, because a wrong number of records can still give the right
    // states when the extra ones hold noise.
    EXPECT_EQ(vel::radio::RecordsRead(c.table.data(), c.size), c.read) << c.name;
    const vel::radio::States states = vel::radio::WalkDeviceTable(c.table.data(), c.size);
    EXPECT_EQ(states.lan, c.lan) << c.name;
    EXPECT_EQ(states.wan, c.wan) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Right-to-left languages and the "Yes" of the settings

TEST(RightToLeft, ArabicAndHebrewInEverySublanguageAndNothingElse) {
  // The primary language is the low ten bits of the identifier, and the sublanguage lies above
  // them. 0x3801 and 0x4001 both leave 0x01, Arabic, while 0x201A leaves 0x1A and is not
  // right-to-left. Comparing the whole value or searching its digits would get one of these groups
  // wrong.
  struct {
    std::uint16_t language;
    bool rtl;
    const char* name;
  } const cases[] = {
      {0x040D, true, "Hebrew"},
      {0x0401, true, "Arabic (Saudi Arabia)"},
      {0x0801, true, "Arabic (Iraq)"},
      {0x0C01, true, "Arabic (Egypt)"},
      {0x1401, true, "Arabic (Algeria)"},
      {0x3801, true, "Arabic (U.A.E.)"},
      {0x4001, true, "Arabic (Qatar)"},
      {0x0001, true, "Arabic, neutral"},
      {0x000D, true, "Hebrew, neutral"},
      {0x0409, false, "English (United States)"},
      {0x0411, false, "Japanese"},
      {0x0419, false, "Russian"},
      {0x0804, false, "Chinese (simplified)"},
      // Their hexadecimal texts (201a, 101a, 1401 ...) hold "01", but their
      // primary language is Serbo-Croatian (0x1A).
      {0x201A, false, "Bosnian (Cyrillic)"},
      {0x101A, false, "Croatian (Bosnia)"},
      {0x0C1A, false, "Serbian (Cyrillic)"},
      {0x0429, false, "Persian: not a primary language the product counts"},
      {0x0000, false, "neutral"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vel::platform::IsRightToLeft(c.language), c.rtl) << c.name << " " << std::hex << c.language;
  }
}

// The second argument of IsYes chooses between an exact comparison and one that ignores case.
// Neither form trims spaces or accepts a prefix, so "Yes " and "Ye" are not a yes in either.
TEST(SettingsText, YesExactlyOrInAnyCase) {
  struct {
    const wchar_t* text;
    bool exact;
    bool any_case;
  } const cases[] = {
      {L"Yes", true, true},  {L"yes", false, true}, {L"YES", false, true}, {L"yEs", false, true},
      {L"Yes ", false, false}, {L" Yes", false, false}, {L"Ye", false, false}, {L"Yess", false, false},
      {L"", false, false},   {L"No", false, false},  {L"Y", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vel::platform::IsYes(c.text, false), c.exact) << "'" << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(vel::platform::IsYes(c.text, true), c.any_case) << testing::PrintToString(std::wstring(c.text));
  }
}

} // namespace
