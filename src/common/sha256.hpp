#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace veyra {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256, fed in pieces of any size: tells whether two files hold the same bytes without
// keeping either in memory.
class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);
    // The digest of everything fed so far; the object is used up afterwards.
    Sha256Digest finish();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t block_used_ = 0;
    std::uint64_t total_bytes_ = 0;
};

Sha256Digest sha256(std::string_view bytes);

}  // namespace veyra
