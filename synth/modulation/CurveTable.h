#pragma once

#include <cstdint>
#include <vector>

namespace vost
{

// The normalised shape of one curved segment: 256 values running from 0 to 1
// that a segment runner scales between the segment's start and end value.
//
// The storage for 256 values is reserved by every constructor, so filling the
// table (which the envelope does on the audio thread whenever a curved segment
// starts) never allocates.
class CurveTable
{
public:
    static constexpr std::uint64_t tableSize = 256;

    CurveTable();
    CurveTable(const CurveTable& other);
    // A moved-from table is empty (size 0).
    CurveTable(CurveTable&& other) noexcept;
    CurveTable& operator=(const CurveTable& other);
    CurveTable& operator=(CurveTable&& other) noexcept;
    ~CurveTable() = default;

    // Sets the logical size; new entries are 0. No effect when n equals it.
    void setSize(std::uint64_t n);
    std::uint64_t size() const noexcept { return logicalSize; }

    // Fills 256 values (e0 - exp(-x)) / (e0 - e1), x running from x0 to x1,
    // e0 = exp(-x0), e1 = exp(-x1): value 0 is 0 and value 255 is 1. Computed
    // in double precision in a form that cannot overflow, so every value is
    // finite for any inputs; x0 == x1 (or a span that is not a number) gives
    // the straight line, its limit.
    void fillExponential(float x0, float x1);

    // Fills 256 values (i / 255) ^ power.
    void fillPower(float power);

    float operator[](std::uint64_t i) const noexcept { return values[i]; }
    const float* data() const noexcept { return values.data(); }

private:
    std::vector<float> values;
    std::uint64_t logicalSize = 0;
};

} // namespace vost
