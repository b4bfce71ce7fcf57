#pragma once

#include "ribbon/Ribbon.h"
#include "ribbon/RibbonPitchMapper.h"

#include <atomic>

// Maps each touch through the pitch mapper, chooses its poly group and drives
// the finger operations of the library state. Owned by the synth (one per
// synth); the mapper and the state are the synth's too, not owned here.
//
// Threads: everything runs on the message thread, except setPolyMode, which
// the synth's "polyphony" handler may call from any thread.
class RibbonRouter
{
public:
    // Poly modes: how fingers share poly groups (a group sounds only its
    // newest finger).
    static constexpr int polyModeOneGroup = 0;   // all fingers in group 0
    static constexpr int polyModeGroupPerRow = 1; // one group per row
    static constexpr int polyModeGroupPerFinger = 2; // no finger is ever suppressed

    // Message thread: finger channels 1..15 (MIDI channels 2..16, the member
    // channels of an MPE lower zone), then boots the state, which queues the
    // bend-range set-up. Poly mode 0 until the synth sets its own.
    RibbonRouter(RibbonPitchMapper& mapper, Ribbon_state* state);

    RibbonRouter(const RibbonRouter&) = delete;
    RibbonRouter& operator=(const RibbonRouter&) = delete;

    // Message thread: clears the mapper's touches and reboots the state (which
    // first ends every note still sounding).
    void reset();
    // Message thread: moves the queued messages on toward the audio thread.
    void flush();

    // Message thread: a down (moving 0) or move (moving 1) of finger 0..15 at
    // x, y in 0..1 (y upward); timeMs is carried along.
    void touchDownOrMove(int finger, int moving, int timeMs, float x, float y);
    void touchUp(int finger);

    // Message thread, paced by the renderer (about every fourth frame): lets
    // resting fingers keep gliding toward their snap targets, flushes, and
    // fades the snap activity.
    void tick();

    float getVelocity() const { return velocity; }
    void setVelocity(float newVelocity) { velocity = newVelocity; }
    int getPolyMode() const noexcept { return polyMode.load(std::memory_order_relaxed); }
    void setPolyMode(int mode) noexcept { polyMode.store(mode, std::memory_order_relaxed); }

private:
    RibbonPitchMapper& mapper;
    Ribbon_state* state;
    float velocity = 1.0f; // 0..1, the velocity of every touch
    std::atomic<int> polyMode { polyModeOneGroup };
};
