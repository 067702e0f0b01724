/*
 * Gives an archive member's time as Unix seconds and formats such seconds as local time. A stored
 * Unix time wins over the DOS time, whose packed fields carry no zone and are read as local time.
 */
#include "tools/member_time.hpp"

#include <ctime>

namespace deziza::tools {

std::optional<std::int64_t> MemberUnixTime(const lha::MemberHeader& member) {
  if (member.unixTime) return *member.unixTime;
  if (!member.dosTime) return std::nullopt;
  const std::uint32_t t = *member.dosTime;
  std::tm tm{};
  tm.tm_sec = static_cast<int>(t & 0x1F) * 2;
  tm.tm_min = static_cast<int>((t >> 5) & 0x3F);
  tm.tm_hour = static_cast<int>((t >> 11) & 0x1F);
  tm.tm_mday = static_cast<int>((t >> 16) & 0x1F);
  tm.tm_mon = static_cast<int>((t >> 21) & 0x0F) - 1;
  // Years count from 1980 in DOS and from 1900 in tm: a stored 45 becomes 125, which is 2025.
  tm.tm_year = static_cast<int>(t >> 25) + 80;
  // Lets mktime find out whether summer time applied on that date.
  tm.tm_isdst = -1;
  const std::time_t local = std::mktime(&tm);
  // Only where time_t cannot hold the date: the fields as UTC.
  if (local == static_cast<std::time_t>(-1)) return lha::dosTimeToSeconds(t);
  return static_cast<std::int64_t>(local);
}

std::string FormatLocalTime(std::optional<std::int64_t> unix_seconds) {
  // As wide as a formatted time, so columns stay aligned.
  if (!unix_seconds) return std::string(19, ' ');
  const auto t = static_cast<std::time_t>(*unix_seconds);
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) return std::string(19, '?');
#else
  if (!localtime_r(&t, &tm)) return std::string(19, '?');
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

}  // namespace deziza::tools
