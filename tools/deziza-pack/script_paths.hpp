// Names and paths of script lines as Windows reads them (the script check and
// the plan): "/" and "\" both separate, by CP932 characters; ASCII letters
// fold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lha/path.hpp"
#include "tools/name_rules.hpp"

namespace deziza::tools {

// The components of a path, empty ones kept; the 0x5C trail byte of a
// double-byte character (表) stays in its name.
inline std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (lha::isCp932LeadByte(c) && i + 1 < path.size()) {
      parts.back() += path.substr(i, 2);
      ++i;
    } else if (c == '/' || c == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(c);
    }
  }
  return parts;
}

// A path from the root of a drive ("/x", "\x") or with a drive ("C:x").
inline bool IsAbsolute(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace deziza::tools
