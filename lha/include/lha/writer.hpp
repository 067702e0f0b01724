// Writes a level-2 archive (OS 'M', CP932 names) to a SeekableSink.
//
//   lha::ArchiveWriter writer(sink);
//   writer.addFolder({"data"}, mtime);
//   writer.addFile({"data", "table.csv"}, mtime, bytes);
//   writer.addFile({"data", "big.bin"}, mtime, openBig, expectedSize);
//   writer.finish();                           // writes the end marker
//
// Components are raw code page 932 bytes; the last one of addFile is the
// file name.  A folder entry is written before anything inside it: missing
// parent folder entries are added automatically (with the child's time).
// Names the path check would refuse are rejected with InvalidName.
// Members are compressed with -lh5- and stored as -lh0- when that is not
// smaller; empty files are -lh0-.
//
// Members go into the archive in the order they were added, whatever the
// number of threads: the archive's bytes depend on the members and the
// options only.  A member is streamed through the compressor; its header
// is written first and completed after its data.
//
// With threads > 1, members are compressed on that many worker threads.
// One member is one compressed stream and cannot be split, so a single
// large file still takes one thread.  A member compressed before its turn
// keeps its output in memory up to WriterOptions::bufferLimit, then waits
// for its turn.  A failure (also one thrown by an opener or its Source) is
// rethrown by the next call after the members before it are written;
// nothing after it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lha/encoder.hpp"
#include "lha/error.hpp"
#include "lha/method.hpp"
#include "lha/stream.hpp"

namespace deziza::lha {

struct WriterOptions {
    Method method = Method::Lh5;        // Lh5 (Lh6/Lh7 possible), or Stored
    int level = kDefaultLevel;          // compression level, kMinLevel .. kMaxLevel
    unsigned threads = 1;               // members compressed at once
    std::size_t bufferLimit = 4 << 20;  // bytes of output a member compressed ahead of its turn holds
    bool writeCodePage = true;          // ext 0x46 = 932
    bool writeFileTimes = true;         // ext 0x41 with the modification time
};

class ArchiveWriter {
public:
    // Opens a member's contents; called on a worker thread when threads > 1,
    // once, or twice when the member ends up stored (the second Source must
    // deliver the same bytes, or the member fails with InputChanged).
    using Opener = std::function<std::unique_ptr<Source>()>;

    explicit ArchiveWriter(SeekableSink& sink, WriterOptions options = {});
    // Without finish() the archive is incomplete; workers are stopped.
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // mtime: seconds since 1970-01-01 UTC.
    void addFolder(const std::vector<std::string>& components, std::int64_t mtime);
    // The bytes are copied when another thread compresses them.
    void addFile(const std::vector<std::string>& components, std::int64_t mtime, std::span<const std::uint8_t> data);
    // expectedSize decides the header's layout (sizes of 4 GiB and more take
    // an extension); a file that grows past 4 GiB against it fails with
    // InputChanged.
    void addFile(const std::vector<std::string>& components, std::int64_t mtime, Opener open,
                 std::uint64_t expectedSize);
    // Waits for every member, writes the end-of-archive byte.  Nothing may
    // be added afterwards.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace deziza::lha
