// The effect panels on a real processor: the rack's strip, every knob inside
// its panel, the drags on the free areas (relative to the press for chorus,
// distortion and reverb; absolute for the delay), the delay's sync swap, the
// distortion's "Sat" rule and curves, the reverb's type and box.

#include "EditorTestSupport.h"

#include "editor/framework/ParameterKnob.h"
#include "editor/framework/ParameterKnobText.h"
#include "editor/framework/RangeControl.h"
#include "editor/panels/Chorus.h"
#include "editor/panels/Delay.h"
#include "editor/panels/Distortion.h"
#include "editor/panels/EffectsContainers.h"
#include "editor/panels/Reverb.h"
#include "effects/DistortionProcessor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

namespace effectPanelTests
{

using vost::test::EditorFixture;

// The panels' size in the plug-in's rack: half of the 1048 x 213 page, less
// the scroll bar, at the lower tab area's reference height.
constexpr int panelWidth = 524;
constexpr int panelHeight = 205;
constexpr int referenceHeight = 236;

// Counts the gestures and changes a host would see.
struct HostProbe : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0, changes = 0;
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

class EffectPanels : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }

    template <typename Panel>
    std::unique_ptr<Panel> make (int width = panelWidth, int height = panelHeight)
    {
        auto panel = std::make_unique<Panel> (editor.get(), processor.get());
        panel->referenceHeight = referenceHeight;
        panel->setBounds (0, 0, width, height);
        return panel;
    }

    juce::MouseEvent at (juce::Component& c, float x, float y) const
    {
        const auto now = juce::Time::getCurrentTime();
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        return { mouse, { x, y }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, { x, y }, now, 1, false };
    }

    // Presses at from, drags through the points, releases at the last one.
    void drag (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> path) const
    {
        c.mouseDown (at (c, from.x, from.y));
        auto last = from;
        for (const auto& p : path)
        {
            c.mouseDrag (at (c, p.x, p.y));
            last = p;
        }
        c.mouseUp (at (c, last.x, last.y));
    }

    void setNormalised (const char* id, float value) const { parameter (id)->setValueNotifyingHost (value); }
    float normalised (const char* id) const { return parameter (id)->getValue(); }
    // The normalised value the parameter holds when set to value.
    float snapped (const char* id, float value) const
    {
        auto* p = parameter (id);
        return p->convertTo0to1 (p->convertFrom0to1 (value));
    }
};

//==============================================================================
TEST_F (EffectPanels, TheRackStripHoldsFourHalfPanelsAndNeverScrollsVertically)
{
    for (const int width : { 1048, 1047, 701 })
    {
        auto rack = make<vost::V2EffectsRack> (width, 213);
        const int marginX = static_cast<int> (width * 0.01);
        EXPECT_EQ (rack->strip->getWidth(), 2 * marginX + 4 * (width / 2)) << width;
        EXPECT_EQ (rack->strip->getHeight(), rack->viewport->getHeight()) << width;
        EXPECT_FALSE (rack->viewport->canScrollVertically()) << width;
        EXPECT_TRUE (rack->viewport->canScrollHorizontally()) << width;
        const juce::Component* panels[] { rack->distortion.get(), rack->chorus.get(), rack->delay.get(), rack->reverb.get() };
        int x = 0;
        for (const auto* panel : panels)
        {
            EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (x, 0, width / 2, rack->viewport->getHeight())) << width;
            EXPECT_EQ (panel->getParentComponent(), rack->strip);
            x = panel->getRight();
        }
    }
}

TEST_F (EffectPanels, ThePagesHoldDistortionAndChorusAndDelayAndReverb)
{
    auto fx1 = make<vost::V2EffectsPanel1> (1048, 236);
    auto fx2 = make<vost::V2EffectsPanel2> (1048, 236);
    EXPECT_EQ (fx1->distortion->getBounds(), juce::Rectangle<int> (0, 0, 524, 236));
    EXPECT_EQ (fx1->chorus->getBounds(), juce::Rectangle<int> (524, 0, 524, 236));
    EXPECT_EQ (fx2->delay->getBounds(), juce::Rectangle<int> (0, 0, 524, 236));
    EXPECT_EQ (fx2->reverb->getBounds(), juce::Rectangle<int> (524, 0, 524, 236));
    EXPECT_EQ (fx2->reverb->referenceHeight, referenceHeight);
}

