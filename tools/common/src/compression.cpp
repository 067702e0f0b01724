/*
 * Registers the command-line options for compression level, method and thread count, and settles
 * values that depend on the machine or the environment. The two public registrations offer the
 * level in different styles, as digit flags or as --level with its aliases, and both add the same
 * thread and method options. While CLI11 parses, the callbacks write through a reference into the
 * caller's Compression, so that object must outlive the parse. ThreadCount is meant for the
 * filled-in result, while SourceDateEpoch stands apart and reads only the environment.
 */
#include "tools/compression.hpp"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "tools/error.hpp"

namespace deziza::tools {
namespace {

void AddThreadsOption(CLI::App& command, Compression& compression) {
  command.add_option("-T,--threads", compression.threads, kThreadsHelp)
      ->type_name("N")
      ->check(CLI::Range(1u, 256u).description(""));
}

// "lh5", "lh6", "lh7", also written as the header writes them ("-lh7-"),
// in any case.
std::optional<lha::Method> ParseMethod(std::string value) {
  // Only a matching pair of outer dashes is cut: "-lh7-" becomes "lh7", while "-lh7" keeps its
  // dash and matches nothing below.
  if (value.size() == 5 && value.front() == '-' && value.back() == '-') value = value.substr(1, 3);
  // tolower is undefined for negative values, which a plain char above 0x7F can be, hence the
  // unsigned char.
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (value == "lh5") return lha::Method::Lh5;
  if (value == "lh6") return lha::Method::Lh6;
  if (value == "lh7") return lha::Method::Lh7;
  return std::nullopt;
}

// The callback dereferences what ParseMethod returns without testing it. CLI11 runs the check on a
// value before the callback gets it, so the check has to stay with the option.
void AddMethodOption(CLI::App& command, Compression& compression) {
  command
      .add_option_function<std::string>(
          "--method", [&compression](const std::string& value) { compression.method = *ParseMethod(value); },
          "lh5 (8 KiB window), lh6 (32 KiB) or lh7 (64 KiB; the default): a larger window finds more repeats "
          "farther back, so the archive is smaller")
      ->check(
          [](const std::string& value) {
            return ParseMethod(value) ? std::string()
                                      : "\"" + value + "\" is no method; the methods are lh5, lh6 and lh7";
          },
          "")
      ->option_text("lh5|lh6|lh7");
}

}  // namespace

void AddDigitLevelFlags(CLI::App& command, Compression& compression) {
  // 0 means that no digit flag has been seen yet. The flags' callbacks run after this function has
  // returned, so they own this value jointly.
  auto chosen = std::make_shared<int>(0);
  for (int level = lha::kMinLevel; level <= lha::kMaxLevel; ++level) {
    const std::string flag = "-" + std::to_string(level);
    const std::string help = "compression level " + std::to_string(level) +
                             (level == lha::kMinLevel   ? " (fastest)"
                              : level == kDefaultLevel  ? " (the default)"
                              : level == lha::kMaxLevel ? " (smallest)"
                                                        : "");
    command.add_flag_callback(
        flag,
        [&compression, chosen, level] {
          // Repeating a flag is accepted: -3 -3 gives level 3, but -3 -5 is an error instead of
          // letting the last one win.
          if (*chosen != 0 && *chosen != level)
            throw CLI::ValidationError("-" + std::to_string(*chosen) + " and -" + std::to_string(level) +
                                       ": choose one level");
          *chosen = level;
          compression.level = level;
        },
        help);
  }
  // Without this, "-0" would pass for a file name (it reads as a number),
  // and "-10" as -1 followed by it: an archive named "-0", made at level 1.
  command
      .add_flag_callback(
          "-0",
          [] { throw CLI::ValidationError("-0: there is no level 0, the levels are -1 to -9 (-10 reads as -1 -0)"); },
          "")
      ->group("");
  AddThreadsOption(command, compression);
  AddMethodOption(command, compression);
}

void AddLevelOptions(CLI::App& command, Compression& compression) {
  CLI::Option* level =
      command
          .add_option("--level", compression.level,
                      "compression level: 1 fastest .. 9 smallest (default " + std::to_string(kDefaultLevel) + ")")
          ->check(CLI::Range(lha::kMinLevel, lha::kMaxLevel));
  CLI::Option* fast = command.add_flag_callback(
      "--fast", [&compression] { compression.level = lha::kMinLevel; }, "the same as --level 1");
  CLI::Option* best = command.add_flag_callback(
      "--best", [&compression] { compression.level = lha::kMaxLevel; }, "the same as --level 9");
  // All three options write the same field, so excluding each other keeps the result independent
  // of their order.
  level->excludes(fast)->excludes(best);
  fast->excludes(best);
  AddThreadsOption(command, compression);
  AddMethodOption(command, compression);
}

unsigned ThreadCount(const Compression& compression) {
  // 0 stands for no choice; --threads cannot produce it, as its range starts at 1. The core count
  // may be reported as 0 when it is unknown, and then one thread is used.
  if (compression.threads != 0) return compression.threads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

std::optional<std::int64_t> SourceDateEpoch() {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value == nullptr || *value == '\0') return std::nullopt;
  const std::string text(value);
  std::size_t used = 0;
  long long seconds = 0;
  try {
    seconds = std::stoll(text, &used, 10);
  } catch (const std::exception&) {
    used = 0;
  }
  // Each rule catches something else: "12x" stops after 2 of 3 characters, "-5" is read whole but
  // holds a character that is no digit, and a number too large for long long arrives here with
  // used at 0, which no non-empty text matches.
  if (used != text.size() || text.find_first_not_of("0123456789") != std::string::npos)
    throw ToolError("SOURCE_DATE_EPOCH=" + text + ": not a number of seconds since 1970");
  return seconds;
}

}  // namespace deziza::tools
