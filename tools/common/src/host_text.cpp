#include "tools/host_text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lha/path.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>
#include <clocale>
#include <cerrno>
#endif

namespace deziza::tools {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

#ifdef _WIN32

constexpr UINT kCp932 = 932;

std::optional<std::wstring> ToWide(UINT code_page, std::string_view text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::optional<std::string> ToCp932(std::wstring_view text) {
  if (text.empty()) return std::string();
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, &used_default);
  if (n <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, &used_default);
  // Round trip: a character that CP932 only approximates is refused.
  const auto back = ToWide(kCp932, out);
  if (used_default || !back || *back != text) return std::nullopt;
  return out;
}

std::string Narrow(UINT code_page, std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, "?", nullptr);
  return out;
}

#else

// The host's encoding, as iconv names it.
const char* HostCodeset() {
  static const std::string codeset = [] {
    std::setlocale(LC_CTYPE, "");
    std::string name = nl_langinfo(CODESET);
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII") name = "UTF-8";
    return name;
  }();
  return codeset.c_str();
}

// Converts all of `text`; nothing when a byte sequence has no form in `to`.
std::optional<std::string> Iconv(const char* to, const char* from, std::string_view text,
                                 std::size_t* bad_offset = nullptr) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.resize(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  bool ok = true;
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) {
        const std::size_t used = static_cast<std::size_t>(dst - out.data());
        out.resize(out.size() * 2);
        dst = out.data() + used;
        out_left = out.size() - used;
        continue;
      }
      ok = false;
      break;
    }
  }
  if (ok && iconv(cd, nullptr, nullptr, &dst, &out_left) == static_cast<std::size_t>(-1)) ok = false;
  iconv_close(cd);
  if (!ok) {
    if (bad_offset) *bad_offset = static_cast<std::size_t>(in - text.data());
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

#endif

}  // namespace

#ifdef _WIN32

std::optional<std::string> ComponentToCp932(const std::filesystem::path& component) {
  return ToCp932(component.native());
}

std::optional<std::filesystem::path> Cp932ToComponent(std::string_view cp932) {
  const auto wide = ToWide(kCp932, cp932);
  if (!wide) return std::nullopt;
  return std::filesystem::path(*wide);
}

std::optional<std::string> HostTextToCp932(std::string_view text, std::size_t* bad_offset) {
  UINT code_page = GetACP();
  std::size_t skipped = 0;
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    text.remove_prefix(kUtf8Bom.size());
    skipped = kUtf8Bom.size();
    code_page = CP_UTF8;
  } else if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
             ToWide(CP_UTF8, text)) {
    // Editors of today save UTF-8 without a byte-order mark; text in the
    // ANSI code page is hardly ever also valid UTF-8.
    code_page = CP_UTF8;
  }
  if (code_page == kCp932) {
    if (ToWide(kCp932, text)) return std::string(text);
  } else if (const auto wide = ToWide(code_page, text)) {
    if (auto out = ToCp932(*wide)) return out;
  }
  if (bad_offset) {
    // Find the first line that fails, for the message.
    std::size_t line_start = 0;
    while (line_start < text.size()) {
      std::size_t end = text.find('\n', line_start);
      if (end == std::string_view::npos) end = text.size();
      const auto wide = ToWide(code_page, text.substr(line_start, end - line_start));
      if (!wide || !ToCp932(*wide)) break;
      line_start = end + 1;
    }
    *bad_offset = skipped + line_start;
  }
  return std::nullopt;
}


std::string DisplayName(const std::filesystem::path& path) {
  return Narrow(GetConsoleOutputCP() ? GetConsoleOutputCP() : GetACP(), path.native());
}

namespace {

// One CP932 character in the console's code page ('?' where it has none).
std::optional<std::string> DisplayCharacter(std::string_view cp932) {
  const auto wide = ToWide(kCp932, cp932);
  if (!wide) return std::nullopt;
  return Narrow(GetConsoleOutputCP() ? GetConsoleOutputCP() : GetACP(), *wide);
}

}  // namespace

#else

std::optional<std::string> ComponentToCp932(const std::filesystem::path& component) {
  return Iconv("CP932", HostCodeset(), component.native());
}

std::optional<std::filesystem::path> Cp932ToComponent(std::string_view cp932) {
  auto host = Iconv(HostCodeset(), "CP932", cp932);
  if (!host) return std::nullopt;
  return std::filesystem::path(*host);
}

std::optional<std::string> HostTextToCp932(std::string_view text, std::size_t* bad_offset) {
  const char* from = HostCodeset();
  std::size_t skipped = 0;
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    text.remove_prefix(kUtf8Bom.size());
    skipped = kUtf8Bom.size();
    from = "UTF-8";
  }
  std::size_t bad = 0;
  auto out = Iconv("CP932", from, text, &bad);
  if (!out && bad_offset) *bad_offset = skipped + bad;
  return out;
}


std::string DisplayName(const std::filesystem::path& path) { return path.native(); }

namespace {

std::optional<std::string> DisplayCharacter(std::string_view cp932) { return Iconv(HostCodeset(), "CP932", cp932); }

}  // namespace

#endif

std::string Cp932ToDisplay(std::string_view cp932) {
  std::string out;
  // Character by character, so that one bad byte does not hide the rest.
  std::size_t i = 0;
  while (i < cp932.size()) {
    const std::size_t length = lha::isCp932LeadByte(static_cast<unsigned char>(cp932[i])) ? 2 : 1;
    const std::string_view piece = cp932.substr(i, length);
    const auto first = static_cast<unsigned char>(piece[0]);
    const bool control = first < 0x20 || first == 0x7F;
    if (auto shown = control ? std::nullopt : DisplayCharacter(piece)) {
      out += *shown;
    } else {
      for (unsigned char c : piece) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
      }
    }
    i += piece.size();
  }
  return out;
}

}  // namespace deziza::tools