// Every knob of both reverb types (shown or not), and of the other panels,
// lies inside its panel and overlaps no other knob shown with it: in the
// plug-in's rack and on the standalone layout's pages.
TEST_F (EffectPanels, EveryKnobLiesInsideItsPanelAndClearOfTheOthers)
{
    auto rack = make<vost::V2EffectsRack> (1048, 213);
    auto fx1 = make<vost::V2EffectsPanel1> (1048, 236);
    auto fx2 = make<vost::V2EffectsPanel2> (1048, 236);
    const std::vector<juce::Component*> panels { rack->distortion.get(), rack->chorus.get(), rack->delay.get(),
                                                 rack->reverb.get(), fx1->distortion.get(), fx1->chorus.get(),
                                                 fx2->delay.get(), fx2->reverb.get() };
    for (const float type : { 0.0f, 1.0f })
    {
        setNormalised ("MFX reverb type", type);
        for (auto* panel : panels)
        {
            std::vector<juce::Rectangle<int>> shown;
            for (auto* child : panel->getChildren())
            {
                if (dynamic_cast<vost::V2ParameterKnob*> (child) == nullptr)
                    continue;
                EXPECT_TRUE (panel->getLocalBounds().contains (child->getBounds()))
                    << panel->getName() << " " << panel->getHeight() << " " << child->getBounds().toString();
                if (! child->isVisible())
                    continue;
                for (const auto& other : shown)
                    EXPECT_FALSE (other.intersects (child->getBounds()))
                        << panel->getName() << " " << child->getBounds().toString() << " " << other.toString();
                shown.push_back (child->getBounds());
            }
        }
    }
}

//==============================================================================
// Chorus, distortion and reverb: the value is its value at the press plus
// the offset from the press point over the panel width, however many drag
// events arrive; upward raises the first parameter, rightward the second.
struct RelativeDragCase
{
    const char* panel;
    float reverbType;
    const char* vertical;
    const char* horizontal;
};

class RelativeDrags : public EffectPanels, public testing::WithParamInterface<RelativeDragCase>
{
protected:
    std::unique_ptr<juce::Component> makeNamed (const juce::String& name)
    {
        if (name == "chorus")
            return make<vost::V2Chorus>();
        if (name == "distortion")
            return make<vost::V2Distortion>();
        return make<vost::V2PlateReverb>();
    }
};

