// Writes a level-2 archive (OS 'M', CP932 names) to a Sink.
//
//   lha::ArchiveWriter writer(sink);
//   writer.addFolder({"data"}, mtime);
//   writer.addFile({"data", "table.csv"}, mtime, bytes);
//   writer.finish();                           // writes the end marker
//
// Components are raw code page 932 bytes; the last one of addFile is the
// file name.  A folder entry is written before anything inside it: missing
// parent folder entries are added automatically (with the child's time).
// Names the path check would refuse are rejected with InvalidName.
// Members are compressed with -lh5- and stored as -lh0- when that is not
// smaller; empty files are -lh0-.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lha/error.hpp"
#include "lha/method.hpp"
#include "lha/stream.hpp"

namespace lha {

struct WriterOptions {
    Method method = Method::Lh5;   // Lh5 (Lh6/Lh7 possible), or Stored
    bool writeCodePage = true;     // ext 0x46 = 932
    bool writeFileTimes = true;    // ext 0x41 with the modification time
    int maxSearchDepth = 48;       // compressor effort (match-finder tree nodes per position)
};

class ArchiveWriter {
public:
    explicit ArchiveWriter(Sink& sink, WriterOptions options = {});
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // mtime: seconds since 1970-01-01 UTC.
    void addFolder(const std::vector<std::string>& components, std::int64_t mtime);
    void addFile(const std::vector<std::string>& components, std::int64_t mtime,
                 std::span<const std::uint8_t> data);
    // Reads data to its end (the whole file is held while it is compressed).
    void addFile(const std::vector<std::string>& components, std::int64_t mtime, Source& data);
    // Writes the end-of-archive byte.  Nothing may be added afterwards.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lha
