// Conversion between the host's file names and CP932 member names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace deziza_lha {

// The CP932 bytes of one host name component, or nullopt when CP932 cannot
// hold some character of it.
std::optional<std::string> toCp932(const std::filesystem::path& component);

// The host name of CP932 bytes, or nullopt when they are not valid CP932.
std::optional<std::filesystem::path> fromCp932(const std::string& bytes);

// Printable text of CP932 bytes for messages (invalid bytes as \xNN).
std::string displayName(const std::string& bytes);

}  // namespace deziza_lha
