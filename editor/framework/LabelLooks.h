#pragma once

// Label looks. V2LabelBasic gives labels a text colour and draws them like
// JUCE's default label, except that a long text wraps onto as many lines as
// the label is pixels high instead of being squeezed further. V2Label adds
// the embedded font at a height that follows the label's height.
//
// Threads: message thread only.

#include "editor/framework/LookAndFeel.h"

namespace vost::LookAndFeel
{

class V2LabelBasic : public V2LookAndFeel
{
public:
    explicit V2LabelBasic (const juce::Colour& textColour);

    void drawLabel (juce::Graphics&, juce::Label&) override;
};

class V2Label : public V2LabelBasic
{
public:
    V2Label (const juce::Colour& textColour, bool scaleWithHeight);

    // With scaleWithHeight: half the label's height when that is at least 16,
    // else the smaller of its height and 16. Without: 16.
    juce::Font getLabelFont (juce::Label&) override;

    const bool scaleWithHeight;
};

} // namespace vost::LookAndFeel
