/*
 * Narrows interleaved samples down to one loop in stages, each feeding the next: loudest value,
 * steepest slope, flat positions, accepted pairs, best pair. Positions are indexes into the
 * interleaved array and become frame numbers only when a pair is stored. `candidates` is written
 * on success alone, so a false result leaves the caller's list as it was.
 */
#include "editor/analysis/LoopFinder.h"

#include <algorithm>
#include <cmath>

namespace vost
{

bool LoopFinder::findLoopPoints (const double* x, std::int64_t count, int channels, int sampleRate,
                                 std::vector<Candidate>& candidates, int startPercent, int endPercent,
                                 const std::function<bool()>& shouldStop) const
{
    const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };
    if (x == nullptr || count < 1 || channels < 1 || sampleRate < 1 || stopped())
        return false;
    const std::int64_t c = channels;

    // The channel holding the loudest value leads the search.
    std::int64_t g = 0;
    double peak = -1.0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        if ((i & 0xffff) == 0 && stopped())
            return false;
        if (std::abs (x[i]) > peak)
        {
            peak = std::abs (x[i]);
            g = i % c;
        }
    }

    if (endPercent < startPercent)
        return false;
    const auto first = (std::int64_t) (startPercent * (double) count * 0.01);
    // Ends one frame early, so that p + c in the two slope loops still lies inside the region.
    const auto last = (std::int64_t) (endPercent * (double) count * 0.01) - c;
    // Positions outside the array read as silence. The five-frame comparison needs this: a start
    // at frame 0 asks for two frames before it.
    const auto valueAt = [x, count] (std::int64_t i) { return i >= 0 && i < count ? x[i] : 0.0; };

    double steepest = 0.0;
    for (auto p = g + first; p < last; p += c)
        steepest = std::max (steepest, std::abs (valueAt (p + c) - valueAt (p)));
    if (stopped())
        return false;

    std::vector<std::int64_t> flat;
    // The comparison is strict, so a region of one constant value (steepest is 0) gives no flat
    // points and the search ends with false.
    for (auto p = g + first; p < last; p += c)
        if (std::abs (valueAt (p + c) - valueAt (p)) < slopeFactor * steepest)
            flat.push_back (p);
    if (stopped())
        return false;

    if (flat.size() > maxPoints)
    {
        std::vector<std::int64_t> kept;
        kept.reserve ((size_t) maxPoints);
        const auto n = (double) flat.size();
        for (std::uint64_t i = 0; i < maxPoints; ++i)
        {
            const auto index = (std::uint64_t) ((double) i * n * (1.0 / (double) maxPoints));
            // The list is longer than maxPoints here, so the stride is above 1 and no point is
            // taken twice: 100000 points give indexes 0, 2, 4 and so on.
            if (index < flat.size() - 1)
                kept.push_back (flat[(size_t) index]);
        }
        flat.swap (kept);
    }

    std::vector<Candidate> found;
    const auto wanted = candidateFactor * loopsWanted;
    // Distances count array values, not frames: one second of stereo at 44100 Hz is 88200.
    const double minimumDistance = minLoopSeconds * sampleRate * (double) c;
    const double spacing = startSpacing * sampleRate * (double) c;
    const double limit = matchLimit * (double) c / 32767.0;
    for (size_t i = 0; i + 1 < flat.size() && found.size() < wanted; ++i)
    {
        if (stopped())
            return false;
        const auto s = flat[i] - g;
        if (! found.empty() && (double) (s - (std::int64_t) found.back().start * c) < spacing)
            continue;
        for (size_t j = i + 1; j < flat.size(); ++j)
        {
            if ((j & 0x3ff) == 0 && stopped())
                return false;
            const auto e = flat[j] - g;
            if ((double) (e - s) < minimumDistance)
                continue;
            double sum = 0.0;
            for (std::int64_t k = 0; k < 5 * c; ++k)
            {
                const double d = valueAt (s - 2 * c + k) - valueAt (e - 2 * c + k);
                sum += d * d;
            }
            const double mismatch = std::sqrt (sum / (double) (5 * c));
            if (mismatch >= limit)
                continue;
            // e is the first frame after the loop, hence the - 1: in stereo, s = 200 and e = 88400
            // give frames 100 to 44199.
            found.push_back ({ (int) (s / c), (int) (e / c - 1), mismatch });
            break;
        }
    }
    if (found.empty())
        return false;

    std::stable_sort (found.begin(), found.end(),
                      [] (const Candidate& a, const Candidate& b) { return a.mismatch < b.mismatch; });
    candidates.assign (1, found.front());
    return true;
}

} // namespace vost
