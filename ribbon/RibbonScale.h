#pragma once

#include "ribbon/RibbonPitchMapper.h"

#include <atomic>
#include <cstdint>
#include <string>

// One row of the built-in scale table: a name and its degrees, such as
// "1 2 3b 4 5 6 7b" (a degree 1..7 of the major scale, raised by a trailing
// "#" or "A", lowered by a trailing "b").
struct RibbonScaleEntry
{
    const char* name;
    const char* degrees;
};

// The current scale and root note of the touch keyboard. It fills the pitch
// mapper's snap table with the scale's pitch classes and their weights (the
// root weighs 4, the black keys of a piano 3, the others 2).
//
// Threads: setScale and setRootNote come from parameter handling on any
// thread, the audio thread included; they never wait (the refill runs under
// the mapper's lock, now or by the lock's next holder). The static name
// functions may run on any thread. getPitchClasses runs on the message or
// render thread.
class RibbonScale
{
public:
    static constexpr int numScales = 90;
    static constexpr int maxPitchClasses = 12;

    // Links the mapper (not owned; it must outlive the scale), selects scale
    // 0 ("chromatic") at root 0 (C) and fills the snap table.
    explicit RibbonScale(RibbonPitchMapper& mapper);
    ~RibbonScale();

    RibbonScale(const RibbonScale&) = delete;
    RibbonScale& operator=(const RibbonScale&) = delete;

    // Refills the snap table from the current scale and root (resets the
    // snap activity).
    void rebuild() noexcept;

    // Index 0..89; any other value is ignored.
    void setScale(int index) noexcept;
    // Root pitch class 0..11 (0 = C); values outside are limited to that range.
    void setRootNote(int root) noexcept;
    // Scale 0.
    void reset() noexcept;

    int getScale() const noexcept { return scaleIndex.load(std::memory_order_relaxed); }
    int getRootNote() const noexcept { return rootNote.load(std::memory_order_relaxed); }

    static int getNumScales() noexcept { return numScales; }
    // A copy of the name of scale index 0..89; empty for any other index.
    static std::string getScaleName(int index);
    std::string getCurrentScaleName() const { return getScaleName(getScale()); }

    // The current scale's pitch classes in the order of its degrees; returns
    // their count. A consistent copy taken under the mapper's lock.
    int getPitchClasses(int32_t (&out)[maxPitchClasses]);

private:
    static void fillSnapTable(void* scale, RibbonSnapTable& table) noexcept;

    RibbonPitchMapper& mapper;
    std::atomic<int32_t> scaleIndex { 0 };
    std::atomic<int32_t> rootNote { 0 };

    // Written by fillSnapTable, read by getPitchClasses, both under the
    // mapper's lock.
    int32_t pitchClasses[maxPitchClasses] {};
    int32_t pitchClassCount = 0;
};

// The built-in scales, in the order of the "ribbon scale" choice list.
extern const RibbonScaleEntry ribbonScales[RibbonScale::numScales];
