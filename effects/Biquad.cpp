/*
 * Works out the five coefficients that Biquad::process runs on from a type, a frequency, a Q and a
 * gain. The constructor and setters store their values first and then call computeCoefficients,
 * which reads the stored fields. The filter state z1 and z2 is left alone, so a retuned section
 * carries on from where the signal was. The coefficients are written one by one, so a setter must
 * not overlap process.
 */
#include "effects/Biquad.h"

#include <cmath>

namespace vost
{

Biquad::Biquad (int newType, double newFrequency, double newQ, double newGainDb)
{
    setBiquad (newType, newFrequency, newQ, newGainDb);
}

void Biquad::setBiquad (int newType, double newFrequency, double newQ, double newGainDb)
{
    type = newType;
    frequency = newFrequency;
    q = newQ;
    gainDb = newGainDb;
    computeCoefficients();
}

// An unknown type is stored all the same, and until a known one replaces it the other setters
// leave the coefficients unchanged too.
void Biquad::setType (int newType)
{
    type = newType;
    computeCoefficients();
}

void Biquad::setFrequency (double newFrequency)
{
    frequency = newFrequency;
    computeCoefficients();
}

void Biquad::setQ (double newQ)
{
    q = newQ;
    computeCoefficients();
}

void Biquad::setPeakGain (double newGainDb)
{
    gainDb = newGainDb;
    computeCoefficients();
}

void Biquad::computeCoefficients() noexcept
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double sqrt2 = 1.4142135623730951;

    // The gain as a factor, taken from the magnitude so that +6 dB and -6 dB both give about
    // 1.995; boost then picks the formula.
    const double V = std::pow (10.0, std::abs (gainDb) * 0.05);
    const double K = std::tan (pi * frequency);
    const double KK = K * K;
    const bool boost = gainDb >= 0.0; // a gain that is not a number cuts
    double norm = 0.0;

    switch (type)
    {
        case lowPass:
            // norm scales the leading feedback coefficient to 1, so process needs no a0. With
            // frequency 0.25 and q 0.707, K is 1 and norm about 0.293, giving b0 = b2 = 0.293, b1
            // = 0.586, a1 = 0 and a2 = 0.172. K is divided by q, so q must not be 0.
            norm = 1.0 / (1.0 + K / q + KK);
            b0 = KK * norm;
            b1 = 2.0 * b0;
            b2 = b0;
            a1 = 2.0 * (KK - 1.0) * norm;
            a2 = (1.0 - K / q + KK) * norm;
            break;

        case highPass:
            norm = 1.0 / (1.0 + K / q + KK);
            b0 = norm;
            b1 = -2.0 * b0;
            b2 = b0;
            a1 = 2.0 * (KK - 1.0) * norm;
            a2 = (1.0 - K / q + KK) * norm;
            break;

        case bandPass:
            norm = 1.0 / (1.0 + K / q + KK);
            b0 = K / q * norm;
            b1 = 0.0;
            b2 = -b0;
            a1 = 2.0 * (KK - 1.0) * norm;
            a2 = (1.0 - K / q + KK) * norm;
            break;

        case notch:
            norm = 1.0 / (1.0 + K / q + KK);
            b0 = (1.0 + KK) * norm;
            b1 = 2.0 * (KK - 1.0) * norm;
            b2 = b0;
            a1 = b1;
            a2 = (1.0 - K / q + KK) * norm;
            break;

        case peak:
            // Cut swaps the numerator and denominator of boost, so equal boost and cut cancel. At
            // 0 dB they are the same and the signal passes unchanged.
            if (boost)
            {
                norm = 1.0 / (1.0 + K / q + KK);
                b0 = (1.0 + V * K / q + KK) * norm;
                b1 = 2.0 * (KK - 1.0) * norm;
                b2 = (1.0 - V * K / q + KK) * norm;
                a1 = b1;
                a2 = (1.0 - K / q + KK) * norm;
            }
            else
            {
                norm = 1.0 / (1.0 + V * K / q + KK);
                b0 = (1.0 + K / q + KK) * norm;
                b1 = 2.0 * (KK - 1.0) * norm;
                b2 = (1.0 - K / q + KK) * norm;
                a1 = b1;
                a2 = (1.0 - V * K / q + KK) * norm;
            }
            break;

        case lowShelf:
            // The shelves ignore q. Boost multiplies a constant signal by V and cut divides it by
            // V, while the gain at half the sample rate stays 1.
            if (boost)
            {
                norm = 1.0 / (1.0 + sqrt2 * K + KK);
                b0 = (1.0 + std::sqrt (2.0 * V) * K + V * KK) * norm;
                b1 = 2.0 * (V * KK - 1.0) * norm;
                b2 = (1.0 - std::sqrt (2.0 * V) * K + V * KK) * norm;
                a1 = 2.0 * (KK - 1.0) * norm;
                a2 = (1.0 - sqrt2 * K + KK) * norm;
            }
            else
            {
                norm = 1.0 / (1.0 + std::sqrt (2.0 * V) * K + V * KK);
                b0 = (1.0 + sqrt2 * K + KK) * norm;
                b1 = 2.0 * (KK - 1.0) * norm;
                b2 = (1.0 - sqrt2 * K + KK) * norm;
                a1 = 2.0 * (V * KK - 1.0) * norm;
                a2 = (1.0 - std::sqrt (2.0 * V) * K + V * KK) * norm;
            }
            break;

        case highShelf:
            if (boost)
            {
                norm = 1.0 / (1.0 + sqrt2 * K + KK);
                b0 = (V + std::sqrt (2.0 * V) * K + KK) * norm;
                b1 = 2.0 * (KK - V) * norm;
                b2 = (V - std::sqrt (2.0 * V) * K + KK) * norm;
                a1 = 2.0 * (KK - 1.0) * norm;
                a2 = (1.0 - sqrt2 * K + KK) * norm;
            }
            else
            {
                // The leading feedback term starts with V here instead of 1, so norm has to divide
                // by this sum.
                norm = 1.0 / (V + std::sqrt (2.0 * V) * K + KK);
                b0 = (1.0 + sqrt2 * K + KK) * norm;
                b1 = 2.0 * (KK - 1.0) * norm;
                b2 = (1.0 - sqrt2 * K + KK) * norm;
                a1 = 2.0 * (KK - V) * norm;
                a2 = (V - std::sqrt (2.0 * V) * K + KK) * norm;
            }
            break;

        default:
            break; // unknown type: keep the coefficients
    }
}

} // namespace vost
