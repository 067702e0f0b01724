// The installer's process-wide values.  The four install roots are fixed;
// the platform class and the package base name are set once at start-up by
// the dialog (SetStartupValues) and only read afterwards.
#pragma once

#include <string>
#include <string_view>

namespace deziza::platform {

// Install roots: program root and field-host folder of each platform class.
inline constexpr std::string_view kLegacyProgramRoot = "C:/Program Files/$$$";
inline constexpr std::string_view kModernProgramRoot = "C:/Voriv32/pgm";
inline constexpr std::string_view kLegacyFieldHostFolder = "C:/$$$/fldlink";
inline constexpr std::string_view kModernFieldHostFolder = "C:/voriv32/fldlink";

// True when Windows' major version is below 6 (or could not be told); false
// until start-up has run.
bool IsLegacyPlatform() noexcept;
// The installer's own file name without folder and last extension; empty
// until start-up has run.
const std::string& PackageBaseName() noexcept;

// The program root and field-host folder of the current platform class.
std::string_view ProgramRoot() noexcept;
std::string_view FieldHostFolder() noexcept;

// Start-up only (and tests): fixes the two values above.
void SetStartupValues(bool legacy_platform, std::string package_base_name);

}  // namespace deziza::platform
