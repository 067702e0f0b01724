#include "lha/writer.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "header_writer.hpp"
#include "lha/crc16.hpp"
#include "lha/encoder.hpp"
#include "lha/format.hpp"
#include "lha/path.hpp"

namespace deziza::lha {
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
        // The message names the component at fault when it is the last one.
        const std::string last = "\"" + components.back() + "\"";
        throw Error(ErrorCode::InvalidName,
                    check.message.find(last) != std::string::npos ? check.message : check.message + " in " + last);
    }
}

// Counts and checksums what a Source delivers.
class CheckedInput final : public Source {
public:
    explicit CheckedInput(Source& source) : source_(source) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        const std::size_t got = source_.read(buffer);
        crc_.update(buffer.first(got));
        size_ += got;
        return got;
    }
    std::uint64_t size() const { return size_; }
    std::uint16_t crc() const { return crc_.value(); }

private:
    Source& source_;
    Crc16 crc_;
    std::uint64_t size_ = 0;
};

// "folder/name" as stored (code page 932), for messages.
std::string memberPath(const detail::HeaderFields& fields) {
    std::string path;
    for (const std::string& component : fields.folder) path += component + "/";
    return path + fields.name;
}

// Thrown inside a worker whose member will not be written because one
// before it failed.
struct Abandoned {};

}  // namespace

struct ArchiveWriter::State {
    // One member: a folder entry, or a file with the means to read it.
    struct Member {
        std::uint64_t index = 0;
        detail::HeaderFields fields;
        Opener open;  // empty for a folder entry
        std::uint64_t expectedSize = 0;
    };

    // A member finished before its turn: its header and data, or its failure.
    struct Finished {
        std::vector<std::uint8_t> bytes;
        std::exception_ptr error;
    };

    class MemberOutput;

    State(SeekableSink& s, WriterOptions o) : sink(s), options(o) { options.threads = std::max(1u, options.threads); }

    ~State() { stopWorkers(); }

    void checkOpen() {
        if (finished) throw Error(ErrorCode::InvalidState, "archive already finished");
        std::lock_guard lock(mutex);
        if (failure) std::rethrow_exception(failure);
    }

    void ensureFolders(const std::vector<std::string>& components, std::size_t count, std::int64_t mtime) {
        for (std::size_t k = 1; k <= count; ++k) {
            std::vector<std::string> prefix(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(k));
            if (folders.contains(prefix)) continue;
            Member member;
            member.fields.methodId = std::string(methodInfo(Method::Directory).id);
            member.fields.folder = prefix;
            member.fields.mtime = mtime;
            member.fields.directory = true;
            submit(std::move(member));
            folders.insert(std::move(prefix));
        }
    }

    void submit(Member member) {
        member.fields.writeCodePage = options.writeCodePage;
        member.fields.writeFileTimes = options.writeFileTimes;
        member.index = submitted++;
        if (options.threads == 1) {
            process(member, encoder);
            std::lock_guard lock(mutex);
            if (failure) std::rethrow_exception(failure);
            return;
        }
        if (workers.empty()) {
            for (unsigned i = 0; i < options.threads; ++i) workers.emplace_back([this] { work(); });
        }
        std::lock_guard lock(mutex);
        queue.push_back(std::move(member));
        changed.notify_all();
    }

    void work() {
        Encoder own;
        for (;;) {
            Member member;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return !queue.empty() || stopping || failure; });
                if (stopping || failure) return;
                member = std::move(queue.front());
                queue.pop_front();
            }
            process(member, own);
        }
    }

    // Waits until every member is written (or one failed); rethrows the
    // failure.
    void drain() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return turn == submitted || failure; });
        if (failure) std::rethrow_exception(failure);
    }

    void stopWorkers() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            changed.notify_all();
        }
        for (std::thread& worker : workers) worker.join();
        workers.clear();
    }

    static std::unique_ptr<Source> openMember(const Member& member) {
        std::unique_ptr<Source> source = member.open();
        if (!source) throw Error(ErrorCode::InvalidState, memberPath(member.fields) + ": the opener gave no input");
        return source;
    }

    void process(Member& member, Encoder& encoder);
    void compressFile(Member& member, MemberOutput& out, Encoder& encoder);
    void advance(std::uint64_t index) noexcept;

    SeekableSink& sink;
    WriterOptions options;
    // Used by the caller's thread only.
    std::set<std::vector<std::string>> folders;
    Encoder encoder;  // with one thread, members are compressed here
    std::uint64_t submitted = 0;
    bool finished = false;

    // Shared with the workers, under mutex.  Only the member whose index is
    // `turn` (or the thread writing out finished members for it) writes to
    // the sink.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Member> queue;
    std::uint64_t turn = 0;
    std::map<std::uint64_t, Finished> waiting;  // finished before their turn
    std::size_t held = 0;                       // output bytes held by members before their turn
    std::exception_ptr failure;                 // the first failure in archive order
    bool stopping = false;
    std::vector<std::thread> workers;
};

