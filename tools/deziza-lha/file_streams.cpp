#include "file_streams.hpp"

#include <stdexcept>

namespace deziza_lha {

FileSource::FileSource(const std::filesystem::path& path) : file_(path, std::ios::binary) {
    if (!file_) throw std::runtime_error("cannot open " + path.string());
}

std::size_t FileSource::read(std::span<std::uint8_t> buffer) {
    file_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    if (file_.bad()) throw std::runtime_error("read error");
    return static_cast<std::size_t>(file_.gcount());
}

FileSink::FileSink(const std::filesystem::path& path) : file_(path, std::ios::binary | std::ios::trunc) {
    if (!file_) throw std::runtime_error("cannot create " + path.string());
}

void FileSink::write(std::span<const std::uint8_t> data) {
    file_.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!file_) throw std::runtime_error("write error");
}

void FileSink::close() {
    file_.close();
    if (!file_) throw std::runtime_error("write error on close");
}

}  // namespace deziza_lha
