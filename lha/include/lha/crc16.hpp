// CRC-16/ARC (polynomial 0xA001 reflected, initial 0), the checksum of LHA
// member data and of level 1-3 headers.
#pragma once

#include <cstdint>
#include <span>

namespace deziza::lha {

class Crc16 {
public:
    void update(std::span<const std::uint8_t> data) noexcept;
    std::uint16_t value() const noexcept { return value_; }

    static std::uint16_t of(std::span<const std::uint8_t> data) noexcept {
        Crc16 crc;
        crc.update(data);
        return crc.value();
    }

private:
    std::uint16_t value_ = 0;
};

}  // namespace deziza::lha
