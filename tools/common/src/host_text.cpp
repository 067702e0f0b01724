/*
 * Converts names and script text between the host's encoding, UTF-8 and code page 932, and makes
 * text fit to display. Windows goes through UTF-16 and its own conversion calls, other systems
 * through iconv; both branches supply the same helpers, on which the shared code at the end
 * relies. Conversions for storage are strict and return nothing when a character has no
 * counterpart, while those for display substitute or escape. The validity scanners report the
 * offset of the first bad byte, from which line numbers and error messages are derived.
 */
#include "tools/host_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lha/path.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>
#include <cerrno>
#include <clocale>
#endif

namespace deziza::tools {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

#ifdef _WIN32

constexpr UINT kCp932 = 932;

std::optional<std::wstring> ToWide(UINT code_page, std::string_view text) {
  // The Windows call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return std::wstring();
  // The first call only measures and the second fills the buffer. MB_ERR_INVALID_CHARS makes
  // malformed input fail in the measuring call, instead of turning into replacement characters.
  const int n =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::optional<std::string> ToCp932(std::wstring_view text) {
  if (text.empty()) return std::string();
  BOOL used_default = FALSE;
  // Without WC_NO_BEST_FIT_CHARS, Windows would quietly store a lookalike for a missing character;
  // used_default reports the remaining substitutions.
  const int n = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, &used_default);
  if (n <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      &used_default);
  // Round trip: a character that CP932 only approximates is refused.
  const auto back = ToWide(kCp932, out);
  if (used_default || !back || *back != text) return std::nullopt;
  return out;
}

// Meant for display only: a character that the code page lacks becomes "?" and the call still
// succeeds.
std::string Narrow(UINT code_page, std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, "?", nullptr);
  return out;
}

#else

