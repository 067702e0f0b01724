// The start-up texts; the Japanese parts are in messages.cpp.
#include "app/headline.hpp"

#include "messages.hpp"
#include "platform/ascii_keyword.hpp"

namespace deziza::app {
namespace {

// Two bytes of name from offset i: fewer where the name ends.
std::string_view Piece(std::string_view name, std::size_t i) {
  if (i >= name.size()) return {};
  return name.substr(i, 2);
}

}  // namespace

std::string MakeHeadline(std::string_view name) {
  std::string headline;
  if (name.substr(0, 3) == "atl") {
    headline.append(messages::kSuiteHeadlineYear).append(Piece(name, 3));
    headline.append(messages::kSuiteHeadlineDate).append(Piece(name, 5));
    headline.append("/").append(Piece(name, 7));
    headline.append("/").append(Piece(name, 9));
    headline.append(messages::kHeadlineEnd);
  } else if (name.substr(0, 3) == "sym") {
    headline.append(messages::kEventHeadlineDate).append(Piece(name, 3));
    headline.append("/").append(Piece(name, 5));
    headline.append("/").append(Piece(name, 7));
    headline.append(messages::kHeadlineEnd);
  }
  return headline;
}

// The marker is compared like a script keyword; "srv" is ASCII, so the
// comparison needs no code page tables.
bool IsServerPackage(std::string_view name) {
  std::string_view tail = name.size() <= 3 ? name : name.substr(name.size() - 3);
  return platform::AsciiKeywordEquals(tail, "srv");
}

const char* OsLine(bool server_package, bool legacy_platform) {
  if (server_package) {
    return legacy_platform ? "OS:Windows Server 2003\r\n" : "OS:Windows Server 2008 or Later\r\n";
  }
  return legacy_platform ? "OS:Windows XP\r\n" : "OS:Windows Vista, 7 or Later\r\n";
}

}  // namespace deziza::app
