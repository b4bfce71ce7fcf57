// The lower tab area while the arpeggiator plays: the "EFFECTS" tab of the
// plug-in editor, and "FX 1" and "FX 2" of the standalone layout, at the
// reference size and at double size, written to build/snapshots/ with
// pixel probes at the panels' colours; and every distortion mode's curve at
// three overdrives in one picture.

#include "EditorTestSupport.h"
#include "StandaloneProgram.h"

#include "editor/panels/Arpeggiator.h"
#include "editor/panels/Chorus.h"
#include "editor/panels/Delay.h"
#include "editor/panels/Distortion.h"
#include "editor/panels/EffectsContainers.h"
#include "editor/panels/Reverb.h"
#include "editor/shell/Roots.h"
#include "effects/DistortionProcessor.h"

namespace arpEffectsSnapshots
{

using vost::test::pixelsNear;

class LowerTabs : public vost::test::StandaloneEditorFixture
{
protected:
    // Turns the arpeggiator on and plays a held chord through the processor
    // for a while; the editor's ticks then hand the markers to the panels.
    void playArpeggio (int blocks = 80)
    {
        setPlain ("ARP enabled", 1.0f);
        playBlocks ({ juce::MidiMessage::noteOn (1, 48, 0.9f), juce::MidiMessage::noteOn (1, 52, 0.9f),
                      juce::MidiMessage::noteOn (1, 55, 0.9f) },
                    blocks);
        vost::test::pumpFor (100);
    }

    juce::Rectangle<int> inPicture (juce::Component& root, juce::Component& c) const
    {
        return root.getLocalArea (&c, c.getLocalBounds());
    }

