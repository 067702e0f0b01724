// The operations of deziza-pack: building (build.cpp) and inspecting
// (inspect.cpp: list, verify, extract, plan).  Every failure is thrown as
// PackError; the command line (RunCommand) turns it into a message and
// ExitStatus::kFailed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "package/trailer.hpp"
#include "tools/compression.hpp"
#include "tools/error.hpp"

namespace deziza::tools {

// A bad package, bad input or a failed write: exit code 1.
using PackError = ToolError;

struct BuildOptions {
  std::filesystem::path installer;
  std::filesystem::path out;
  std::optional<std::filesystem::path> library;
  std::filesystem::path source_dir;  // holds `commands` and the files to place
  Compression compression;
  bool follow_links = false;  // also pack what links leading out of source_dir point to
  bool force = false;         // write the package although the script check finds errors
};

// Writes installer + archive of source_dir [+ library] + trailer to `out`.
// The script check's diagnostics go to stderr; an error refuses the build
// unless options.force.  Nothing is left at `out` when building fails.
void BuildPackage(const BuildOptions& options);

// Prints the trailer fields and the archive's members.
void ListPackage(const std::filesystem::path& package, std::ostream& out);

// Checks the trailer, that archive and library lie inside the file, that
// every member's path is safe and its CRC right, and that the archive holds
// `commands` at its root, then runs the script check (diagnostics on stderr;
// an error throws after them).  Prints what it checked; throws on the first fault.
void VerifyPackage(const std::filesystem::path& package, std::ostream& out);

// Prints what the package's script does on a machine of the legacy or the
// modern platform class, line by line (plain text, or one JSON object a line).
void PlanPackage(const std::filesystem::path& package, bool legacy, bool json, std::ostream& out);

// Expands the archive under `dir` (created when missing), never outside it.
// A `dir` that holds anything is refused unless `force`; without `force`,
// what a failure partway wrote is removed again.
void ExtractPackage(const std::filesystem::path& package, const std::filesystem::path& dir, bool force,
                    std::ostream& out);

}  // namespace deziza::tools