// Where one member's header and data go: straight into the sink while the
// member has its turn, into memory before that (up to the buffer limit; a
// member that would hold more waits for its turn).
class ArchiveWriter::State::MemberOutput final : public Sink {
public:
    MemberOutput(State& state, std::uint64_t index) : s_(state), index_(index) {}

    ~MemberOutput() override { release(buffer_.size()); }

    // The header as it will be, but for method, sizes and CRC.
    void begin(std::vector<std::uint8_t> placeholder) {
        placeholder_ = std::move(placeholder);
        bool mine = false;
        {
            std::lock_guard lock(s_.mutex);
            mine = s_.turn == index_;
        }
        if (mine) goDirect();
    }

    void write(std::span<const std::uint8_t> data) override {
        if (!direct_ && !hold(data.size())) goDirect();
        if (direct_) {
            s_.sink.write(data);
        } else {
            buffer_.insert(buffer_.end(), data.begin(), data.end());
        }
    }

    // Bytes of data written since begin() or restart().
    std::uint64_t dataSize() const { return direct_ ? s_.sink.position() - dataAt_ : buffer_.size(); }

    // Forgets the data written so far.
    void restart() {
        if (direct_) {
            s_.sink.rewind(dataAt_);
        } else {
            release(buffer_.size());
            buffer_.clear();
        }
    }

    // Completes the member with its final header (the placeholder's length).
    void finish(const std::vector<std::uint8_t>& header) {
        if (header.size() != placeholder_.size()) {
            throw Error(ErrorCode::InvalidState, "member header changed length");
        }
        if (!direct_) {
            std::unique_lock lock(s_.mutex);
            if (s_.turn != index_) {
                Finished done;
                done.bytes = header;
                done.bytes.insert(done.bytes.end(), buffer_.begin(), buffer_.end());
                s_.held += header.size();  // the buffer stays counted until written out
                buffer_.clear();
                s_.waiting.emplace(index_, std::move(done));
                return;
            }
            lock.unlock();
            goDirect();
        }
        s_.sink.overwrite(headerAt_, header);
        s_.advance(index_);
    }

    // Records a failure of this member.
    void fail(std::exception_ptr error) {
        std::lock_guard lock(s_.mutex);
        if (s_.turn == index_) {
            if (!s_.failure) s_.failure = error;
        } else {
            s_.waiting.emplace(index_, Finished{{}, error});
        }
        s_.changed.notify_all();
    }

private:
    // Counts `more` bytes as held; false when the limits say this member
    // must wait for its turn instead (it then has it).
    bool hold(std::size_t more) {
        std::unique_lock lock(s_.mutex);
        if (s_.turn == index_) return false;
        const std::size_t budget = s_.options.bufferLimit * s_.options.threads;
        if (buffer_.size() + more <= s_.options.bufferLimit && s_.held + more <= budget) {
            s_.held += more;
            return true;
        }
        s_.changed.wait(lock, [this] { return s_.turn == index_ || s_.failure || s_.stopping; });
        if (s_.turn != index_) throw Abandoned{};
        return false;
    }

    void release(std::size_t bytes) {
        if (bytes == 0) return;
        std::lock_guard lock(s_.mutex);
        s_.held -= bytes;
    }

    // Writes the placeholder and what was held; from now on data goes
    // straight to the sink.
    void goDirect() {
        if (direct_) return;
        direct_ = true;
        headerAt_ = s_.sink.position();
        s_.sink.write(placeholder_);
        dataAt_ = s_.sink.position();
        if (!buffer_.empty()) s_.sink.write(buffer_);
        release(buffer_.size());
        buffer_.clear();
        buffer_.shrink_to_fit();
    }

    State& s_;
    const std::uint64_t index_;
    std::vector<std::uint8_t> placeholder_;
    std::vector<std::uint8_t> buffer_;
    bool direct_ = false;
    std::uint64_t headerAt_ = 0;
    std::uint64_t dataAt_ = 0;
};

