#include "host_names.h"

#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace deziza_lha {

#ifdef _WIN32

std::optional<std::string> toCp932(const std::filesystem::path& component) {
    const std::wstring wide = component.wstring();
    if (wide.empty()) return std::string();
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, &usedDefault);
    if (usedDefault) return std::nullopt;
    return out;
}

std::optional<std::filesystem::path> fromCp932(const std::string& bytes) {
    if (bytes.empty()) return std::filesystem::path();
    const int size = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                         nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
    return std::filesystem::path(wide);
}

std::string displayName(const std::string& bytes) {
    const auto host = fromCp932(bytes);
    if (host) {
        const std::u8string utf8 = host->u8string();
        return std::string(utf8.begin(), utf8.end());
    }
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

#else

namespace {

// Converts with iconv; nullopt when any character does not convert.
std::optional<std::string> convert(const char* to, const char* from, const std::string& input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0 || result != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

std::optional<std::string> toCp932(const std::filesystem::path& component) {
    return convert("CP932", "UTF-8", component.string());
}

std::optional<std::filesystem::path> fromCp932(const std::string& bytes) {
    const auto utf8 = convert("UTF-8", "CP932", bytes);
    if (!utf8) return std::nullopt;
    return std::filesystem::path(*utf8);
}

std::string displayName(const std::string& bytes) {
    if (const auto utf8 = convert("UTF-8", "CP932", bytes)) return *utf8;
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

#endif

}  // namespace deziza_lha
