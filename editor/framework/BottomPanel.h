#pragma once

// The frame of the modulation-matrix editor: the plug-in layout's middle
// band (and the standalone layout's "MOD" tab). It fills itself with
// "componentBackground", draws its bottom and right edges over the matrix
// and gives the matrix its whole area and its reference height.
//
// Threads: message thread only.

#include "editor/framework/ComponentHelper.h"

#include <memory>

namespace vost
{

class V2ModMatrix;

class V2BottomPanel : public V2ComponentHelper
{
public:
    V2BottomPanel (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2BottomPanel() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<V2ModMatrix> matrix;
};

} // namespace vost
