// The install-folder and version lookups as decisions over read outcomes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/install_lookup.h"

namespace vel::host {
namespace {

constexpr SourceRead Found(std::uint32_t bytes) { return SourceRead{0, bytes}; }
constexpr SourceRead Missing() { return SourceRead{kErrorFileNotFound, 0}; }
constexpr SourceRead TooLong() { return SourceRead{kErrorMoreData, 300}; }

struct WalkCase {
  const char* name;
  std::vector<SourceRead> reads;  // what each source gives, in order
  std::int32_t status;
  int source;
  std::size_t reads_made;
};

void CheckWalk(const WalkCase& c) {
  std::size_t made = 0;
  const LookupResult got = LookUp(c.reads.size(), [&](std::size_t i) {
    ++made;
    EXPECT_EQ(i + 1, made) << c.name << ": sources are read in order";
    return c.reads[i];
  });
  EXPECT_EQ(got.status, c.status) << c.name;
  EXPECT_EQ(got.source, c.source) << c.name;
  EXPECT_EQ(made, c.reads_made) << c.name;
}

TEST(InstallLookup, InstallFolderSourcesInOrder) {
  ASSERT_EQ(std::size(kInstallFolderSources), 4u);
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
  std::u16string full(kSourceReadLimitChars, u'x');
  // 130 characters and no terminator: a text of 130 characters or more.
  SourceRead got = JudgeRead(0, kSourceReadLimitBytes, full.data());
  EXPECT_EQ(got.status, kErrorMoreData);
  // 129 characters and the terminator fill the limit and fit.
  full[kSourceReadLimitChars - 1] = u'\0';
  got = JudgeRead(0, kSourceReadLimitBytes, full.data());
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.bytes, kSourceReadLimitBytes);
  // Fewer bytes leave room for a terminator after them.
  const std::u16string shorter(kSourceReadLimitChars, u'y');
  EXPECT_EQ(JudgeRead(0, kSourceReadLimitBytes - 2, shorter.data()).status, 0);
  // An odd size: 259 bytes fill the 130 characters, the last one in part, and leave no room.
  const std::u16string odd(kSourceReadLimitChars, u'z');
  EXPECT_EQ(JudgeRead(0, kSourceReadLimitBytes - 1, odd.data()).status, kErrorMoreData);
  EXPECT_EQ(JudgeRead(0, kSourceReadLimitBytes - 3, odd.data()).status, 0) << "257 bytes leave a character";
  // A buffer of another size is judged against its own limit.
  std::u16string buffer(1024, u'w');
  EXPECT_EQ(JudgeRead(0, 2048, buffer.data(), 2048).status, kErrorMoreData);
  EXPECT_EQ(JudgeRead(0, 2047, buffer.data(), 2048).status, kErrorMoreData);
  EXPECT_EQ(JudgeRead(0, 2046, buffer.data(), 2048).status, 0);
  buffer[1023] = u'\0';
  EXPECT_EQ(JudgeRead(0, 2048, buffer.data(), 2048).status, 0);
  EXPECT_EQ(JudgeRead(0, 260, buffer.data(), 2048).status, 0) << "far from the limit";
  // A failed read passes its status on.
  EXPECT_EQ(JudgeRead(kErrorMoreData, 400, shorter.data()).status, kErrorMoreData);
  EXPECT_EQ(JudgeRead(kErrorFileNotFound, 0, shorter.data()).status, kErrorFileNotFound);
}

} // namespace
} // namespace vel::host
