// Member names as the tools judge them: the codec's path check in words that
// do not repeat the member's name (the caller names the member once).
#pragma once

#include <string>

#include "lha/path.hpp"

namespace deziza::tools {

// "a drive letter", "':' in a name", ...; empty for PathProblem::None.
std::string PathProblemText(lha::PathProblem problem);

}  // namespace deziza::tools
