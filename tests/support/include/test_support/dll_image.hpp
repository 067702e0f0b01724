// The smallest file deziza-pack takes as a library image: an MZ header, a PE
// signature and a file header with the DLL flag, for the machine the tests
// are built for (the installer's), followed by `tail` so that tests can tell
// images apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace deziza::test {

inline std::string DllImage(std::string_view tail = {}) {
#if defined(_WIN64)
  constexpr std::uint16_t kMachine = 0x8664;
#else
  constexpr std::uint16_t kMachine = 0x014C;
#endif
  std::string image(64, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 64;  // the PE signature follows the MZ header
  image += std::string("PE\0\0", 4);
  std::string header(20, '\0');  // file header: machine ... characteristics
  header[0] = static_cast<char>(kMachine & 0xFF);
  header[1] = static_cast<char>(kMachine >> 8);
  header[18] = 0x02;  // executable image
  header[19] = 0x20;  // DLL
  image += header;
  image += tail;
  return image;
}

}  // namespace deziza::test