void ArchiveWriter::State::process(Member& member, Encoder& encoder) {
    MemberOutput out(*this, member.index);
    try {
        if (!member.open) {
            const std::vector<std::uint8_t> header = detail::buildLevel2Header(member.fields);
            out.begin(header);
            out.finish(header);
        } else {
            compressFile(member, out, encoder);
        }
    } catch (const Abandoned&) {
    } catch (...) {
        out.fail(std::current_exception());
    }
}

void ArchiveWriter::State::compressFile(Member& member, MemberOutput& out, Encoder& encoder) {
    detail::HeaderFields& fields = member.fields;
    const bool compressing = options.method != Method::Stored;
    fields.methodId = std::string(methodInfo(compressing ? options.method : Method::Stored).id);
    fields.largeSizes = member.expectedSize > 0xFFFFFFFFu;
    out.begin(detail::buildLevel2Header(fields));

    const std::unique_ptr<Source> source = openMember(member);
    CheckedInput input(*source);
    bool stored = !compressing;
    if (compressing) {
        EncoderOptions choice;
        choice.method = options.method;
        choice.level = options.level;
        encoder.compress(input, out, choice);
        if (out.dataSize() >= input.size()) {
            // Storing is not larger: the data are read again, as they are.
            stored = true;
            out.restart();
            fields.methodId = std::string(methodInfo(Method::Stored).id);
            if (input.size() != 0) {
                const std::unique_ptr<Source> again = openMember(member);
                CheckedInput copy(*again);
                std::vector<std::uint8_t> chunk(64 * 1024);
                while (const std::size_t got = copy.read(chunk)) out.write(std::span(chunk).first(got));
                if (copy.size() != input.size() || copy.crc() != input.crc()) {
                    throw Error(ErrorCode::InputChanged, memberPath(fields) + ": the file changed while it was read");
                }
            }
        }
    } else {
        std::vector<std::uint8_t> chunk(64 * 1024);
        while (const std::size_t got = input.read(chunk)) out.write(std::span(chunk).first(got));
    }
    if (input.size() > 0xFFFFFFFFu && !fields.largeSizes) {
        throw Error(ErrorCode::InputChanged, memberPath(fields) + ": the file grew past 4 GiB while it was read");
    }
    fields.originalSize = input.size();
    fields.packedSize = stored ? input.size() : out.dataSize();
    fields.crc = input.crc();
    out.finish(detail::buildLevel2Header(fields));
}

// Passes the turn on from `index`, writing out the members that finished
// waiting for it.  A failure of the sink becomes the archive's failure.
void ArchiveWriter::State::advance(std::uint64_t index) noexcept {
    std::unique_lock lock(mutex);
    turn = index + 1;
    try {
        for (auto next = waiting.find(turn); next != waiting.end() && !failure; next = waiting.find(turn)) {
            Finished done = std::move(next->second);
            waiting.erase(next);
            if (done.error) {
                failure = done.error;
                break;
            }
            lock.unlock();
            sink.write(done.bytes);
            lock.lock();
            held -= done.bytes.size();
            ++turn;
        }
    } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        if (!failure) failure = std::current_exception();
    }
    changed.notify_all();
}

ArchiveWriter::ArchiveWriter(SeekableSink& sink, WriterOptions options)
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
    if (state_->options.threads == 1) {
        addFile(
            components, mtime, [data] { return std::make_unique<MemorySource>(data); }, data.size());
        return;
    }
    auto copy = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
    addFile(
        components, mtime, [copy] { return std::make_unique<MemorySource>(*copy); }, data.size());
}

void ArchiveWriter::addFile(const std::vector<std::string>& components, std::int64_t mtime, Opener open,
                            std::uint64_t expectedSize) {
    State& s = *state_;
    s.checkOpen();
    checkComponents(components);
    s.ensureFolders(components, components.size() - 1, mtime);
    State::Member member;
    member.fields.folder.assign(components.begin(), components.end() - 1);
    member.fields.name = components.back();
    member.fields.mtime = mtime;
    member.open = std::move(open);
    member.expectedSize = expectedSize;
    s.submit(std::move(member));
}

void ArchiveWriter::finish() {
    State& s = *state_;
    s.checkOpen();
    s.drain();
    s.stopWorkers();
    const std::uint8_t end = kEndOfArchive;
    s.sink.write(std::span(&end, 1));
    s.finished = true;
}

}  // namespace deziza::lha
