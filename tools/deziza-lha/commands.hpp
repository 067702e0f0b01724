// The commands of deziza-lha.  Each returns the exit code: 0 sound,
// 1 data error.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/compression.hpp"

namespace deziza::tools {

enum ExitCode { kSound = 0, kDataError = 1, kUsage = 2 };

int listArchive(const std::filesystem::path& archive);
int testArchive(const std::filesystem::path& archive);
int extractArchive(const std::filesystem::path& archive, const std::filesystem::path& target);
int createArchive(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& inputs,
                  bool followLinks, const deziza::tools::Compression& compression);

}  // namespace deziza::tools
