// A list of narrow strings whose element access is bounds-checked: reading a
// position the list does not hold throws InvalidArgumentError.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.hpp"

namespace deziza::platform {

class StringList {
 public:
  std::size_t GetSize() const noexcept { return items_.size(); }
  bool IsEmpty() const noexcept { return items_.empty(); }
  // Throws InvalidArgumentError when index >= GetSize().
  const std::string& GetAt(std::size_t index) const {
    if (index >= items_.size()) throw InvalidArgumentError();
    return items_[index];
  }
  // Returns the position of the new element.
  std::size_t Add(std::string item) {
    items_.push_back(std::move(item));
    return items_.size() - 1;
  }
  void RemoveAll() noexcept { items_.clear(); }

 private:
  std::vector<std::string> items_;
};

}  // namespace deziza::platform
