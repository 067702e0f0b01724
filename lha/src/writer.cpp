#include "lha/writer.hpp"

#include <set>

#include "header_writer.hpp"
#include "lha/crc16.hpp"
#include "lha/encoder.hpp"
#include "lha/path.hpp"

namespace lha {
namespace {

// A component must be one name the path check accepts as it stands.
void checkComponents(const std::vector<std::string>& components) {
    if (components.empty()) throw Error(ErrorCode::InvalidName, "empty member path");
    for (const std::string& component : components) {
        if (component.empty()) throw Error(ErrorCode::InvalidName, "empty name in a member path");
        if (splitCp932Path(component).size() != 1) {
            throw Error(ErrorCode::InvalidName, "separator inside the name \"" + component + "\"");
        }
    }
    const PathCheck check = checkMemberPath(std::span(components).first(components.size() - 1), components.back());
    if (!check.ok()) {
        throw Error(ErrorCode::InvalidName, check.message + " in \"" + components.back() + "\"");
    }
}

}  // namespace

struct ArchiveWriter::State {
    State(Sink& s, WriterOptions o) : sink(s), options(o) {}

    void writeMember(detail::HeaderFields& fields, std::span<const std::uint8_t> data) {
        fields.writeCodePage = options.writeCodePage;
        fields.writeFileTimes = options.writeFileTimes;
        const std::vector<std::uint8_t> header = detail::buildLevel2Header(fields);
        sink.write(header);
        if (!data.empty()) sink.write(data);
    }

    void ensureFolders(const std::vector<std::string>& components, std::size_t count, std::int64_t mtime) {
        for (std::size_t k = 1; k <= count; ++k) {
            std::vector<std::string> prefix(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(k));
            if (folders.contains(prefix)) continue;
            detail::HeaderFields fields;
            fields.methodId = "-lhd-";
            fields.folder = prefix;
            fields.mtime = mtime;
            fields.directory = true;
            writeMember(fields, {});
            folders.insert(std::move(prefix));
        }
    }

    void checkOpen() const {
        if (finished) throw Error(ErrorCode::InvalidState, "archive already finished");
    }

    Sink& sink;
    WriterOptions options;
    std::set<std::vector<std::string>> folders;
    bool finished = false;
};

ArchiveWriter::ArchiveWriter(Sink& sink, WriterOptions options)
    : state_(std::make_unique<State>(sink, options)) {}

ArchiveWriter::~ArchiveWriter() = default;

void ArchiveWriter::addFolder(const std::vector<std::string>& components, std::int64_t mtime) {
    State& s = *state_;
    s.checkOpen();
    checkComponents(components);
    s.ensureFolders(components, components.size(), mtime);
}

void ArchiveWriter::addFile(const std::vector<std::string>& components, std::int64_t mtime,
                            std::span<const std::uint8_t> data) {
    State& s = *state_;
    s.checkOpen();
    checkComponents(components);
    s.ensureFolders(components, components.size() - 1, mtime);

    detail::HeaderFields fields;
    fields.folder.assign(components.begin(), components.end() - 1);
    fields.name = components.back();
    fields.originalSize = data.size();
    fields.crc = Crc16::of(data);
    fields.mtime = mtime;

    if (s.options.method != Method::Stored && !data.empty()) {
        VectorSink packed;
        EncoderOptions encoder;
        encoder.method = s.options.method;
        encoder.maxSearchDepth = s.options.maxSearchDepth;
        compress(data, packed, encoder);
        if (packed.bytes.size() < data.size()) {
            fields.methodId = std::string(methodInfo(s.options.method).id);
            fields.packedSize = packed.bytes.size();
            s.writeMember(fields, packed.bytes);
            return;
        }
    }
    fields.methodId = "-lh0-";
    fields.packedSize = data.size();
    s.writeMember(fields, data);
}

void ArchiveWriter::addFile(const std::vector<std::string>& components, std::int64_t mtime, Source& data) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> chunk(64 * 1024);
    while (const std::size_t got = data.read(chunk)) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    addFile(components, mtime, bytes);
}

void ArchiveWriter::finish() {
    State& s = *state_;
    s.checkOpen();
    const std::uint8_t end = 0;
    s.sink.write(std::span(&end, 1));
    s.finished = true;
}

}  // namespace lha
