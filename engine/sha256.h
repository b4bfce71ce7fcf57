#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Prism
{

// SHA-256 (FIPS 180-4) of a byte string; the engine's blob keys.
std::array<std::uint8_t, 32> sha256(const void* data, std::size_t size);

} // namespace Prism
