// lha::Sink over a file (members extracted by x).
#pragma once

#include <filesystem>
#include <fstream>

#include "lha/stream.hpp"

namespace deziza_lha {

class FileSink final : public lha::Sink {
public:
    explicit FileSink(const std::filesystem::path& path);
    void write(std::span<const std::uint8_t> data) override;
    void close();

private:
    std::ofstream file_;
};

}  // namespace deziza_lha
