// The operator's texts of carving and expansion (code page 932).
#pragma once

#include <string_view>

namespace deziza::package::messages {

extern const std::string_view kNotPacked;
extern const std::string_view kDamagedPackage;
extern const std::string_view kExpanderUnavailable;
// These three are followed by the member or path concerned and kCannotContinue.
extern const std::string_view kDamagedMember;
extern const std::string_view kUnsafeMember;
extern const std::string_view kCannotWrite;
extern const std::string_view kCannotContinue;

}  // namespace deziza::package::messages
