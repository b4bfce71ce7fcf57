#pragma once

// A small square push button that draws a chevron. rotation is a fraction of
// a full turn: 0 points left, 0.25 up, 0.5 right, 0.75 down. Clicks reach the
// owner through onClick.
//
// Threads: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vost
{

class V2CustomArrowButton : public juce::Button
{
public:
    V2CustomArrowButton (const juce::String& name, juce::Colour arrowColour, const juce::Colour& downColour,
                         float rotation);
    ~V2CustomArrowButton() override = default;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The chevron as last placed by paintButton.
    const juce::Path& getArrowPath() const noexcept { return arrowPath; }

private:
    juce::Colour arrowColour;
    juce::Colour downColour;
    float rotation;
    juce::Path arrowPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2CustomArrowButton)
};

} // namespace vost