    // Effect settings that make every drawing show something.
    void setUpEffects()
    {
        setPlain ("MFX_DS mode", 1.0f);   // "Digital"
        parameter ("MFX_DS overdrive")->setValueNotifyingHost (0.6f);
        parameter ("MFX_DS gain")->setValueNotifyingHost (0.5f);
        parameter ("MFX_CHR depth")->setValueNotifyingHost (0.6f);
        parameter ("MFX_CHR crossmix")->setValueNotifyingHost (0.4f);
        parameter ("MFX_CHR level")->setValueNotifyingHost (0.7f);
        parameter ("MFX_DLY feedback")->setValueNotifyingHost (0.4f);
        parameter ("MFX_RVB decay")->setValueNotifyingHost (0.6f);
        parameter ("MFX_RVB width")->setValueNotifyingHost (0.5f);
    }
};

TEST_F (LowerTabs, EffectsTabWhileTheArpeggiatorPlays)
{
    setUpEffects();
    openEditorAndWaitForInstaller();
    auto* root = dynamic_cast<vost::V2PluginComponent*> (editor->getMainComponent());
    ASSERT_NE (root, nullptr);
    auto& sub = *root->subPanel;
    sub.tabButtons[1]->triggerClick();
    vost::test::dispatchPending();
    auto* rack = dynamic_cast<vost::V2EffectsRack*> (sub.effectsRack.get());
    ASSERT_NE (rack, nullptr);
    ASSERT_TRUE (rack->isVisible());
    playArpeggio();

    const auto small = vost::test::writeSnapshot (*editor, "effects-1150x740");
    // The distortion's curve and the chorus's waves in their accent colours;
    // the two other panels lie beyond the viewport's right edge.
    const auto distortionArea = inPicture (*editor, *rack->distortion);
    const auto chorusArea = inPicture (*editor, *rack->chorus);
    EXPECT_GT (pixelsNear (small, distortionArea, vost::getColour ("source2"), 8), 200) << distortionArea.toString();
    EXPECT_GT (pixelsNear (small, chorusArea, vost::getColour ("source1"), 8), 200) << chorusArea.toString();
    EXPECT_GE (rack->delay->getX(), rack->viewport->getViewWidth());

    editor->setSize (2300, 1480);
    const auto large = vost::test::writeSnapshot (*editor, "effects-2300x1480");
    EXPECT_GT (pixelsNear (large, distortionArea * 2, vost::getColour ("source2"), 8), 800);

    // Scrolled to the end: delay and reverb.
    editor->setSize (1150, 740);
    rack->viewport->setViewPosition (rack->strip->getWidth(), 0);
    const auto scrolled = vost::test::writeSnapshot (*editor, "effects-scrolled-1150x740");
    EXPECT_GT (pixelsNear (scrolled, inPicture (*editor, *rack->delay), vost::getColour ("source3"), 8), 200);
    EXPECT_GT (pixelsNear (scrolled, inPicture (*editor, *rack->reverb), vost::getColour ("source4"), 8), 200);
}

TEST_F (LowerTabs, StandaloneEffectsPagesWhileTheArpeggiatorPlays)
{
    setUpEffects();
    openStandaloneEditor();
    ASSERT_TRUE (editor->isStandalone());
    vost::V2SubPanel sub (editor.get(), processor.get());
    ASSERT_EQ (sub.tabNames, (juce::StringArray { "ARP", "FX 1", "FX 2" }));
    sub.referenceHeight = 236;
    sub.setBounds (0, 0, 1150, 236);
    playArpeggio();

    sub.tabButtons[1]->triggerClick();
    vost::test::dispatchPending();
    auto* fx1 = dynamic_cast<vost::V2EffectsPanel1*> (sub.effectsPanel1.get());
    ASSERT_NE (fx1, nullptr);
    ASSERT_TRUE (fx1->isVisible());
    const auto page1 = vost::test::writeSnapshot (sub, "fx1-1150x236");
    vost::test::writeSnapshot (sub, "fx1-2300x472", 2.0f);
    EXPECT_GT (pixelsNear (page1, inPicture (sub, *fx1->distortion), vost::getColour ("source2"), 8), 200);
    EXPECT_GT (pixelsNear (page1, inPicture (sub, *fx1->chorus), vost::getColour ("source1"), 8), 200);

    sub.tabButtons[2]->triggerClick();
    vost::test::dispatchPending();
    auto* fx2 = dynamic_cast<vost::V2EffectsPanel2*> (sub.effectsPanel2.get());
    ASSERT_NE (fx2, nullptr);
    ASSERT_TRUE (fx2->isVisible());
    EXPECT_FALSE (fx1->isVisible());
    const auto page2 = vost::test::writeSnapshot (sub, "fx2-1150x236");
    vost::test::writeSnapshot (sub, "fx2-2300x472", 2.0f);
    EXPECT_GT (pixelsNear (page2, inPicture (sub, *fx2->delay), vost::getColour ("source3"), 8), 200);
    EXPECT_GT (pixelsNear (page2, inPicture (sub, *fx2->reverb), vost::getColour ("source4"), 8), 200);

    // The mist's knobs in the standalone layout, at the small and the big
    // view's heights: inside the panel and clear of each other.
    parameter ("MFX reverb type")->setValueNotifyingHost (1.0f);
    for (const int height : { 236, 315 })
    {
        sub.referenceHeight = height;
        sub.setBounds (0, 0, 1150, height);
        vost::test::writeSnapshot (sub, "fx2-mist-1150x" + juce::String (height));
        auto& reverb = *fx2->reverb;
        std::vector<juce::Rectangle<int>> shown { reverb.mixKnob->getBounds() };
        for (auto* knob : reverb.mistKnobs)
        {
            ASSERT_TRUE (knob->isVisible());
            EXPECT_TRUE (reverb.getLocalBounds().contains (knob->getBounds())) << height << knob->getBounds().toString();
            for (const auto& other : shown)
                EXPECT_FALSE (other.intersects (knob->getBounds())) << height << knob->getBounds().toString();
            shown.push_back (knob->getBounds());
        }
    }
}

// Only the standalone application, which no host gives a tempo, shows
// "Tempo" under the swing knob; it sets "bpm".
TEST_F (LowerTabs, StandaloneArpPageHasTheTempo)
{
    openStandaloneEditor();
    vost::V2SubPanel sub (editor.get(), processor.get());
    sub.referenceHeight = 236;
    sub.setBounds (0, 0, 1150, 236);
    playArpeggio();
    auto* arp = dynamic_cast<vost::V2Arp*> (sub.arpPanel.get());
    ASSERT_NE (arp, nullptr);
    ASSERT_NE (arp->tempoRange, nullptr);
    ASSERT_TRUE (arp->tempoRange->isVisible());
    EXPECT_EQ (arp->tempoCaption->getText(), "Tempo");
    EXPECT_GE (arp->tempoCaption->getY(), arp->swingKnob->getBottom());
    EXPECT_TRUE (arp->getLocalBounds().contains (arp->tempoRange->getBounds())) << arp->tempoRange->getBounds().toString();
    EXPECT_FALSE (arp->tempoRange->getBounds().intersects (arp->strip->getBounds()));
    arp->tempoRange->applyValue (140);
    EXPECT_FLOAT_EQ (plain ("bpm"), 140.0f);
    vost::test::writeSnapshot (sub, "arp-standalone-1150x236");
    vost::test::writeSnapshot (sub, "arp-standalone-2300x472", 2.0f);
}

TEST_F (LowerTabs, ArpTabWhileTheArpeggiatorPlays)
{
    setPlain ("ARP length", 12.0f);
    for (int n = 0; n < 16; ++n)
    {
        parameter ("ARP Velocity " + juce::String (n))->setValueNotifyingHost (0.3f + 0.6f * static_cast<float> ((n * 5) % 8) / 7.0f);
        setPlain (("ARP Pitch " + juce::String (n)).toRawUTF8(), static_cast<float> ((n % 5) * 6 - 12));
    }
    setPlain ("ARP State 5", 0.0f);
    setPlain ("ARP State 9", 0.0f);
    openEditorAndWaitForInstaller();
    auto* root = dynamic_cast<vost::V2PluginComponent*> (editor->getMainComponent());
    ASSERT_NE (root, nullptr);
    auto* arp = dynamic_cast<vost::V2Arp*> (root->subPanel->arpPanel.get());
    ASSERT_NE (arp, nullptr);
    ASSERT_TRUE (arp->isVisible());
    // The plug-in takes its tempo from the host.
    EXPECT_EQ (arp->tempoRange, nullptr);
    playArpeggio();
    ASSERT_TRUE (vost::test::pumpUntil ([arp] { return arp->getHighlightedStep() >= 0; }));

    const auto small = vost::test::writeSnapshot (*editor, "arp-1150x740");
    const auto& playing = *arp->stepBars[static_cast<size_t> (arp->getHighlightedStep())];
    const auto playingArea = inPicture (*editor, const_cast<juce::Slider&> (playing));
    EXPECT_GT (pixelsNear (small, playingArea, vost::getColour ("highlight"), 30), 20) << playingArea.toString();
    // Steps 12 to 15 are hidden; the wedge starts behind step 11.
    EXPECT_FALSE (arp->stepBars[12]->isVisible());
    EXPECT_EQ (arp->strip->endX, arp->stepBars[11]->getRight());

    editor->setSize (2300, 1480);
    const auto large = vost::test::writeSnapshot (*editor, "arp-2300x1480");
    EXPECT_GT (pixelsNear (large, playingArea * 2, vost::getColour ("highlight"), 30), 80);

    // The tune lane, and a bar pressed with its call-out.
    editor->setSize (1150, 740);
    arp->laneSelector->menuItemChosen (2);
    vost::test::dispatchPending();
    auto& overlay = *arp->interceptor;
    const auto& bar = *arp->stepBars[3];
    const juce::Point<float> inside (static_cast<float> (bar.getX() + 4), static_cast<float> (bar.getHeight() / 3));
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), inside, juce::ModifierKeys::leftButtonModifier,
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &overlay, &overlay, now, inside, now, 1, false);
    overlay.mouseMove (press);
    overlay.mouseDown (press);
    ASSERT_TRUE (arp->valueCallouts[3]->isVisible());
    vost::test::writeSnapshot (*editor, "arp-tune-callout-1150x740");
    overlay.mouseUp (press);
    EXPECT_FALSE (arp->valueCallouts[3]->isVisible());
}

