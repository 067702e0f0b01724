// The commands of deziza-lha.  Each returns how the tool ends: kSound, or
// kDataError when a member (or the archive) is damaged; a failure to read
// or write is thrown as ToolError.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/command_line.hpp"
#include "tools/compression.hpp"

namespace deziza::tools {

inline constexpr ExitStatus kSound = ExitStatus::kOk;
inline constexpr ExitStatus kDataError = ExitStatus::kFailed;
inline constexpr ExitStatus kUsage = ExitStatus::kUsage;

// "deziza-lha: TEXT" on standard error: every message of the tool.
void report(const std::string& text);

ExitStatus listArchive(const std::filesystem::path& archive);
ExitStatus testArchive(const std::filesystem::path& archive);
ExitStatus extractArchive(const std::filesystem::path& archive, const std::filesystem::path& target);
ExitStatus createArchive(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& inputs,
                         bool followLinks, bool force, const deziza::tools::Compression& compression);

}  // namespace deziza::tools
