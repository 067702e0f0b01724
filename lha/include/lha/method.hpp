// The method table: what each method string means to this codec.
#pragma once

#include <string_view>

namespace deziza::lha {

enum class Method {
    Stored,     // -lh0-, -lz4-
    Directory,  // -lhd-
    Lh4,
    Lh5,
    Lh6,
    Lh7,
    Unsupported,  // any other method string
};

struct MethodInfo {
    std::string_view id;       // "-lh5-"
    Method method;
    int dictionaryBits;        // window = 2^dictionaryBits; 0 for stored/directory
    int positionSymbols;       // NP
    int positionCountBits;     // PBIT
};

// The entry for a five-character method string, or nullptr when it is not
// one this codec decodes.
const MethodInfo* findMethod(std::string_view id) noexcept;

// The entry of a method this codec knows; lha::Error (UnsupportedMethod)
// for Method::Unsupported.
const MethodInfo& methodInfo(Method method);

}  // namespace deziza::lha