// Every mode at overdrive 0, 0.5 and 1, one panel each, in one picture: a
// row per mode, a column per overdrive.
TEST_F (LowerTabs, EveryDistortionModeAtThreeOverdrives)
{
    openEditor();
    vost::V2Distortion panel (editor.get(), processor.get());
    panel.referenceHeight = 236;
    panel.setBounds (0, 0, 524, 205);
    constexpr int columns = 3;
    const int rows = vost::DistortionProcessor::numberOfModes;
    juce::Image sheet (juce::Image::RGB, columns * 262, rows * 103, true);
    juce::Graphics g (sheet);
    const float overdrives[] { 0.0f, 0.5f, 1.0f };
    parameter ("MFX_DS saturation")->setValueNotifyingHost (0.5f);
    parameter ("MFX_DS gain")->setValueNotifyingHost (0.5f);
    for (int m = 0; m < rows; ++m)
        for (int c = 0; c < columns; ++c)
        {
            setPlain ("MFX_DS mode", static_cast<float> (m));
            parameter ("MFX_DS overdrive")->setValueNotifyingHost (overdrives[c]);
            const auto picture = panel.createComponentSnapshot (panel.getLocalBounds(), true, 0.5f);
            g.drawImageAt (picture, c * 262, m * 103);
            // The curve shows in the accent colour in every cell.
            EXPECT_GT (pixelsNear (picture, picture.getBounds(), vost::getColour ("source2"), 8), 40) << m << " " << c;
        }
    const auto file = juce::File (VESSIK_SNAPSHOT_DIR).getChildFile ("distortion-modes.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (sheet, out);
}

} // namespace arpEffectsSnapshots
