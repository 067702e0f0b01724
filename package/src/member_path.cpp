#include "package/member_path.hpp"

namespace deziza::package {

std::string MemberPath(const lha::MemberHeader& member) {
  std::string path;
  for (const auto& part : member.folder) {
    path += part;
    path += '/';
  }
  path += member.name;
  // A link is stored with the folder method, but it is no folder.
  if (member.isDirectory() && !member.isSymlink() && !member.name.empty()) path += '/';
  return path;
}

}  // namespace deziza::package
