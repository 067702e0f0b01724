/*
 * Holds two process-wide values, the platform class and the package base name, from which the
 * folder getters choose. Nothing here locks, so SetStartupValues must finish before other threads
 * read.
 */
#include "platform/process_values.hpp"

#include <utility>

namespace deziza::platform {
namespace {

bool g_legacy_platform = false;

// Built on first use, so initialisation order does not matter.
std::string& BaseName() {
  static std::string name;
  return name;
}

}  // namespace

bool IsLegacyPlatform() noexcept { return g_legacy_platform; }

const std::string& PackageBaseName() noexcept { return BaseName(); }

std::string_view ProgramRoot() noexcept {
  return g_legacy_platform ? kLegacyProgramRoot : kModernProgramRoot;
}

std::string_view FieldHostFolder() noexcept {
  return g_legacy_platform ? kLegacyFieldHostFolder : kModernFieldHostFolder;
}

void SetStartupValues(bool legacy_platform, std::string package_base_name) {
  g_legacy_platform = legacy_platform;
  BaseName() = std::move(package_base_name);
}

}  // namespace deziza::platform
