// What build and verify share: the script check's report on standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/suite_names.hpp"
#include "tools/script_check.hpp"

namespace deziza::tools {

// The script's name in the source folder and at the archive's root.
inline constexpr std::string_view kScriptName = platform::kScriptFileName;

// Prints the script check's diagnostics on stderr; returns the number of errors.
// script_name: the script's path as shown ("SRCDIR/commands"), where there is one.
std::size_t ReportScriptCheck(std::string_view script, const std::vector<ScriptTreeEntry>& tree,
                              std::string_view script_name = kScriptName);

// "1 error", "2 errors".
std::string Errors(std::size_t count);

}  // namespace deziza::tools
