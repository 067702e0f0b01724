// The start-up texts: the headline and the OS line, made from the package base
// name and the platform class.  Platform-free (the texts are code page 932
// bytes), so they are tested natively as well as through the running dialog.
#pragma once

#include <string>
#include <string_view>

namespace deziza::app {

// The headline for a package base name: "atl" + suite year + edition date for
// a suite update, "sym" + edition date for event files, empty for any other
// name.  The prefix is compared case-sensitively; the date pieces are copied
// byte for byte, cut short where the name ends.
std::string MakeHeadline(std::string_view package_base_name);

// True when the last three bytes of the name (the whole name when shorter)
// are "srv" in any case.
bool IsServerPackage(std::string_view package_base_name);

// The first line of the progress panel; it carries its own line break.
const char* OsLine(bool server_package, bool legacy_platform);

}  // namespace deziza::app
