// The install-folder and version lookups as decisions over read outcomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/install_lookup.h"

namespace vel::host {
namespace {

// Tests the lookup rules without a registry: invented read outcomes go in, and the status, the
// chosen source and the number of reads come out. CheckWalk feeds one row to LookUp and compares
// all three. An empty text at the first source passes to the second, but at a later source it is
// an answer. A failed read moves on to the next source, and when none answers, the last read's
// status is the result.
constexpr SourceRead Found(std::uint32_t bytes) { return SourceRead{0, bytes}; }
constexpr SourceRead Missing() { return SourceRead{kErrorFileNotFound, 0}; }
constexpr SourceRead TooLong() { return SourceRead{kErrorMoreData, 300}; }

struct WalkCase {
  const char* name;
  std::vector<SourceRead> reads;  // what each source gives, in order
  std::int32_t status;
  // Counts from 0, so "source 1" in a row's name is 0 here. It is -1 when no source answers.
  int source;
  std::size_t reads_made;
};

void CheckWalk(const WalkCase& c) {
  std::size_t made = 0;
  const LookupResult got = LookUp(c.reads.size(), [&](std::size_t i) {
    ++made;
    // The counter has already been raised, so it equals i + 1 only if no source is skipped,
    // repeated or read out of turn.
    EXPECT_EQ(i + 1, made) << c.name << ": sources are read in order";
    return c.reads[i];
  });
  EXPECT_EQ(got.status, c.status) << c.name;
  EXPECT_EQ(got.source, c.source) << c.name;
  EXPECT_EQ(made, c.reads_made) << c.name;
}

TEST(InstallLookup, InstallFolderSourcesInOrder) {
  // The rows below each give four outcomes. A change in the number of sources stops here until
  // they are adapted.
  ASSERT_EQ(std::size(kInstallFolderSources), 4u);
  // A text that is too long is a failure and not an answer: TooLong, Missing, Found(8) ends at
  // index 2 after three reads. Its status survives only from the last source, because a later
  // failure replaces it.
  const WalkCase cases[] = {
      {"source 1 with text: nothing else is read", {Found(14), Found(2), Found(2), Found(2)}, 0, 0, 1},
      {"source 1 empty: source 2 is read", {Found(0), Found(10), Found(2), Found(2)}, 0, 1, 2},
      {"source 2 empty still answers", {Found(0), Found(0), Found(10), Found(2)}, 0, 1, 2},
      {"source 1 missing, source 2 empty answers", {Missing(), Found(0), Found(10), Found(2)}, 0, 1, 2},
      {"only the uninstall key", {Missing(), Missing(), Found(20), Missing()}, 0, 2, 3},
      {"source 3 empty still answers", {Missing(), Missing(), Found(0), Found(20)}, 0, 2, 3},
      {"only the Wow6432Node uninstall key", {Missing(), Missing(), Missing(), Found(20)}, 0, 3, 4},
      {"source 4 empty answers", {Missing(), Missing(), Missing(), Found(0)}, 0, 3, 4},
      {"nothing: the last status", {Missing(), Missing(), Missing(), Missing()}, kErrorFileNotFound, -1, 4},
      {"too long at source 1, the next answers", {TooLong(), Missing(), Found(8), Missing()}, 0, 2, 3},
      {"too long at source 1, nothing else", {TooLong(), Missing(), Missing(), Missing()}, kErrorFileNotFound, -1, 4},
      {"too long at source 4", {Missing(), Missing(), Missing(), TooLong()}, kErrorMoreData, -1, 4},
      {"access denied at source 4", {Missing(), Missing(), Missing(), SourceRead{5, 0}}, 5, -1, 4},
  };
  for (const auto& c : cases) CheckWalk(c);
}

TEST(InstallLookup, VersionSourcesInOrder) {
  ASSERT_EQ(std::size(kVersionSources), 2u);
  // An empty text at source 1 is not kept in reserve: if source 2 is then missing, the lookup
  // fails.
  const WalkCase cases[] = {
      {"source 1 with text", {Found(12), Found(12)}, 0, 0, 1},
      {"source 1 empty: source 2", {Found(0), Found(8)}, 0, 1, 2},
      {"both empty: source 2 answers", {Found(0), Found(0)}, 0, 1, 2},
      {"source 1 empty, source 2 missing", {Found(0), Missing()}, kErrorFileNotFound, -1, 2},
      {"only source 2", {Missing(), Found(8)}, 0, 1, 2},
      {"nothing", {Missing(), Missing()}, kErrorFileNotFound, -1, 2},
      {"too long at source 2", {Missing(), TooLong()}, kErrorMoreData, -1, 2},
  };
  for (const auto& c : cases) CheckWalk(c);
}

TEST(InstallLookup, ReadThatFillsTheLimitNeedsATerminator) {
  // What lands in the cleared scratch buffer: chars characters of text, and
  // after them a half character (its low byte) when the count of bytes is odd.
  struct Case {
    const char* name;
    std::uint32_t bytes;
    std::size_t text_chars;  // leading 'x' characters; a zero follows
    std::int32_t status;
  };
  // The limit is 130 characters, or 260 bytes. At 259 bytes the last character is half read, and
  // its low byte decides: non-zero means cut-off text, zero serves as the terminator. From 258
  // bytes down, the last place of the cleared buffer stays zero.
  const Case cases[] = {
      {"260 bytes, 130 characters, no terminator", 260, 130, kErrorMoreData},
      {"260 bytes, 129 characters and the terminator", 260, 129, 0},
      {"259 bytes: 129 characters and half of one", 259, 130, kErrorMoreData},
      {"259 bytes whose odd byte is zero", 259, 129, 0},
      {"259 bytes with a terminator among them", 259, 40, 0},
      {"258 bytes leave room for the terminator", 258, 129, 0},
      {"257 bytes", 257, 129, 0},
      {"no bytes", 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::u16string data(kSourceReadLimitChars, u'\0');
    // For the row with 259 bytes and 130 characters, the last x stands for the half character,
    // whose low byte is not zero.
    std::fill(data.begin(), data.begin() + c.text_chars, u'x');
    const SourceRead got = JudgeRead(0, c.bytes, data.data());
    EXPECT_EQ(got.status, c.status) << c.name;
    // The byte count is passed through even when the text is judged too long.
    EXPECT_EQ(got.bytes, c.bytes) << c.name;
  }
  // A failed read passes its status on.
  const std::u16string shorter(kSourceReadLimitChars, u'y');
  // The buffer has no zero in it, yet the failed status comes back as it was.
  EXPECT_EQ(JudgeRead(kErrorMoreData, 400, shorter.data()).status, kErrorMoreData);
  EXPECT_EQ(JudgeRead(kErrorFileNotFound, 0, shorter.data()).status, kErrorFileNotFound);
}

TEST(InstallLookup, AnyBufferNeedsRoomForTheTerminator) {
  // Other readers judge their texts against their own buffers.
  const std::u16string four = u"abcd";
  EXPECT_EQ(JudgeTextRead(0, 8, four.data(), 4).status, kErrorMoreData);
  // Seven bytes reach into the fourth character, which is not zero, so no terminator fits.
  EXPECT_EQ(JudgeTextRead(0, 7, four.data(), 4).status, kErrorMoreData);
  // Six bytes are three characters, which leaves the fourth place free although it holds a letter
  // here.
  EXPECT_EQ(JudgeTextRead(0, 6, four.data(), 4).status, 0);
  // The explicit length keeps the characters after the embedded zero, which would otherwise end
  // the string.
  const std::u16string terminated(u"ab\0d", 4);
  EXPECT_EQ(JudgeTextRead(0, 8, terminated.data(), 4).status, 0);
}

} // namespace
} // namespace vel::host
