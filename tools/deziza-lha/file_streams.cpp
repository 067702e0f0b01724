/*
 * Writes extracted bytes to a file, replacing old contents, and throws on failure.
 */
#include "file_streams.hpp"

#include <stdexcept>

namespace deziza_lha {

FileSink::FileSink(const std::filesystem::path& path) : file_(path, std::ios::binary | std::ios::trunc) {
    if (!file_) throw std::runtime_error("cannot create " + path.string());
}

void FileSink::write(std::span<const std::uint8_t> data) {
    file_.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!file_) throw std::runtime_error("write error");
}

void FileSink::close() {
    // Closing writes out what the stream still buffers, so a full disk may show only here; the
    // destructor would hide it.
    file_.close();
    if (!file_) throw std::runtime_error("write error on close");
}

}  // namespace deziza_lha
