#pragma once

// The containers that arrange the four effect panels:
//   V2EffectsPanel1 (standalone tab "FX 1"): distortion and chorus side by
//   side; V2EffectsPanel2 ("FX 2"): delay and reverb side by side.
//   V2EffectsRack (plug-in tab "EFFECTS"): all four, each half the rack's
//   width, on a strip (EffectsComponent) that scrolls sideways in a
//   viewport, never vertically; the strip is 2 x marginX wider than the
//   four panels.
//
// Threads: message thread only.

#include "editor/framework/ComponentHelper.h"

#include <memory>

namespace vost
{

class V2Chorus;
class V2Delay;
class V2Distortion;
class V2PlateReverb;

class V2EffectsPanel1 : public V2ComponentHelper
{
public:
    V2EffectsPanel1 (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2EffectsPanel1() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<V2Distortion> distortion;
    std::unique_ptr<V2Chorus> chorus;
};

class V2EffectsPanel2 : public V2ComponentHelper
{
public:
    V2EffectsPanel2 (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2EffectsPanel2() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<V2Delay> delay;
    std::unique_ptr<V2PlateReverb> reverb;
};

// The rack's strip: fills itself with "matrixBackground".
class EffectsComponent : public juce::Component
{
public:
    ~EffectsComponent() override;
    void paint (juce::Graphics&) override;
};

class V2EffectsRack : public V2ComponentHelper
{
public:
    V2EffectsRack (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2EffectsRack() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<V2Distortion> distortion;
    std::unique_ptr<V2Chorus> chorus;
    std::unique_ptr<V2Delay> delay;
    std::unique_ptr<V2PlateReverb> reverb;
    juce::Viewport* viewport = nullptr;       // owned by ownedComponents
    EffectsComponent* strip = nullptr;        // owned by ownedComponents
};

} // namespace vost
