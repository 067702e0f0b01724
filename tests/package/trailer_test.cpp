/*
 * Pins the byte form of the package trailer by encoding values, comparing the raw bytes and
 * decoding them again. Decoding answers only whether the signature is there and passes the three
 * numbers on unjudged. Whether they fit a file of a given length is a separate question, put to
 * CheckTrailerFits, so an offset is usable only after both steps.
 */
#include "package/trailer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace deziza::package {
namespace {

TEST(TrailerTest, EncodesTheDocumentedLayout) {
  const auto bytes = EncodeTrailer({0x00012345, 0x00000400, 0x7FFFFFFF});
  // The numbers are little-endian, so 0x00012345 becomes 45 23 01 00; the three fill bytes 0 to
  // 11, ahead of the signature.
  const std::uint8_t expected[kTrailerSize] = {0x45, 0x23, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xFF,
                                               0xFF, 0x7F, 'p',  'a',  'c',  'k',  'e',  'd',  0x00};
  EXPECT_EQ(0, std::memcmp(bytes.data(), expected, kTrailerSize));
  const auto back = DecodeTrailer(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->archive_offset, 0x12345);
  EXPECT_EQ(back->archive_size, 0x400);
  EXPECT_EQ(back->library_size, 0x7FFFFFFF);
}

TEST(TrailerTest, SignatureMustBePackedAndZero) {
  auto bytes = EncodeTrailer({1, 2, 3});
  struct Case { std::size_t at; std::uint8_t value; };
  // Bytes 12 to 17 are the letters and 18 is the closing zero. Each case damages one byte of a
  // fresh copy, so nothing else can explain the refusal.
  for (const Case c : {Case{18, '!'}, Case{18, 0x01}, Case{12, 'P'}, Case{17, 'D'}, Case{13, 0}}) {
    auto damaged = bytes;
    damaged[c.at] = c.value;
    EXPECT_FALSE(DecodeTrailer(damaged)) << "byte " << c.at;
  }
  // Numbers are read as signed: negative values come back as they are.
  bytes = EncodeTrailer({-1, -2, std::numeric_limits<std::int32_t>::min()});
  const auto back = DecodeTrailer(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->archive_offset, -1);
  EXPECT_EQ(back->library_size, std::numeric_limits<std::int32_t>::min());
}

TEST(TrailerTest, RegionsMustLieBeforeTheTrailer) {
  constexpr std::uint64_t kFile = 1000 + kTrailerSize;  // exe 600, archive 300, library 100
  struct Case {
    PackageTrailer trailer;
    std::uint64_t length;
    TrailerFit fit;
  };
  // The three numbers together may take up length less kTrailerSize: 600 + 300 + 101 = 1001 is one
  // more than the 1000 there are. For length 10 that subtraction would wrap in unsigned
  // arithmetic, which is why the short file has a row.
  const Case cases[] = {
      {{600, 300, 100}, kFile, TrailerFit::kInside},
      {{600, 300, 0}, kFile, TrailerFit::kInside},        // gap behind the archive is allowed
      {{0, 0, 0}, kTrailerSize, TrailerFit::kInside},     // empty archive, nothing else
      {{600, 300, 101}, kFile, TrailerFit::kPastEnd},     // library reaches into the trailer
      {{600, 401, 0}, kFile, TrailerFit::kPastEnd},
      {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, kFile, TrailerFit::kPastEnd},
      {{600, 300, 100}, 10, TrailerFit::kPastEnd},        // file shorter than a trailer
      {{-1, 300, 100}, kFile, TrailerFit::kNegative},
      {{600, -300, 100}, kFile, TrailerFit::kNegative},
      {{600, 300, -1}, kFile, TrailerFit::kNegative},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckTrailerFits(c.trailer, c.length), c.fit)
        << c.trailer.archive_offset << " " << c.trailer.archive_size << " " << c.trailer.library_size;
  }
}

}  // namespace
}  // namespace deziza::package
