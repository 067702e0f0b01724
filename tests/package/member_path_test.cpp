// The member path shown to the operator and in the tools' messages.
#include "package/member_path.hpp"

#include <gtest/gtest.h>

namespace deziza::package {
namespace {

TEST(MemberPathTest, FolderComponentsAndNameJoinedWithSlash) {
  struct Case {
    std::vector<std::string> folder;
    std::string name;
    lha::Method method;
    std::string path;
  };
  const Case cases[] = {
      {{}, "commands", lha::Method::Lh5, "commands"},
      {{"voriv32", "LAY"}, "a.lay", lha::Method::Stored, "voriv32/LAY/a.lay"},
      {{"voriv32", "LAY"}, "", lha::Method::Directory, "voriv32/LAY/"},  // level-2 folder entry
      {{"voriv32"}, "LAY", lha::Method::Directory, "voriv32/LAY/"},      // folder named in the name field
      {{"bin"}, "link|/etc", lha::Method::Directory, "bin/link|/etc"},  // a link is no folder
      {{"\x95\x5C"}, "\x83\x5C.txt", lha::Method::Lh5, "\x95\x5C/\x83\x5C.txt"},  // 表/ソ.txt: bytes kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    lha::MemberHeader member;
    member.folder = c.folder;
    member.name = c.name;
    member.method = c.method;
    EXPECT_EQ(MemberPath(member), c.path);
  }
}

}  // namespace
}  // namespace deziza::package