TEST_P (RelativeDrags, TheOffsetFromThePressIsAddedOnceAndClamped)
{
    const auto& c = GetParam();
    setNormalised ("MFX reverb type", c.reverbType);
    setNormalised (c.vertical, 0.4f);
    setNormalised (c.horizontal, 0.3f);
    const float verticalStart = normalised (c.vertical);   // as the parameter's steps hold it
    const float horizontalStart = normalised (c.horizontal);
    vost::test::pumpFor (600);   // the tree stores the start
    auto panel = makeNamed (c.panel);
    HostProbe vertical, horizontal;
    parameter (c.vertical)->addListener (&vertical);
    parameter (c.horizontal)->addListener (&horizontal);

    // 52.4 pixels right and up of the press, reached and held over several
    // events (one back and forth): a tenth each.
    drag (*panel, { 200.0f, 150.0f }, { { 230.0f, 120.0f }, { 252.4f, 97.6f }, { 252.4f, 98.6f }, { 252.4f, 97.6f } });
    EXPECT_NEAR (normalised (c.vertical), verticalStart + 0.1f, 4.0e-3f);
    EXPECT_NEAR (normalised (c.horizontal), horizontalStart + 0.1f, 4.0e-3f);
    EXPECT_EQ (vertical.begins, 1);
    EXPECT_EQ (vertical.ends, 1);
    EXPECT_EQ (horizontal.begins, 1);
    EXPECT_EQ (horizontal.ends, 1);
    parameter (c.vertical)->removeListener (&vertical);
    parameter (c.horizontal)->removeListener (&horizontal);

    // One undo step puts both back.
    vost::test::pumpFor (600);
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_EQ (normalised (c.vertical), verticalStart);
    EXPECT_EQ (normalised (c.horizontal), horizontalStart);

    // Far beyond the panel: clamped to 0..1.
    drag (*panel, { 200.0f, 150.0f }, { { 2000.0f, -2000.0f } });
    EXPECT_EQ (normalised (c.vertical), 1.0f);
    EXPECT_EQ (normalised (c.horizontal), 1.0f);
    drag (*panel, { 200.0f, 150.0f }, { { -2000.0f, 2000.0f } });
    EXPECT_EQ (normalised (c.vertical), 0.0f);
    EXPECT_EQ (normalised (c.horizontal), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Panels, RelativeDrags,
                          testing::Values (RelativeDragCase { "chorus", 0.0f, "MFX_CHR depth", "MFX_CHR rate" },
                                           RelativeDragCase { "distortion", 0.0f, "MFX_DS overdrive", "MFX_DS gain" },
                                           RelativeDragCase { "reverb", 0.0f, "MFX_RVB decay", "MFX_RVB width" },
                                           RelativeDragCase { "reverb", 1.0f, "MFX_SHM reverb", "MFX_SHM size" }));

TEST_F (EffectPanels, ChorusEchoesFollowTheDepth)
{
    EXPECT_EQ (vost::V2Chorus::echoCount (0.0f), 1);
    EXPECT_EQ (vost::V2Chorus::echoCount (0.5f), 3);
    EXPECT_EQ (vost::V2Chorus::echoCount (1.0f), 6);
}

//==============================================================================
TEST_F (EffectPanels, DelaySyncSwapsTimeAndDivisionKnobsAlsoFromTheHost)
{
    setNormalised ("MFX_DLY sync left", 0.0f);
    setNormalised ("MFX_DLY sync right", 0.0f);
    auto delay = make<vost::V2Delay>();
    EXPECT_TRUE (delay->leftTimeKnob->isVisible());
    EXPECT_FALSE (delay->leftDivisionKnob->isVisible());
    EXPECT_EQ (delay->leftTimeKnob->getBounds(), delay->leftDivisionKnob->getBounds());

    delay->syncLeftButton->triggerClick();
    vost::test::dispatchPending();
    EXPECT_EQ (normalised ("MFX_DLY sync left"), parameter ("MFX_DLY sync left")->convertTo0to1 (1.0f));
    EXPECT_FALSE (delay->leftTimeKnob->isVisible());
    EXPECT_TRUE (delay->leftDivisionKnob->isVisible());
    EXPECT_TRUE (delay->rightTimeKnob->isVisible());

    // A host thread switches the right channel.
    std::thread host ([this] { setNormalised ("MFX_DLY sync right", parameter ("MFX_DLY sync right")->convertTo0to1 (1.0f)); });
    host.join();
    EXPECT_TRUE (vost::test::pumpUntil ([&] { return delay->rightDivisionKnob->isVisible(); }, 1000));
    EXPECT_FALSE (delay->rightTimeKnob->isVisible());
}

TEST_F (EffectPanels, DelayDragSetsFeedbackAndBothChannelsTimesAbsolutely)
{
    setNormalised ("MFX_DLY feedback", 0.9f);
    setNormalised ("MFX_DLY delay left", 0.8f);
    setNormalised ("MFX_DLY delay right", 0.8f);
    setNormalised ("MFX_DLY sync left", parameter ("MFX_DLY sync left")->convertTo0to1 (1.0f));
    setNormalised ("MFX_DLY sync right", 0.0f);
    auto delay = make<vost::V2Delay>();
    const float h = static_cast<float> (delay->getHeight());
    const float w = static_cast<float> (delay->getWidth());

    // Straight up by h / 2, and right by w / 4: feedback 0.5 whatever it was;
    // the left division and the right free time both a quarter.
    drag (*delay, { 60.0f, 150.0f }, { { 60.0f + w / 4.0f, 150.0f - h / 2.0f } });
    EXPECT_NEAR (normalised ("MFX_DLY feedback"), 0.5f, 3.0e-3f);
    EXPECT_EQ (normalised ("MFX_DLY delay left sync"), snapped ("MFX_DLY delay left sync", 0.25f));
    EXPECT_NEAR (normalised ("MFX_DLY delay right"), 0.25f, 3.0e-3f);
    EXPECT_EQ (normalised ("MFX_DLY delay left"), 0.8f);   // not the channel's delay while synced

    // A drag in the right part of the drawing changes nothing.
    const float rightPart = static_cast<float> (delay->leftTimeKnob->getX() - delay->knobSize / 2) + 2.0f;
    drag (*delay, { rightPart, 150.0f }, { { rightPart + 5.0f, 20.0f } });
    EXPECT_NEAR (normalised ("MFX_DLY feedback"), 0.5f, 3.0e-3f);
}

TEST_F (EffectPanels, DelayTapsFollowTheFeedback)
{
    EXPECT_EQ (vost::V2Delay::tapCount (0.0f), 1);
    EXPECT_EQ (vost::V2Delay::tapCount (1.0f), 21);
}

//==============================================================================
TEST_F (EffectPanels, SaturationWorksOnlyInBitSaturator)
{
    auto distortion = make<vost::V2Distortion>();
    auto* mode = parameter ("MFX_DS mode");
    for (int m = 0; m < vost::DistortionProcessor::numberOfModes; ++m)
    {
        mode->setValueNotifyingHost (mode->convertTo0to1 (static_cast<float> (m)));
        const bool bitSaturator = m == vost::DistortionProcessor::bitSaturator;
        EXPECT_EQ (distortion->saturationKnob->isEnabled(), bitSaturator) << m;
        EXPECT_EQ (distortion->saturationKnob->getValueLabel().getText() == vost::knobText::notAvailable, ! bitSaturator) << m;
    }
}

// The curve's points on the axis (h / 2) and off it.
struct AxisCount
{
    int on = 0, off = 0;
};

AxisCount countOnAxis (const std::vector<float>& ys, int height)
{
    AxisCount count;
    for (const float y : ys)
        ++(static_cast<int> (y) == height / 2 ? count.on : count.off);
    return count;
}

TEST_F (EffectPanels, DistortionCurvesOfTheFirstModes)
{
    constexpr int w = 480;
    constexpr int h = 205;
    using Mode = vost::DistortionProcessor::Mode;

    // Soft clip at overdrive 0 is flat on the axis; at 1 it reaches h / 3.
    const auto flat = vost::V2Distortion::curve (Mode::softClip, 0.0f, 0.0f, w, h);
    EXPECT_EQ (countOnAxis (flat, h).off, 0);
    const auto soft = vost::V2Distortion::curve (Mode::softClip, 1.0f, 0.0f, w, h);
    EXPECT_NEAR (*std::max_element (soft.begin(), soft.end()), static_cast<float> (h / 2 + h / 3), 1.0f);

    // Decimate at overdrive 1 keeps every 24th point; at 0 the whole sine.
    const auto spikes = vost::V2Distortion::curve (Mode::decimate, 1.0f, 0.0f, w, h);
    for (int i = 0; i < w; ++i)
    {
        if (i % 24 != 0)
        {
            EXPECT_EQ (static_cast<int> (spikes[static_cast<size_t> (i)]), h / 2) << i;
        }
    }
    EXPECT_GE (countOnAxis (spikes, h).off, w / 24 - 2);
    const auto sine = vost::V2Distortion::curve (Mode::decimate, 0.0f, 0.0f, w, h);
    EXPECT_EQ (sine, vost::V2Distortion::curve (99, 0.0f, 0.0f, w, h));   // beyond the last mode: the plain sine

    // Hack at overdrive 1 keeps two bits: a few coarse levels only.
    const auto coarse = vost::V2Distortion::curve (Mode::hack, 1.0f, 0.0f, w, h);
    std::set<float> levels (coarse.begin(), coarse.end());
    EXPECT_LE (levels.size(), 4u);

    // Bit saturator in a low panel scales to nothing: on the axis.
    EXPECT_EQ (countOnAxis (vost::V2Distortion::curve (Mode::bitSaturator, 0.0f, 0.5f, w, 20), 20).off, 0);
}

TEST_F (EffectPanels, EveryModeDrawsAFiniteCurveInsideBoundsAtEveryOverdrive)
{
    constexpr int w = 480;
    constexpr int h = 205;
    for (int m = 0; m < vost::DistortionProcessor::numberOfModes; ++m)
        for (const float od : { 0.0f, 0.5f, 1.0f })
            for (const float sat : { 0.0f, 1.0f })
            {
                const auto ys = vost::V2Distortion::curve (m, od, sat, w, h);
                ASSERT_EQ (ys.size(), static_cast<size_t> (w));
                for (const float y : ys)
                {
                    ASSERT_TRUE (std::isfinite (y)) << m << " " << od;
                    ASSERT_LE (std::abs (y), 4.0f * h) << m << " " << od;
                }
            }
}

//==============================================================================
TEST_F (EffectPanels, TheReverbSelectorWritesZeroOrOneAndTheKnobsFollow)
{
    setNormalised ("MFX reverb type", 0.0f);
    auto reverb = make<vost::V2PlateReverb>();
    const auto plateShown = [&] { return reverb->plateKnobs[0]->isVisible(); };
    const auto mistShown = [&] { return reverb->mistKnobs[0]->isVisible(); };
    EXPECT_TRUE (plateShown());
    EXPECT_FALSE (mistShown());

    reverb->typeSelector->menuItemChosen (2);
    EXPECT_EQ (normalised ("MFX reverb type"), 1.0f);
    EXPECT_TRUE (mistShown());
    EXPECT_FALSE (plateShown());
    EXPECT_TRUE (reverb->mixKnob->isVisible());
    reverb->typeSelector->menuItemChosen (1);
    EXPECT_EQ (normalised ("MFX reverb type"), 0.0f);
    EXPECT_TRUE (plateShown());

    // Host values: the reverb that sounds (the mist from 0.5 on).
    for (const auto& [value, mist] : { std::pair { 0.3f, false }, std::pair { 0.5f, true }, std::pair { 0.7f, true },
                                       std::pair { 0.49f, false }, std::pair { 1.0f, true } })
    {
        setNormalised ("MFX reverb type", value);
        EXPECT_EQ (mistShown(), mist) << value;
        EXPECT_EQ (plateShown(), ! mist) << value;
        EXPECT_EQ (reverb->typeSelector->getSelectedIndex(), mist ? 1 : 0) << value;
    }
}

TEST_F (EffectPanels, TheReverbBoxGrowsWithDepthAndWidth)
{
    constexpr int w = 524, h = 205, mx = 5, my = 9;
    constexpr float k = 0.70710677f;
    // Half-sizes from the corners: P4 - P0 spans 2u sideways, P0 - P1 2v.
    const auto halfSizes = [&] (float depth, float width) {
        const auto p = vost::V2PlateReverb::boxCorners (depth, width, w, h, mx, my);
        return std::pair { (p[4].x - p[0].x) / (2.0f * k), (p[0].x - p[1].x) / (2.0f * k) };
    };
    const auto [u0, v0] = halfSizes (0.0f, 0.0f);
    EXPECT_NEAR (u0, my, 1.0e-3f);
    EXPECT_NEAR (v0, my, 1.0e-3f);
    const auto [u1, v1] = halfSizes (1.0f, 1.0f);
    EXPECT_NEAR (u1, my + 0.2f * h, 1.0e-3f);
    EXPECT_NEAR (v1, my + 0.2f * h, 1.0e-3f);
    const auto [u2, v2] = halfSizes (1.0f, 0.0f);
    EXPECT_NEAR (u2, my + 0.2f * h, 1.0e-3f);
    EXPECT_NEAR (v2, my, 1.0e-3f);
}

} // namespace effectPanelTests
