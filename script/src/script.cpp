// The update script reader (placeholder: reads nothing yet).
#include "script/script.hpp"

namespace deziza::script {

bool RunCommandScript(platform::Reporter&, CEudcLibrary&, std::string&, platform::StdioFile&) { return true; }

}  // namespace deziza::script
