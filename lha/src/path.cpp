/*
 * Decides whether a member's stored path may be used below a target folder, and cuts it into
 * components. checkMemberPath gathers the folder parts and the name into one list of pieces, split
 * at either slash, and then hands the pieces to checkComponent until one is refused. The result
 * holds either a problem with its message or the accepted components, so ok() has to be asked
 * before the components are used. Names stay in their code page 932 bytes throughout.
 */
#include "lha/path.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace deziza::lha {
namespace {

PathCheck refuse(PathProblem problem, std::string message) {
    PathCheck check;
    check.problem = problem;
    check.message = std::move(message);
    return check;
}

// Works on bytes and ignores the locale. A trail byte in the a-z range is changed as well, so the
// result is for comparing with ASCII names only.
std::string upperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// For "nul .txt" the cut at the first dot leaves "nul ", trimming leaves "nul", and the result is
// "NUL".
std::string deviceStem(std::string_view component) {
    // Windows ignores an extension and trailing spaces or dots after a device name.
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) {
        base.remove_suffix(1);
    }
    return upperAscii(base);
}

// Checks one component: a refusal, or an accepted check (no components) when
// it is acceptable.
PathCheck checkComponent(const std::string& component) {
    // Has to come first, as component.back() further down needs at least one byte.
    if (component.empty()) {
        return refuse(PathProblem::EmptyComponent, "empty path component");
    }
    // "." and ".." are caught ahead of the trailing-dot rule, which would refuse them too but
    // under another problem.
    if (component == ".") {
        return refuse(PathProblem::DotComponent, "path component \".\"");
    }
    if (component == "..") {
        return refuse(PathProblem::ParentReference, "path component \"..\" leaves the target folder");
    }
    for (std::size_t i = 0; i < component.size(); ++i) {
        const auto c = static_cast<unsigned char>(component[i]);
        if (c == 0) {
            return refuse(PathProblem::NulByte, "NUL byte in a name");
        }
        if (c == ':') {
            // "C:" alone is a drive; in "x:y.txt" the colon is just a
            // character Windows cannot hold in a name.
            if (i == 1 && component.size() == 2 && std::isalpha(static_cast<unsigned char>(component[0]))) {
                return refuse(PathProblem::DriveLetter, "drive letter \"" + component.substr(0, 2) + "\"");
            }
            return refuse(PathProblem::Colon, "':' in a name (Windows reads it as a drive or a stream name)");
        }
        if (c < 0x20 || c == 0x7F || c == 0xFF) {
            return refuse(PathProblem::BadByte, "control or invalid byte in name");
        }
        // A full double-byte character is passed over as one. A lead byte without a valid trail
        // byte is accepted, and the byte after it is then checked by itself.
        if (isCp932LeadByte(c) && i + 1 < component.size() &&
            isCp932TrailByte(static_cast<unsigned char>(component[i + 1]))) {
            ++i;
        }
    }
    // Comes before the trailing-character test, so "nul." is reported as a device name.
    if (isDeviceName(component)) {
        return refuse(PathProblem::DeviceName, "a device name of Windows");
    }
    // Windows strips trailing dots and spaces from names, so "a." would be
    // created as "a" and ".. " could be read as "..".
    if (component.back() == '.' || component.back() == ' ') {
        return refuse(PathProblem::TrailingDotOrSpace, "name \"" + component + "\" ends in a dot or a space");
    }
    return {};
}

}  // namespace

// The whole stem must match: "com1.txt" is a device, "COM10" fails on its length and "COM0" on its
// digit.
bool isDeviceName(std::string_view component) {
    const std::string upper = deviceStem(component);
    static constexpr std::array<std::string_view, 6> kPlain{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end()) {
        return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

// Wider than isDeviceName by COM0 and LPT0, which checkMemberPath therefore accepts.
bool isReservedName(std::string_view component) {
    const std::string upper = deviceStem(component);
    return isDeviceName(component) || upper == "COM0" || upper == "LPT0";
}

// Requires i < text.size(). The second byte is not tested for being a trail byte; a lead byte at
// the very end counts as 1.
std::size_t cp932CharSize(std::string_view text, std::size_t i) noexcept {
    return isCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

bool isCp932LeadByte(unsigned char c) noexcept { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The range includes 0x5C, the backslash, which is why a path can't be split byte by byte.
bool isCp932TrailByte(unsigned char c) noexcept { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Returns at least one part: an empty path gives one empty string, and "/a" gives an empty part
// and "a". The bytes 0x83 0x5C stay together as one character instead of splitting at 0x5C.
std::vector<std::string> splitCp932Path(std::string_view path, Cp932Pairing pairing) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // With AnyNextByte a lead byte swallows even a following slash; otherwise 0x81 0x2F splits
        // at the slash.
        if (isCp932LeadByte(c) && i + 1 < path.size() &&
            (pairing == Cp932Pairing::AnyNextByte || isCp932TrailByte(static_cast<unsigned char>(path[i + 1])))) {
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

PathCheck checkMemberPath(std::span<const std::string> folder, std::string_view name, bool symlink) {
    if (symlink) {
        return refuse(PathProblem::Symlink, "symbolic link entry");
    }
    std::vector<std::string> pieces;
    auto addPart = [&](std::string_view part, bool allowTrailingEmpty) {
        std::vector<std::string> split = splitCp932Path(part);
        // "dir/" splits into "dir" and an empty part, which is dropped. Just one is dropped, so
        // "dir//" is still refused, and the size test keeps an empty folder component to be
        // refused as well.
        if (allowTrailingEmpty && split.size() > 1 && split.back().empty()) {
            split.pop_back();
        }
        for (std::string& piece : split) {
            pieces.push_back(std::move(piece));
        }
    };
    for (const std::string& component : folder) {
        addPart(component, true);
    }
    // An entry without a name is described by its folder alone, so the missing name must not add
    // an empty piece.
    if (!name.empty()) {
        addPart(name, false);
    }
    // A leading separator shows as an empty first piece. Tested before the components, which would
    // report it as merely empty.
    if (pieces.size() > 1 && pieces.front().empty()) {
        return refuse(PathProblem::Absolute, "absolute path");
    }
    if (pieces.empty()) {
        return refuse(PathProblem::EmptyPath, "empty path");
    }
    for (const std::string& piece : pieces) {
        PathCheck check = checkComponent(piece);
        if (!check.ok()) return check;
    }
    PathCheck accepted;
    accepted.components = std::move(pieces);
    return accepted;
}

PathCheck checkMemberPath(const MemberHeader& header) {
    return checkMemberPath(header.folder, header.name, header.isSymlink());
}

}  // namespace deziza::lha
