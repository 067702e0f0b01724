// The path check shared by every extractor.
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

// Feeds folder and name pairs to checkMemberPath and compares the verdict and the resulting path
// components with tables. The helpers beneath that check are tested on their own: device and
// reserved names, and the splitter that must tell a real backslash from the second byte of a CP932
// character. The tests share no state, so a new rule needs just a new row, placed with thought for
// which problem wins when a path breaks two rules.
struct PathCase {
    std::vector<std::string> folder;
    std::string name;
    bool symlink;
    deziza::lha::PathProblem expected;
    std::vector<std::string> components;  // when accepted
};

TEST(PathCheck, AcceptsAndRefuses) {
    using P = deziza::lha::PathProblem;
    // Some rows fix which problem wins: "aux " is a DeviceName although it ends in a space, ".. "
    // is TrailingDotOrSpace and not ParentReference, and "C:" alone is a DriveLetter while
    // "x:y.txt" is a Colon. An empty name is accepted when a folder is given and is EmptyPath
    // without one. The split literals around \x01 and \xFF keep the following 'b' from being read
    // as another hex digit, and the length 3 keeps the NUL inside its string.
    const PathCase cases[] = {
        {{}, "a.txt", false, P::None, {"a.txt"}},
        {{"dir", "sub"}, "a.txt", false, P::None, {"dir", "sub", "a.txt"}},
        {{"dir"}, "", false, P::None, {"dir"}},
        {{}, "\x83\x5C.txt", false, P::None, {"\x83\x5C.txt"}},                // katakana so
        {{"\x95\x5C"}, "\x94\x5C", false, P::None, {"\x95\x5C", "\x94\x5C"}},  // hyou, nou
        {{}, "a\\b", false, P::None, {"a", "b"}},                              // lone '\' separates
        {{}, "a/b", false, P::None, {"a", "b"}},
        {{"dir/"}, "x", false, P::None, {"dir", "x"}},
        {{}, "CONSOLE.txt", false, P::None, {"CONSOLE.txt"}},
        {{}, "COM0", false, P::None, {"COM0"}},
        {{}, "..a", false, P::None, {"..a"}},
        {{}, "link", true, P::Symlink, {}},
        {{}, "/etc/passwd", false, P::Absolute, {}},
        {{}, "\\windows\\x", false, P::Absolute, {}},
        {{"/tmp"}, "x", false, P::Absolute, {}},
        {{"C:"}, "x", false, P::DriveLetter, {}},
        {{}, "c:", false, P::DriveLetter, {}},
        {{}, "x:y.txt", false, P::Colon, {}},
        {{}, "ab:c", false, P::Colon, {}},
        {{}, "file.txt:stream", false, P::Colon, {}},
        {{".."}, "x", false, P::ParentReference, {}},
        {{}, "a/../../x", false, P::ParentReference, {}},
        {{}, "..\\x", false, P::ParentReference, {}},
        {{"a", "\x83\x5C..z"}, "x", false, P::None, {"a", "\x83\x5C..z", "x"}},
        {{}, "\x83\\..z\\x", false, P::None, {"\x83\x5C..z", "x"}},  // 5C is a trail byte here
        {{}, "a\\..\\x", false, P::ParentReference, {}},
        {{"."}, "x", false, P::DotComponent, {}},
        {{".. "}, "x", false, P::TrailingDotOrSpace, {}},
        {{"..."}, "x", false, P::TrailingDotOrSpace, {}},
        {{}, "evil.txt.", false, P::TrailingDotOrSpace, {}},
        {{"dir "}, "x", false, P::TrailingDotOrSpace, {}},
        {{"a", ""}, "x", false, P::EmptyComponent, {}},
        {{}, "a//b", false, P::EmptyComponent, {}},
        {{}, "a/", false, P::EmptyComponent, {}},
        {{}, "CON", false, P::DeviceName, {}},
        {{}, "nul.txt", false, P::DeviceName, {}},
        {{"lpt1"}, "x", false, P::DeviceName, {}},
        {{}, "COM9.log", false, P::DeviceName, {}},
        {{}, "aux ", false, P::DeviceName, {}},
        {{}, std::string("a\0b", 3), false, P::NulByte, {}},
        {{},
         "a\x01"
         "b",
         false,
         P::BadByte,
         {}},
        {{},
         "a\xFF"
         "b",
         false,
         P::BadByte,
         {}},
        {{}, "", false, P::EmptyPath, {}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const deziza::lha::PathCheck check = deziza::lha::checkMemberPath(c.folder, c.name, c.symlink);
        EXPECT_EQ(check.problem, c.expected);
        if (c.expected == P::None) {
            EXPECT_EQ(check.components, c.components);
        } else {
            // A refusal must carry a message and hand back no components, so a caller cannot go on
            // with half a path.
            EXPECT_FALSE(check.message.empty());
            EXPECT_TRUE(check.components.empty());
        }
    }
}

TEST(PathCheck, SymlinksRecognisedFromHeaders) {
    deziza::lha::MemberHeader link;
    link.method = deziza::lha::Method::Directory;
    // The bar parts the link's own name from its target; together with the directory method this
    // marks a symbolic link.
    link.name = "evil|/etc/passwd";
    EXPECT_EQ(deziza::lha::checkMemberPath(link).problem, deziza::lha::PathProblem::Symlink);
    deziza::lha::MemberHeader modeLink;
    modeLink.method = deziza::lha::Method::Stored;
    modeLink.name = "x";
    // Octal 0120000 is the Unix file type of a symbolic link and 0777 its permissions, so the mode
    // alone must be enough, even on a stored member.
    modeLink.unixMode = 0120777;
    EXPECT_EQ(deziza::lha::checkMemberPath(modeLink).problem, deziza::lha::PathProblem::Symlink);
}

// The one rule of device names: the codec refuses the names Windows opens as
// devices; COM0 and LPT0, reserved by Windows' naming rules, only the tools.
TEST(PathCheck, DeviceAndReservedNames) {
    struct NameCase {
        const char* name;
        bool device;
        bool reserved;
    };
    // Case is ignored, and what counts is the part before the first dot without trailing spaces:
    // "Nul .a" is a device, "x.CON" is not. One digit must follow COM or LPT, so "COM10" is free.
    // No row is a device without being reserved too.
    const NameCase cases[] = {
        {"CON", true, true},     {"con.txt", true, true},   {"Nul .a", true, true},  {"aux.", true, true},
        {"COM1", true, true},    {"lpt9.log", true, true},  {"CONIN$", true, true},  {"conout$.x", true, true},
        {"COM0", false, true},   {"lpt0.txt", false, true}, {"COM10", false, false}, {"CONX", false, false},
        {"x.CON", false, false}, {"COM", false, false},     {"", false, false},      {".con", false, false},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deziza::lha::isDeviceName(c.name), c.device);
        EXPECT_EQ(deziza::lha::isReservedName(c.name), c.reserved);
    }
}

