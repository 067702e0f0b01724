// Facts of the LHA format that the reader, the writer and the tools share:
// the compressed stream's alphabet sizes and limits, the member header's
// fixed offsets, the extension types, and the Windows time epoch.  Every
// number the format fixes is named here once.
#pragma once

#include <cstdint>

namespace deziza::lha {

// ---- Compressed stream (-lh4- .. -lh7-) ------------------------------------

// Match lengths.
inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 256;

// Literal/length alphabet (NC): the 256 byte values, then one symbol per
// match length.
inline constexpr unsigned kFirstMatchSymbol = 256;
inline constexpr unsigned kLiteralSymbols = kFirstMatchSymbol + kMaxMatch - kMinMatch + 1;
static_assert(kLiteralSymbols == 510);

constexpr unsigned matchSymbol(unsigned length) noexcept { return kFirstMatchSymbol + length - kMinMatch; }
constexpr unsigned matchLengthOf(unsigned symbol) noexcept { return symbol - kFirstMatchSymbol + kMinMatch; }
// Pre-tree alphabet (NT): zero runs (0..2) and code lengths 1..16 (3..18).
inline constexpr unsigned kPreTreeSymbols = 19;
// Largest position alphabet (NP of -lh7-); each method's own is in its
// MethodInfo.
inline constexpr unsigned kMaxPositionSymbols = 17;

// No Huffman code of any tree is longer than this.
inline constexpr unsigned kMaxCodeLength = 16;

// Widths of the fields that open a block and its trees.
inline constexpr unsigned kBlockSizeBits = 16;       // symbols in the block
inline constexpr unsigned kPreTreeCountBits = 5;     // TBIT
inline constexpr unsigned kLiteralCountBits = 9;     // CBIT
inline constexpr unsigned kMaxBlockSymbols = (1u << kBlockSizeBits) - 1;

// How the pre-tree codes the literal tree's lengths: symbols below
// kPreTreeLengthBase are zero runs, the rest a length of (symbol - base).
inline constexpr unsigned kPreTreeOneZero = 0;         // one zero length
inline constexpr unsigned kPreTreeShortZeroRun = 1;    // 4 bits: 3..18 zeros
inline constexpr unsigned kPreTreeLongZeroRun = 2;     // 9 bits: 20..531 zeros
inline constexpr unsigned kPreTreeLengthBase = 2;
inline constexpr unsigned kShortZeroRunBits = 4;
inline constexpr unsigned kShortZeroRunMin = 3;
inline constexpr unsigned kLongZeroRunBits = 9;
inline constexpr unsigned kLongZeroRunMin = 20;
// Pre-tree and position-tree lengths: 3 bits; the value 7 is followed by
// one 1-bit per further length and a 0-bit.
inline constexpr unsigned kPtLengthBits = 3;
inline constexpr unsigned kPtLengthEscape = 7;
// After the pre-tree's third length, 2 bits skip up to 3 zero lengths.
inline constexpr unsigned kPreTreeSkipAfter = 3;
inline constexpr unsigned kPreTreeSkipBits = 2;

// ---- Member headers ---------------------------------------------------------

// Offsets common to every level, from the first byte of a header.
inline constexpr unsigned kHeaderMethodOffset = 2;
inline constexpr unsigned kMethodIdSize = 5;           // "-lh5-"
inline constexpr unsigned kHeaderPackedSizeOffset = 7;
inline constexpr unsigned kHeaderOriginalSizeOffset = 11;
inline constexpr unsigned kHeaderTimeOffset = 15;      // MS-DOS (0/1) or Unix (2/3) time
inline constexpr unsigned kHeaderAttributeOffset = 19; // level 0; 0x20 at levels 1-3
inline constexpr unsigned kHeaderLevelOffset = 20;
// Bytes a reader takes before it knows the level.
inline constexpr unsigned kCommonHeaderSize = 22;

// Levels 0 and 1: the name's length and the name.
inline constexpr unsigned kHeaderNameLengthOffset = 21;
inline constexpr unsigned kHeaderNameOffset = 22;
// LHa for UNIX's level-0 extended area after the CRC: 'U', version, Unix
// mtime LE32, mode LE16, uid LE16, gid LE16.
inline constexpr std::uint8_t kLevel0UnixArea = 'U';
inline constexpr unsigned kLevel0UnixAreaSize = 12;
// Level 1 with an empty name: base header up to and including the size of
// the first extension.
inline constexpr unsigned kLevel1MinimumSize = 27;

// Level 2.
inline constexpr unsigned kLevel2CrcOffset = 21;
inline constexpr unsigned kLevel2OsOffset = 23;
inline constexpr unsigned kLevel2FirstExtensionOffset = 24;  // its size, LE16
inline constexpr unsigned kLevel2BaseSize = 26;
// A level-2 header whose length is a multiple of this needs a pad byte,
// which 7-Zip misreads.
inline constexpr unsigned kLevel2PadModulus = 256;

// Level 3 (extension sizes are 4 bytes wide).
inline constexpr unsigned kLevel3SizeFieldWidth = 4;  // the LE16 at offset 0
inline constexpr unsigned kLevel3TotalSizeOffset = 24;
inline constexpr unsigned kLevel3FirstExtensionOffset = 28;
inline constexpr unsigned kLevel3BaseSize = 32;

// Byte 19 of level 1-3 headers.
inline constexpr std::uint8_t kReservedAttribute = 0x20;
// A zero byte where a header would start ends the archive.
inline constexpr std::uint8_t kEndOfArchive = 0x00;
// Separator of the components in the directory extension.
inline constexpr std::uint8_t kDirectorySeparator = 0xFF;

// OS identifiers this codec writes or treats specially.
inline constexpr std::uint8_t kOsMsDos = 'M';
inline constexpr std::uint8_t kOsLhark = ' ';     // its "-lh7-" is another algorithm
inline constexpr std::uint8_t kOsOs9_68k = 'K';   // level-2 total two bytes short

// MS-DOS attributes (level-0 byte, extension 0x40).
inline constexpr std::uint8_t kAttributeDirectory = 0x10;
inline constexpr std::uint8_t kAttributeArchive = 0x20;

// Extension types (levels 1-3).
enum class Extension : std::uint8_t {
    HeaderCrc = 0x00,      // CRC-16 of the whole header (+ optional info bytes)
    FileName = 0x01,
    Directory = 0x02,      // components, each followed by kDirectorySeparator
    Comment = 0x3F,
    Attributes = 0x40,     // LE16 MS-DOS attributes
    FileTimes = 0x41,      // 3 x LE64 FILETIME: creation, last write, last access
    LargeSizes = 0x42,     // LE64 packed size, LE64 original size
    CodePage = 0x46,       // LE32 code page of the names
    UnixMode = 0x50,       // LE16 st_mode
    UnixTime = 0x54,       // LE32 Unix mtime
};
// Type byte plus the size of the next extension.
inline constexpr unsigned kExtensionOverhead = 3;

// Unix mode type bits of a symbolic link (extension 0x50).
inline constexpr std::uint16_t kUnixTypeMask = 0170000;
inline constexpr std::uint16_t kUnixSymlink = 0120000;

// The code page the writer names in extension 0x46.
inline constexpr std::uint32_t kCodePageCp932 = 932;

// ---- Times ------------------------------------------------------------------

// Windows FILETIMEs count 100 ns ticks since 1601-01-01 UTC.
inline constexpr std::int64_t kFileTimeTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kFileTimeUnixEpochSeconds = 11'644'473'600;  // 1601 -> 1970

// The FILETIME of a Unix time: 0 for a time before 1601, the last
// representable second for one too far ahead.
constexpr std::uint64_t unixTimeToFileTime(std::int64_t seconds) noexcept {
    constexpr std::int64_t kLast = INT64_MAX / kFileTimeTicksPerSecond - kFileTimeUnixEpochSeconds;
    if (seconds <= -kFileTimeUnixEpochSeconds) return 0;
    if (seconds > kLast) seconds = kLast;
    return static_cast<std::uint64_t>((seconds + kFileTimeUnixEpochSeconds) * kFileTimeTicksPerSecond);
}

// The Unix time (whole seconds) of a FILETIME.
constexpr std::int64_t fileTimeToUnixTime(std::uint64_t fileTime) noexcept {
    return static_cast<std::int64_t>(fileTime / kFileTimeTicksPerSecond) - kFileTimeUnixEpochSeconds;
}

}  // namespace deziza::lha
