// Byte streams the codec reads from and writes to.  The codec never opens
// files: callers hand it a Source and a Sink.
//
// Source::read fills at most buffer.size() bytes and returns how many it
// delivered.  It may deliver fewer than asked; 0 means the end of the input
// (for a non-empty buffer).  A failure is reported by throwing.
//
// Sink::write takes all of data or throws.
//
// A SeekableSink can also go back: the archive writer completes a member's
// header after its data (sizes and CRC are known only then) and, when
// storing beats compressing, replaces the data it wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace deziza::lha {

class Source {
public:
    virtual ~Source() = default;
    virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(std::span<const std::uint8_t> data) = 0;
};

class SeekableSink : public Sink {
public:
    // Bytes written so far: where the next write goes.
    virtual std::uint64_t position() const = 0;
    // Replaces bytes already written at position (position + data.size()
    // must not pass position()); the next write still goes to the end.
    virtual void overwrite(std::uint64_t position, std::span<const std::uint8_t> data) = 0;
    // Drops what was written from position on; the next write goes there.
    virtual void rewind(std::uint64_t position) = 0;
};

// Adapters for callers that prefer callbacks.
class CallbackSource final : public Source {
public:
    using Function = std::function<std::size_t(std::span<std::uint8_t>)>;
    explicit CallbackSource(Function function) : function_(std::move(function)) {}
    std::size_t read(std::span<std::uint8_t> buffer) override { return function_(buffer); }

private:
    Function function_;
};

class CallbackSink final : public Sink {
public:
    using Function = std::function<void(std::span<const std::uint8_t>)>;
    explicit CallbackSink(Function function) : function_(std::move(function)) {}
    void write(std::span<const std::uint8_t> data) override { function_(data); }

private:
    Function function_;
};

// Reads from a byte range the caller keeps alive.
class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::size_t position() const noexcept { return position_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

// Collects everything written.
class VectorSink final : public SeekableSink {
public:
    void write(std::span<const std::uint8_t> data) override { bytes.insert(bytes.end(), data.begin(), data.end()); }
    std::uint64_t position() const override { return bytes.size(); }
    void overwrite(std::uint64_t position, std::span<const std::uint8_t> data) override;
    void rewind(std::uint64_t position) override;
    std::vector<std::uint8_t> bytes;
};

// Discards everything written (for testing an archive).
class NullSink final : public Sink {
public:
    void write(std::span<const std::uint8_t>) override {}
};

}  // namespace deziza::lha
