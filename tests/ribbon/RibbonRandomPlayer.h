#pragma once

// A seeded random player for the ribbon: the synth's keyboard objects, a
// touch handler, and a player that presses, moves and lifts up to 20 touch
// sources (more than the 16 fingers) and throws in ticks, resets, renderer
// re-creations, setting changes and all-notes-off. A checker follows what the
// audio thread receives.

#include "RibbonTestSupport.h"

#include "ribbon/RibbonRouter.h"
#include "ribbon/RibbonScale.h"
#include "ribbon/RibbonTouchHandler.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace RibbonTest
{
// Operations per seeded run; RIBBON_STRESS_OPERATIONS asks for more.
inline int stressOperations(int defaultCount)
{
    const char* requested = std::getenv("RIBBON_STRESS_OPERATIONS");
    return requested != nullptr ? std::max(1, std::atoi(requested)) : defaultCount;
}

// The keyboard objects in the synth's order and set-up.
struct SynthKeyboard
{
    RibbonPitchMapper mapper;
    StatePointer owned = makeState();
    Ribbon_state* state = owned.get();
    RibbonScale scale { mapper };
    RibbonRouter router { mapper, state };
    std::unique_ptr<RibbonTouchHandler> handler;

    SynthKeyboard()
        : mapper([this](int newBase) { onOctaveChanged(newBase); })
    {
        router.setPolyMode(RibbonRouter::polyModeGroupPerFinger);
        handler = std::make_unique<RibbonTouchHandler>(router);
    }

    // As the synth's octave parameter handler would: re-arm at the new base.
    void onOctaveChanged(int newBase) { mapper.resetBaseNote(newBase); }
};

// Follows the audio thread's MIDI: whole messages, channels inside the finger
// window, parameter-number sequences never split, and the notes left sounding.
struct MidiChecker
{
    SynthModel synth;
    std::vector<Bytes> recent; // the last three messages, for sequence checks
    int messages = 0;

    void check(const MidiCollector& collector)
    {
        for (const auto& m : collector.messages)
            check(m);
    }

    void check(const Bytes& m)
    {
        ++messages;
        ASSERT_TRUE(isWholeMessage(m)) << "cut message";
        const int kind = m[0] & 0xF0;
        const int channel = m[0] & 0x0F;
        const bool allNotesOff = kind == 0xB0 && m[1] == 123;
        const bool noteOff = kind == 0x90 && m[2] == 0;
        if (allNotesOff)
        {
            EXPECT_EQ(channel, 0);
        }
        else if (! noteOff)
        {
            EXPECT_TRUE(channel >= 1 && channel <= 15) << "message outside the finger channels: " << channel;
        }

        // A tie is three controllers in a row on one channel: 99, 98, 6.
        recent.push_back(m);
        if (recent.size() > 3)
            recent.erase(recent.begin());
        if (recent.size() == 3 && (recent[0][0] & 0xF0) == 0xB0 && recent[0][1] == 99)
        {
            EXPECT_EQ(recent[1], (Bytes { recent[0][0], 98, 71 }));
            EXPECT_EQ(recent[2][0], recent[0][0]);
            EXPECT_EQ(recent[2][1], 6);
        }
        synth.play(m);
    }
};

class RandomPlayer
{
public:
    static constexpr int sources = 20;

    RandomPlayer(SynthKeyboard& k, unsigned seed) : keyboard(k), random(seed) {}

    // One random event on the message thread.
    void step()
    {
        const int choice = between(0, 999);
        if (choice < 350)
            pressOrMove();
        else if (choice < 470)
            liftOne();
        else if (choice < 800)
            moveOne();
        else if (choice < 900)
            keyboard.handler->tick();
        else if (choice < 930)
            changeSetting();
        else if (choice < 940)
            liftAll(); // the last lift runs the self test
        else if (choice < 950)
            strayEvent();
        else if (choice < 960)
            Ribbon_allNotesOff(keyboard.state);
        else if (choice < 965)
            forgetAll(), keyboard.handler->reset();
        else if (choice < 970)
            forgetAll(), keyboard.handler = std::make_unique<RibbonTouchHandler>(keyboard.router);
        else if (choice < 975)
            keyboard.router.setPolyMode(between(0, 2));
        else
            keyboard.handler->flush();
    }

    void liftAll()
    {
        for (int i = 0; i < sources; ++i)
            if (held[i])
                lift(i);
        keyboard.handler->flush();
    }

private:
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    float unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random); }
    const void* identity(int i) const { return &identityStorage[i]; }

    void pressOrMove()
    {
        const int i = between(0, sources - 1);
        position[i] = { unit(), unit() };
        keyboard.handler->touchesDown(identity(i), held[i] ? 1 : 0, 0, position[i].first, position[i].second);
        held[i] = true;
        keyboard.handler->flush();
    }

    void moveOne()
    {
        const int i = between(0, sources - 1);
        if (! held[i])
            return;
        const auto before = position[i];
        // Mostly small slides, sometimes jumps across rows or the surface.
        const float reach = between(0, 9) == 0 ? 1.0f : 0.05f;
        position[i] = { std::clamp(before.first + reach * (unit() - 0.5f), 0.0f, 1.0f),
                        std::clamp(before.second + reach * (unit() - 0.5f), 0.0f, 1.0f) };
        keyboard.handler->touchesDown(identity(i), 1, 0, position[i].first, position[i].second);
        keyboard.handler->flush();
    }

    void liftOne()
    {
        const int i = between(0, sources - 1);
        if (held[i])
            lift(i);
    }

    void lift(int i)
    {
        keyboard.handler->touchesUp(identity(i));
        held[i] = false;
        keyboard.handler->flush();
    }

    // Events the view should never send: moves and lifts of idle sources.
    void strayEvent()
    {
        const int i = between(0, sources - 1);
        if (held[i])
            return;
        if (between(0, 1) == 0)
            keyboard.handler->touchesUp(identity(i));
        else
            keyboard.handler->touchesDown(identity(i), 1, 0, unit(), unit());
        keyboard.handler->flush();
    }

    void forgetAll()
    {
        for (auto& h : held)
            h = false;
    }

    void changeSetting()
    {
        auto& mapper = keyboard.mapper;
        switch (between(0, 7))
        {
            case 0: keyboard.scale.setScale(between(-1, 90)); break;
            case 1: keyboard.scale.setRootNote(between(0, 11)); break;
            case 2: mapper.setSnapEnabled(between(0, 1)); break;
            case 3: mapper.setSnapRate((float) between(0, 4) / 4.0f); break;
            case 4: mapper.setAutoOctave(between(0, 1)); break;
            case 5: mapper.setWidth((float) between(1, 75)); break;
            case 6: mapper.setHeight((float) between(1, 7)); break;
            default: mapper.resetBaseNote(between(0, 11) + 12 * between(0, 9)); break;
        }
    }

    SynthKeyboard& keyboard;
    std::mt19937 random;
    bool held[sources] {};
    std::pair<float, float> position[sources] {};
    int identityStorage[sources] {};
};
} // namespace RibbonTest