// The host's encoding, as iconv names it.
const char* HostCodeset() {
  // Worked out once, on first use. setlocale has to come first, because until then the program
  // runs in the "C" locale and nl_langinfo would not report the user's encoding. Plain ASCII is
  // widened to UTF-8, which contains it.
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
  // A first guess that is usually ample: 10 bytes of input get 56 bytes of room. The loop below
  // doubles it when iconv reports E2BIG.
  out.resize(text.size() * 4 + 16);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  bool ok = true;
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) {
        // iconv has already advanced the input and output positions, so the conversion resumes
        // where it stopped. dst is computed anew because resize may move the buffer.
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
  // With no input, this call writes the closing sequence that an encoding with shift states needs
  // to return to its initial state.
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

namespace {

// Valid UTF-8 to CP932; nothing when a character has no CP932 form.
std::optional<std::string> Utf8ToCp932(std::string_view text) {
  const auto wide = ToWide(CP_UTF8, text);
  if (!wide) return std::nullopt;
  return ToCp932(*wide);
}

// The console shows few characters that code page 932 lacks: the code alone.
std::string ShownCharacter(std::string_view) { return {}; }

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
  const auto wide = ToWide(kCp932, cp932);
  if (!wide) return std::nullopt;
  if (wide->empty()) return std::string();
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide->data(), static_cast<int>(wide->size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide->data(), static_cast<int>(wide->size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string Cp932NameProblem(const std::filesystem::path& component) {
  const std::u8string utf8 = component.u8string();
  return "the name cannot be written in code page 932 (Shift_JIS): " +
         FirstUnconvertibleCharacter(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

std::string DisplayName(const std::filesystem::path& path) {
  // Without a console the output code page is 0, and the system's ANSI code page takes its place.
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

namespace {

bool HostIsUtf8() {
  const std::string codeset = HostCodeset();
  return codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8";
}

std::optional<std::string> Utf8ToCp932(std::string_view text) { return Iconv("CP932", "UTF-8", text); }

// The leading space and the quotes are part of the result, so the caller can append it directly to
// the "U+" code; it is empty when the host's encoding lacks the character.
std::string ShownCharacter(std::string_view utf8) {
  const auto shown = Iconv(HostCodeset(), "UTF-8", utf8);
  return shown ? " \"" + *shown + "\"" : std::string();
}

}  // namespace

std::optional<std::string> ComponentToCp932(const std::filesystem::path& component) {
  const std::string& name = component.native();
  // A name in the host's encoding is converted; one that is not (unpacked
  // from a Japanese archive) is kept when it is CP932 already.
  if (!HostIsUtf8() || FirstNonUtf8(name) == std::string::npos) {
    if (auto converted = Iconv("CP932", HostCodeset(), name)) return converted;
    // On a UTF-8 host this point is reached only by a valid UTF-8 name without a CP932 form. It is
    // refused here, as the test below could mistake its bytes for CP932.
    if (HostIsUtf8()) return std::nullopt;
  }
  if (FirstNonCp932(name) == std::string::npos) return name;
  return std::nullopt;
}

std::string Cp932NameProblem(const std::filesystem::path& component) {
  if (HostIsUtf8() && FirstNonUtf8(component.native()) == std::string::npos)
    return "the name cannot be written in code page 932 (Shift_JIS): " +
           FirstUnconvertibleCharacter(component.native());
  return std::string("the name is neither ") + HostCodeset() + " nor code page 932 (Shift_JIS)";
}

std::optional<std::filesystem::path> Cp932ToComponent(std::string_view cp932) {
  auto host = Iconv(HostCodeset(), "CP932", cp932);
  if (!host) return std::nullopt;
  return std::filesystem::path(*host);
}

// Bytes that are no UTF-8 character, and control characters, as \xNN: a
// name must not send the terminal raw bytes.
std::string DisplayName(const std::filesystem::path& path) {
  // Valid stretches are copied and each bad byte is escaped by itself: the bytes 61 FF 62 come out
  // as a\xFFb. Scanning resumes right after the bad byte, so what follows it stays readable.
  std::string_view rest = path.native();
  std::string shown;
  while (!rest.empty()) {
    const std::size_t bad = FirstNonUtf8(rest);
    const std::string_view good = rest.substr(0, bad);
    for (const char c : good) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
      } else {
        shown += c;
      }
    }
    if (bad == std::string_view::npos) break;
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(rest[bad]));
    shown += escaped;
    rest.remove_prefix(bad + 1);
  }
  return shown;
}

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) { return Iconv("UTF-8", "CP932", cp932); }

namespace {

std::optional<std::string> DisplayCharacter(std::string_view cp932) { return Iconv(HostCodeset(), "CP932", cp932); }

}  // namespace

#endif

// Returns where the first malformed sequence starts, not the byte inside it that broke the rule,
// and npos for valid or empty input. For E3 81 82 the code grows from 0x3 to 0xC1 to 0x3042, which
// is in range for three bytes.
std::size_t FirstNonUtf8(std::string_view bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t code = 0, minimum = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2, code = c & 0x1F, minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, code = c & 0x0F, minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, code = c & 0x07, minimum = 0x10000;
    } else {
      // Continuation bytes cannot start a character, C0 and C1 could only start overlong forms,
      // and F5 and above lie beyond Unicode.
      return i;
    }
    if (i + length > bytes.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      code = code << 6 | (next & 0x3F);
    }
    // Well-formed bytes can still be invalid: E0 80 80 gives 0, below the three-byte minimum of
    // 0x800, ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
    i += length;
  }
  return std::string_view::npos;
}

// Checks the form only: a pair with valid lead and trail bytes passes even if no character is
// assigned to it.
std::size_t FirstNonCp932(std::string_view bytes) noexcept {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // ASCII and the half-width katakana at A1 to DF take one byte each.
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
    if (!lha::isCp932LeadByte(c) || i + 1 >= bytes.size()) return i;
    const auto trail = static_cast<unsigned char>(bytes[i + 1]);
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return i;
    // Steps over the trail byte, which may have an ASCII value such as 0x5C and must not be judged
    // as a character of its own.
    ++i;
  }
  return std::string_view::npos;
}

// Expects valid UTF-8, as it takes each character's length from the lead byte alone. Characters
// are tried one by one, and the first that fails is reported; the closing fallback covers text in
// which each of them converts by itself.
std::string FirstUnconvertibleCharacter(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const std::string_view piece = utf8.substr(i, length);
    if (!Utf8ToCp932(piece)) {
      // The shift leaves the payload bits of the lead byte: 0x7F >> 3 is 0x0F for three bytes. F0
      // 9F 98 80 starts with 0 and builds up through 0x1F and 0x7D8 to U+1F600.
      std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
      for (std::size_t k = 1; k < piece.size(); ++k) code = code << 6 | (static_cast<unsigned char>(piece[k]) & 0x3F);
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
      return hex + ShownCharacter(piece);
    }
    i += length;
  }
  return "a character";
}

