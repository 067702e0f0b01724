// The compression choices of `deziza-lha c` and `deziza-pack build`: the
// method (window size), the level, the number of threads, and the times
// stored for reproducible archives (SOURCE_DATE_EPOCH).
#pragma once

#include <cstdint>
#include <optional>

#include "lha/encoder.hpp"

namespace CLI {
class App;
}

namespace deziza::tools {

// The methods both tools write: -lh5- (8 KiB window), -lh6- (32 KiB) and
// -lh7- (64 KiB).  Every reader of the suite's packages takes all three.
// The default is the 64 KiB window at level 4, the first level that takes
// the cheapest path through the repeats: on the package benchmark's tree
// its package is about 3 % smaller than level 3's, at several times the
// time (README, Compression).
inline constexpr lha::Method kDefaultMethod = lha::Method::Lh7;
inline constexpr int kDefaultLevel = 4;

struct Compression {
  lha::Method method = kDefaultMethod;
  int level = kDefaultLevel;
  unsigned threads = 0;  // 0: one per core
};

// One sentence for the help of both tools.
inline constexpr const char* kThreadsHelp =
    "members compressed at once, 1 to 256 (default: one per core); one member is one "
    "compressed stream, so a single file always takes one thread";

// deziza-lha c: -1 (fastest) .. -9 (smallest), -T/--threads N, --method M.
void AddDigitLevelFlags(CLI::App& command, Compression& compression);
// deziza-pack build: --level N, --fast (1), --best (9), -T/--threads N,
// --method M.
void AddLevelOptions(CLI::App& command, Compression& compression);

// The threads to use: as asked, or one per core.
unsigned ThreadCount(const Compression& compression);

// SOURCE_DATE_EPOCH when set (seconds since 1970 UTC); throws ToolError when
// it is set but not a whole number.
std::optional<std::int64_t> SourceDateEpoch();

// The time stored for a file or folder: its own, but never later than the
// epoch when one is set (files made by this build's checkout or generator
// then all carry the epoch, older ones keep their time).
inline std::int64_t StoredTime(std::int64_t mtime, std::optional<std::int64_t> epoch) {
  return epoch && mtime > *epoch ? *epoch : mtime;
}

}  // namespace deziza::tools
