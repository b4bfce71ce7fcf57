#pragma once

// The loop search of the sample editor: a pair of loop points inside a
// region of the sample at which the waveform repeats closely enough that a
// sustained loop does not click. It reads an array of samples and writes a
// list of candidates; it knows nothing of the editor.
//
// The search: flat points (local slope below slopeFactor of the region's
// steepest) in the region, thinned to maxPoints; each start point pairs with
// the first later flat point at least minLoopSeconds away whose five frames
// around it differ from the start's by an RMS below matchLimit x channels /
// 32767; starts closer than startSpacing to the last accepted start are
// skipped; pairing stops at candidateFactor x loopsWanted candidates; the
// best (least mismatch, first found among equals) wins.
//
// Threads: findLoopPoints runs on the caller's thread (the editor's
// "FindLoopThread"); the settings are set before it runs.

#include <cstdint>
#include <functional>
#include <vector>

namespace vost
{

class LoopFinder
{
public:
    struct Candidate
    {
        int start = 0;        // frame
        int end = 0;          // last frame inside the loop
        double mismatch = 0;  // RMS difference of the five frames around the points
    };

    void setMinLoopSeconds (double seconds) { minLoopSeconds = seconds; }
    void setLoopCount (std::uint64_t count) { loopsWanted = count; }
    void setMaxCandidates (std::uint64_t factor) { candidateFactor = factor; }

    // samples: count values interleaved by channels. startPercent and
    // endPercent bound the region. True when a loop was found: candidates
    // then holds exactly the best one. False when none was found, when
    // endPercent < startPercent, or as soon as shouldStop answers true (it is
    // asked in every loop; empty = never stop).
    bool findLoopPoints (const double* samples, std::int64_t count, int channels, int sampleRate,
                         std::vector<Candidate>& candidates, int startPercent, int endPercent,
                         const std::function<bool()>& shouldStop = {}) const;

    double slopeFactor = 0.03;
    double minLoopSeconds = 1.0;
    double startSpacing = 0.3;      // seconds
    double matchLimit = 6.0;        // 16-bit steps per channel
    std::uint64_t maxPoints = 50000;
    std::uint64_t loopsWanted = 6;
    std::uint64_t candidateFactor = 10;
    int mode = 0;
};

} // namespace vost
