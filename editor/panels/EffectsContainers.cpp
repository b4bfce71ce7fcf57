/*
 * Arranges the effect panels in cells of half the container's width. Two containers hold a fixed
 * pair each, while the rack puts all four in a row on a strip that its viewport scrolls. Every
 * layout pass refreshes the container's metrics first, then gives each panel the reference height,
 * and only then sets its bounds, because a size change runs the panel's own resized at once.
 */
#include "editor/panels/EffectsContainers.h"

#include "editor/framework/Colours.h"
#include "editor/panels/Chorus.h"
#include "editor/panels/Delay.h"
#include "editor/panels/Distortion.h"
#include "editor/panels/Reverb.h"

namespace vost
{

namespace effectsContainers
{
// Two panels side by side, each half the container's width.
void layOutPair (V2ComponentHelper& container, V2ComponentHelper& left, V2ComponentHelper& right)
{
    container.updateLayoutMetrics();
    // Integer division: a width of 801 gives two panels of 400, and the last pixel column shows
    // the container's background.
    const int half = container.layoutWidth / 2;
    // Has to come before setBounds, or the panels would lay themselves out with the previous
    // reference height.
    left.referenceHeight = container.referenceHeight;
    right.referenceHeight = container.referenceHeight;
    left.setBounds (0, 0, half, container.layoutHeight);
    right.setBounds (left.getRight(), 0, half, container.layoutHeight);
}
} // namespace effectsContainers

//==============================================================================
V2EffectsPanel1::V2EffectsPanel1 (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("FX 1");
    distortion = std::make_unique<V2Distortion> (editor, processor);
    chorus = std::make_unique<V2Chorus> (editor, processor);
    addAndMakeVisible (*distortion);
    addAndMakeVisible (*chorus);
}

// Defaulted here and not in the header, because unique_ptr needs the complete panel types to
// delete them and the header only declares their names.
V2EffectsPanel1::~V2EffectsPanel1() = default;

void V2EffectsPanel1::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
}

void V2EffectsPanel1::resized()
{
    effectsContainers::layOutPair (*this, *distortion, *chorus);
}

//==============================================================================
V2EffectsPanel2::V2EffectsPanel2 (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("FX 2");
    delay = std::make_unique<V2Delay> (editor, processor);
    reverb = std::make_unique<V2PlateReverb> (editor, processor);
    addAndMakeVisible (*delay);
    addAndMakeVisible (*reverb);
}

// Needs the complete delay and reverb types, like the destructor of the first pair.
V2EffectsPanel2::~V2EffectsPanel2() = default;

void V2EffectsPanel2::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
}

void V2EffectsPanel2::resized()
{
    effectsContainers::layOutPair (*this, *delay, *reverb);
}

//==============================================================================
EffectsComponent::~EffectsComponent() = default;

void EffectsComponent::paint (juce::Graphics& g)
{
    // Shows where no panel covers the strip, such as the extra 2 x marginX at its right end.
    g.fillAll (getColour ("matrixBackground"));
}

V2EffectsRack::V2EffectsRack (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("Effects");
    viewport = new juce::Viewport (juce::String());
    ownedComponents.add (viewport);
    addAndMakeVisible (viewport);
    // The arguments are, in order: no vertical bar, a horizontal bar, no vertical scrolling
    // without a bar, and horizontal scrolling even without one.
    viewport->setScrollBarsShown (false, true, false, true);
    viewport->setScrollBarThickness (10);
    // Drags belong to the panels, which use them to edit parameters, so the viewport must not take
    // them for scrolling.
    viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);

    strip = new EffectsComponent();
    ownedComponents.add (strip);
    // The false leaves ownership with ownedComponents; with true the viewport would delete the
    // strip as well, and it would be freed twice.
    viewport->setViewedComponent (strip, false);

    distortion = std::make_unique<V2Distortion> (editor, processor);
    chorus = std::make_unique<V2Chorus> (editor, processor);
    delay = std::make_unique<V2Delay> (editor, processor);
    reverb = std::make_unique<V2PlateReverb> (editor, processor);
    // The casts give the list one element type, as the four pointers have different classes. The
    // strip only shows the panels; the unique_ptrs own them.
    for (juce::Component* panel : { static_cast<juce::Component*> (distortion.get()), static_cast<juce::Component*> (chorus.get()),
                                    static_cast<juce::Component*> (delay.get()), static_cast<juce::Component*> (reverb.get()) })
        strip->addAndMakeVisible (panel);
}

// The four panels (members) go first, then the panel base deletes the strip
// and the viewport, in that order.
V2EffectsRack::~V2EffectsRack() = default;

void V2EffectsRack::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
}

void V2EffectsRack::resized()
{
    updateLayoutMetrics();
    const int w = layoutWidth;
    viewport->setBounds (0, 0, w, layoutHeight - viewport->getLookAndFeel().getDefaultScrollbarWidth());
    const int height = viewport->getHeight();
    // Halves before multiplying, to match the rounded panel widths: with w 801 and marginX 10 the
    // strip is 20 + 4 x 400 = 1620 wide.
    strip->setBounds (0, 0, 2 * marginX + 4 * (w / 2), height);

    int x = 0;
    for (V2ComponentHelper* panel : { static_cast<V2ComponentHelper*> (distortion.get()), static_cast<V2ComponentHelper*> (chorus.get()),
                                      static_cast<V2ComponentHelper*> (delay.get()), static_cast<V2ComponentHelper*> (reverb.get()) })
    {
        panel->referenceHeight = referenceHeight;
        panel->setBounds (x, 0, w / 2, height);
        // Starting at the previous panel's right edge leaves no gap between the panels.
        x = panel->getRight();
    }
}

} // namespace vost
