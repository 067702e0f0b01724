// lha::Source and lha::Sink over files.
#pragma once

#include <filesystem>
#include <fstream>

#include "lha/stream.hpp"

namespace deziza_lha {

class FileSource final : public lha::Source {
public:
    explicit FileSource(const std::filesystem::path& path);
    std::size_t read(std::span<std::uint8_t> buffer) override;

private:
    std::ifstream file_;
};

class FileSink final : public lha::Sink {
public:
    explicit FileSink(const std::filesystem::path& path);
    void write(std::span<const std::uint8_t> data) override;
    void close();

private:
    std::ofstream file_;
};

}  // namespace deziza_lha