TEST(PathCheck, SplitsOutsideDoubleByteCharacters) {
    using deziza::lha::Cp932Pairing;
    using Parts = std::vector<std::string>;
    struct SplitCase {
        const char* path;
        // Default pairing: a lead byte takes the next byte only if that is a valid trail byte.
        Parts valid_trail;
        // AnyNextByte pairing: a lead byte takes whatever follows, even '/', so "\x81/x" stays in
        // one piece.
        Parts any_next_byte;
    };
    // Empty pieces are kept: the three separators of "/a//" give four parts, three of them empty.
    const SplitCase cases[] = {
        {"a/b\\c", {"a", "b", "c"}, {"a", "b", "c"}},
        {"/a//", {"", "a", "", ""}, {"", "a", "", ""}},
        // \x95\x5C is one character whose second byte is '\\'.
        {"\x95\x5C/x", {"\x95\x5C", "x"}, {"\x95\x5C", "x"}},
        // A lead byte before '/', which is no trail byte.
        {"\x81/x", {"\x81", "x"}, {"\x81/x"}},
        // A lead byte at the end stands alone.
        {"a/\x81", {"a", "\x81"}, {"a", "\x81"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(deziza::lha::splitCp932Path(c.path), c.valid_trail);
        EXPECT_EQ(deziza::lha::splitCp932Path(c.path, Cp932Pairing::AnyNextByte), c.any_next_byte);
    }
}

}  // namespace