namespace {

// Lines count from 1: the newlines before the offset are counted, so an offset on a newline still
// belongs to the line it ends.
std::size_t LineOf(std::string_view text, std::size_t offset) {
  return 1 +
         static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// UTF-16 (Notepad's "Unicode"): a byte-order mark, or ASCII text with every
// other byte zero.
bool LooksLikeUtf16(std::string_view text) {
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return true;
  // Only the first 64 bytes are sampled, and text under 4 bytes is not judged. The 1 taken off
  // allows for an odd length: in five bytes "a0b0c", with 0 for a zero byte, two zeros doubled
  // give 4, which just suffices.
  const std::size_t probe = std::min<std::size_t>(text.size(), 64);
  return probe >= 4 && std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(probe), '\0') * 2 >=
                           static_cast<std::ptrdiff_t>(probe) - 1;
}

// The first line of valid UTF-8 text that cannot be converted: its number
// and its text.
std::pair<std::size_t, std::string_view> FirstUnconvertibleLine(std::string_view text) {
  std::size_t start = 0, line = 1;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // The returned text is a view into the caller's buffer, without its newline.
    if (!Utf8ToCp932(text.substr(start, end - start))) return {line, text.substr(start, end - start)};
    start = end + 1;
    ++line;
  }
  return {line, {}};
}

}  // namespace

// Sets either cp932 or problem. UTF-16 has to be ruled out first, because ASCII text stored that
// way without a mark is also valid UTF-8, full of zero bytes, and would be accepted by the next
// test.
ScriptText ScriptTextToCp932(std::string_view text) {
  ScriptText result;
  if (LooksLikeUtf16(text)) {
    result.problem =
        "the script is UTF-16 (Notepad's \"Unicode\"); save it as UTF-8 (Notepad: Save As, Encoding UTF-8) "
        "or as code page 932 (\"ANSI\" on a Japanese Windows)";
    return result;
  }
  const bool bom = text.substr(0, kUtf8Bom.size()) == kUtf8Bom;
  // The mark is dropped and does not reach the converted script. It holds no newline, so line
  // numbers are the same in body and text.
  const std::string_view body = bom ? text.substr(kUtf8Bom.size()) : text;
  const std::size_t bad_utf8 = FirstNonUtf8(body);
  if (bad_utf8 == std::string_view::npos) {
    if ((result.cp932 = Utf8ToCp932(body))) return result;
    const auto [line, line_text] = FirstUnconvertibleLine(body);
    result.problem = "line " + std::to_string(line) +
                     " cannot be written in code page 932 (Shift_JIS): " + FirstUnconvertibleCharacter(line_text);
    return result;
  }

  // A mark settles the encoding, so such text is not tried as code page 932.
  if (bom) {
    result.problem = "line " + std::to_string(LineOf(body, bad_utf8)) +
                     " is not UTF-8, although the text starts with a UTF-8 byte-order mark";
    return result;
  }
  // Not UTF-8: a script kept in code page 932 is stored as it stands.
  const std::size_t bad_cp932 = FirstNonCp932(text);
  if (bad_cp932 == std::string_view::npos) {
    result.cp932 = std::string(text);
    return result;
  }
  // Text that mixes both encodings fails each test at a different place. Naming both lines leads
  // the user to the two passages that disagree.
  const std::size_t utf8_line = LineOf(text, bad_utf8), cp932_line = LineOf(text, bad_cp932);
  if (utf8_line == cp932_line)
    result.problem = "line " + std::to_string(utf8_line) + " is neither UTF-8 nor code page 932 (Shift_JIS)";
  else
    result.problem = "line " + std::to_string(utf8_line) + " is not UTF-8 and line " + std::to_string(cp932_line) +
                     " is not code page 932 (Shift_JIS); the text must be all in one of them";
  return result;
}

// Control characters, newlines included, and bytes without a displayable form come out as \xNN, so
// a lone 0x1B is shown as the four characters \x1B. The flag selects UTF-8 output; otherwise the
// host's display encoding is used.
std::string Cp932ToDisplay(std::string_view cp932, bool utf8) {
  std::string out;
  // Character by character, so that one bad byte does not hide the rest.
  std::size_t i = 0;
  while (i < cp932.size()) {
    const std::string_view piece = cp932.substr(i, lha::cp932CharSize(cp932, i));
    const auto first = static_cast<unsigned char>(piece[0]);
    const bool control = first < 0x20 || first == 0x7F;
    if (!control && first < 0x80) {  // printable ASCII is the same in every code page we display in
      out += static_cast<char>(first);
      ++i;
      continue;
    }
    if (auto shown = control ? std::nullopt : utf8 ? Cp932ToUtf8(piece) : DisplayCharacter(piece)) {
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
