/*
 * Turns touches into finger operations: a down or move goes through the mapper first, which yields
 * row, note and expression, and the result is passed to the library state with a poly group and a
 * velocity. The touch methods do not call Ribbon_flush; flush and tick do. tick walks the mapper's
 * active touches, so releases and resets have to reach both the mapper and the state.
 */
#include "ribbon/RibbonRouter.h"

#include "ribbon/RibbonReport.h"

#include <algorithm>

namespace
{
// Finger channels of the synth's MPE lower zone: 0-based channels 1..15.
constexpr int fingerChannelBase = 1;
constexpr int fingerChannelSpan = 15;
} // namespace

RibbonRouter::RibbonRouter(RibbonPitchMapper& m, Ribbon_state* s)
    : mapper(m), state(s)
{
    Ribbon_setChannelBase(state, fingerChannelBase);
    Ribbon_setChannelSpan(state, fingerChannelSpan);
    Ribbon_boot(state);
}

void RibbonRouter::reset()
{
    mapper.reset();
    Ribbon_boot(state);
}

void RibbonRouter::flush()
{
    Ribbon_flush(state);
}

void RibbonRouter::touchDownOrMove(int finger, int moving, int timeMs, float x, float y)
{
    if (finger < 0 || finger >= FINGERMAX)
    {
        ribbonReport("touch did not map to a finger1\n");
        return;
    }

    const auto touch = mapper.updateTouch(finger, moving, timeMs, x, y);

    // Group 0 also serves a poly mode that the switch does not know. The choice comes after
    // updateTouch because the per-row mode needs the touch's row.
    int group = polyModeOneGroup;
    switch (getPolyMode())
    {
        case polyModeGroupPerFinger: group = finger; break;
        case polyModeGroupPerRow: group = touch.row; break;
        default: break;
    }

    const float clampedVelocity = std::clamp(velocity, 0.0f, 1.0f);
    // tick sends the velocity it finds in the mapper, so the limited value is stored there.
    mapper.setTouchVelocity(finger, clampedVelocity);

    if (moving != 0)
    {
        const bool rowChanged = touch.previousRow != touch.row;
        Ribbon_move(state, finger, rowChanged ? touch.row : group, rowChanged ? 1 : 0,
                    touch.note, clampedVelocity, touch.expression);
    }
    else
    {
        Ribbon_down(state, finger);
        Ribbon_downNote(state, finger, group, 0, touch.note, clampedVelocity, touch.expression);
    }
}

void RibbonRouter::touchUp(int finger)
{
    if (finger < 0 || finger >= FINGERMAX)
    {
        ribbonReport("touch did not map to a finger1");
        return;
    }

    mapper.releaseTouch(finger);
    Ribbon_up(state, finger, 0);
}

void RibbonRouter::tick()
{
    for (int finger = 0; finger < FINGERMAX; ++finger)
    {
        const auto resting = mapper.getTouch(finger);
        if (resting.active == 0)
            continue;

        const auto touch = mapper.updateTouch(finger, 1, resting.timeMs, resting.x, resting.y);
        Ribbon_move(state, finger, touch.row, 0, touch.note, touch.velocity, touch.expression);
    }
    Ribbon_flush(state);
    // Once per tick, after the loop, so the fade does not depend on how many fingers rest.
    mapper.decaySnapWeights();
}
