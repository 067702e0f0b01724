/*
 * Maps methods to their parameters through one constant table, searched either by id, where an
 * unknown one gives null, or by enum value, where a missing one throws.
 */
#include "lha/method.hpp"

#include <array>

#include "lha/error.hpp"

namespace deziza::lha {
namespace {

// Row order matters: -lh0- and -lz4- share Method::Stored, and methodInfo() takes the first match,
// so Stored yields -lh0-.
constexpr std::array<MethodInfo, 7> kMethods{{
    {"-lh0-", Method::Stored, 0, 0, 0},
    {"-lz4-", Method::Stored, 0, 0, 0},
    {"-lhd-", Method::Directory, 0, 0, 0},
    {"-lh4-", Method::Lh4, 12, 14, 4},
    {"-lh5-", Method::Lh5, 13, 14, 4},
    {"-lh6-", Method::Lh6, 15, 16, 5},
    {"-lh7-", Method::Lh7, 16, 17, 5},
}};

}  // namespace

// The id must match exactly, dashes and case included; the result points into static storage.
const MethodInfo* findMethod(std::string_view id) noexcept {
    for (const MethodInfo& info : kMethods) {
        if (info.id == id) {
            return &info;
        }
    }
    return nullptr;
}

const MethodInfo& methodInfo(Method method) {
    for (const MethodInfo& info : kMethods) {
        if (info.method == method) {
            return info;
        }
    }
    throw Error(ErrorCode::UnsupportedMethod, "no method table entry for this method");
}

}  // namespace deziza::lha
