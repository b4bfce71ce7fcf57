#pragma once

// How long a soak or stress run lasts: short by default so every runner
// finishes in seconds in CI, longer on request through an environment
// variable (VESSIK_STRESS_SECONDS, VESSIK_SOAK_SECONDS ...).

#include <cstdlib>

namespace vost::test
{

// The variable's value in seconds when it is a positive number, else byDefault.
inline double secondsFromEnvironment (const char* variable, double byDefault)
{
    const char* text = std::getenv (variable);
    const double seconds = text != nullptr ? std::atof (text) : 0.0;
    return seconds > 0.0 ? seconds : byDefault;
}

} // namespace vost::test
