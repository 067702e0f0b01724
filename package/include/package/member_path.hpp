// How a member of a package's archive is named to the operator and in the
// tools' messages: its folder components and its name as stored (CP932
// bytes), joined with "/", a folder entry ending in "/".  Platform-free.
#pragma once

#include <string>

#include "lha/header.hpp"

namespace deziza::package {

// "voriv32/LAY/a.lay", "voriv32/LAY/" for the folder entry; a link entry
// ("name|target") ends in its name.
std::string MemberPath(const lha::MemberHeader& member);

}  // namespace deziza::package
