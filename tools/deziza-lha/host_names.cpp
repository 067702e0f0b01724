/*
 * Converts single names between the host and CP932, and makes CP932 bytes printable as UTF-8.
 */
#include "host_names.hpp"

#include <cstdio>

#include "host_text.hpp"

namespace deziza_lha {

std::optional<std::string> toCp932(const std::filesystem::path& component) {
    return deziza::tools::ComponentToCp932(component);
}

std::optional<std::filesystem::path> fromCp932(const std::string& bytes) {
    // An empty name is valid and gives an empty path, not the nullopt of a failed conversion.
    if (bytes.empty()) return std::filesystem::path();
    return deziza::tools::Cp932ToComponent(bytes);
}

std::string displayName(const std::string& bytes) {
    if (const auto host = fromCp932(bytes)) {
        const std::u8string utf8 = host->u8string();
        return std::string(utf8.begin(), utf8.end());
    }
    std::string out;
    // For bytes that do not convert: 41 FF comes out as A\xFF.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace deziza_lha
