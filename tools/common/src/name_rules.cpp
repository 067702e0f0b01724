#include "tools/name_rules.hpp"

namespace deziza::tools {

std::string PathProblemText(lha::PathProblem problem) {
  using lha::PathProblem;
  switch (problem) {
    case PathProblem::None:
      return {};
    case PathProblem::Symlink:
      return "a symbolic link (links are never created)";
    case PathProblem::Absolute:
      return "an absolute path";
    case PathProblem::DriveLetter:
      return "a drive letter";
    case PathProblem::ParentReference:
      return "\"..\" would leave the target folder";
    case PathProblem::DotComponent:
      return "a \".\" component";
    case PathProblem::TrailingDotOrSpace:
      return "a name ending in a dot or a space (Windows drops them)";
    case PathProblem::EmptyComponent:
      return "an empty component";
    case PathProblem::DeviceName:
      return "a device name of Windows";
    case PathProblem::NulByte:
      return "a NUL byte in a name";
    case PathProblem::Colon:
      return "':' in a name";
    case PathProblem::BadByte:
      return "a control or invalid byte in a name";
    case PathProblem::EmptyPath:
      return "an empty path";
  }
  return "a name that cannot be extracted";
}

}  // namespace deziza::tools
