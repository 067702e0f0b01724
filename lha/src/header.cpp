/*
 * Interprets stored header values: whether a member is a symbolic link, and which count of seconds
 * a packed MS-DOS time stands for.
 */
#include "lha/header.hpp"

#include "lha/format.hpp"

namespace deziza::lha {

bool MemberHeader::isSymlink() const noexcept {
    if (unixMode && (*unixMode & kUnixTypeMask) == kUnixSymlink) {
        return true;
    }
    // LHa for UNIX stores a link as a directory-method entry "name|target".
    return method == Method::Directory && name.find('|') != std::string::npos;
}

// No time zone is applied. For dosTime 0, day and month are raised to 1, giving 1980-01-01: y
// 1979, era 4, yoe 379, doy 306, days 3652, so 315532800 seconds.
std::int64_t dosTimeToSeconds(std::uint32_t dosTime) noexcept {
    const int second = static_cast<int>(dosTime & 0x1F) * 2;
    const int minute = static_cast<int>((dosTime >> 5) & 0x3F);
    const int hour = static_cast<int>((dosTime >> 11) & 0x1F);
    int day = static_cast<int>((dosTime >> 16) & 0x1F);
    int month = static_cast<int>((dosTime >> 21) & 0x0F);
    const int year = 1980 + static_cast<int>(dosTime >> 25);
    if (day == 0) day = 1;
    if (month == 0) month = 1;
    if (month > 12) month = 12;
    // Days from civil date (proleptic Gregorian).
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int yoe = y - era * 400;
    // Months count from March, so a leap day falls at the end of the counted year.
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace deziza::lha
