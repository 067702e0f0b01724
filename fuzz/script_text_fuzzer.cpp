// Fuzz target: the script's line model on arbitrary bytes: the text-mode
// line reader (whole and in chunks of any size), the tokenizer and the
// naming of a line's command, each held against a plain model of its rules.
// A crash, a sanitizer report, a disagreement or an exception other than
// the empty line's InvalidArgumentError is a finding.
//
// Byte 0 drives the chunk sizes the reader's source hands out and selects
// the separator of the second split; the rest is the script.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.hpp"
#include "platform/string_list.hpp"
#include "platform/text_lines.hpp"
#include "script/line_model.hpp"
#include "script/tokens.hpp"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Text mode: a Ctrl-Z ends the data, a LF ends a line and a CR right before
// it is dropped, the rest after the last LF is a line when it is not empty.
std::vector<std::string_view> modelLines(std::string_view data) {
    data = data.substr(0, data.find('\x1A'));
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t lf = data.find('\n'); lf != std::string_view::npos; lf = data.find('\n', start)) {
        std::string_view line = data.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = lf + 1;
    }
    if (start < data.size()) lines.push_back(data.substr(start));
    return lines;
}

// Every separator ends a piece; a non-empty rest is a piece.
std::vector<std::string_view> modelTokens(std::string_view text, char separator) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == separator) {
            tokens.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size()) tokens.push_back(text.substr(start));
    return tokens;
}

bool modelKeyword(std::string_view token, std::string_view keyword) {
    if (token.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const auto t = static_cast<unsigned char>(token[i]);
        if (t >= 0x80) return false;
        const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
        if (upper(t) != upper(static_cast<unsigned char>(keyword[i]))) return false;
    }
    return true;
}

// SplitTokens into a list that holds pieces of an earlier line, against the model.
void checkTokens(std::string_view text, std::string_view separator, deziza::platform::StringList& list) {
    list.Add("left over from the line before");
    deziza::script::SplitTokens(text, separator, list);
    const auto tokens = modelTokens(text, separator.empty() ? '\0' : separator[0]);
    check(list.GetSize() == tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) check(list.GetAt(i) == tokens[i]);
}

// The lines a reader gives when its source hands out chunks of varying
// sizes (1 to 64 bytes, or all it is asked for; the sizes follow from one
// input byte).  Once the source has said the end or handed out a Ctrl-Z,
// the reader must not ask again.
void checkChunkedLines(std::string_view data, std::uint8_t seed, const std::vector<std::string>& lines) {
    std::uint32_t state = seed * 2654435761u + 1;
    bool ended = false;
    deziza::platform::TextLineReader reader([&](char* buffer, std::size_t size) -> std::size_t {
        check(!ended);
        state = state * 1103515245u + 12345u;
        std::size_t take = (state >> 16) % 8 == 0 ? size : 1 + (state >> 16) % 64;
        take = std::min({take, size, data.size()});
        if (take > 0) std::memcpy(buffer, data.data(), take);
        data.remove_prefix(take);
        ended = take == 0 || std::string_view(buffer, take).find('\x1A') != std::string_view::npos;
        return take;
    });
    std::string line;
    std::size_t count = 0;
    while (reader.ReadLine(line)) check(count < lines.size() && line == lines[count++]);
    check(line.empty() && count == lines.size());
    check(!reader.ReadLine(line) && line.empty());
    check(reader.Pending() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view script(reinterpret_cast<const char*>(data) + 1, size - 1);
    static constexpr std::string_view kSeparators[] = {"/", "=", "\\", ""};
    const std::string_view separator = kSeparators[data[0] % 4];

    const std::vector<std::string> lines = deziza::platform::SplitTextLines(script);
    const auto model = modelLines(script);
    check(std::equal(lines.begin(), lines.end(), model.begin(), model.end()));
    checkChunkedLines(script, data[0], lines);

    deziza::platform::StringList list;
    bool emptyLineNamed = false;
    for (const std::string& line : lines) {
        checkTokens(line, separator, list);
        // As the installer reads a line: split at spaces, name token 1.
        checkTokens(line, " ", list);
        std::optional<deziza::script::Command> expected;
        for (std::size_t i = 0; !list.IsEmpty() && i < deziza::script::kCommandCount; ++i) {
            if (modelKeyword(list.GetAt(0), deziza::script::kCommandTable[i].keyword)) {
                expected = deziza::script::kCommandTable[i].command;
                break;
            }
        }
        if (!list.IsEmpty()) {
            check(deziza::script::NameCommand(list) == expected);
        } else if (!emptyLineNamed) {
            // Once per input: a throw costs more under ASan than the rest.
            emptyLineNamed = true;
            try {
                deziza::script::NameCommand(list);
                check(false);
            } catch (const deziza::platform::InvalidArgumentError&) {
            }
        }
        for (const auto& command : deziza::script::kCommandTable) {
            for (std::size_t i = 0; i < list.GetSize(); ++i)
                check(deziza::script::IsKeyword(list.GetAt(i), command.keyword) ==
                      modelKeyword(list.GetAt(i), command.keyword));
        }
    }
    return 0;
}
