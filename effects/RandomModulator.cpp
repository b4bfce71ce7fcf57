#include "effects/RandomModulator.h"

#include <cstdlib>

namespace vost
{

// Every modulator draws its own seed as it is built, so two plate reverbs
// (two plug-in instances) never share a sequence.
RandomModulator::RandomModulator() noexcept : state (std::rand())
{
}

} // namespace vost
