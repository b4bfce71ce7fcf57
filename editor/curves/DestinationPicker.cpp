/*
 * Shows the modulation routes of one source as a row of entries, with a menu for adding a
 * destination and a button for closing. The overlay stores no routes: showForSource sets the
 * source, and addDestinationEntry rebuilds the row from the list it is given. Adding, removing and
 * closing are reported to the overlay's listeners together with the current source. An entry's
 * remove click reaches the overlay first, which deletes the entry and then passes the removal on.
 * Intensity and enable work directly on the parameters of the entry's slot.
 */
#include "editor/curves/DestinationPicker.h"

#include "editor/curves/CcRows.h"
#include "editor/curves/MatrixUndo.h"
#include "editor/framework/Colours.h"
#include "editor/framework/IconMarkers.h"
#include "editor/framework/ParameterButton.h"
#include "editor/framework/ParameterKnob.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/params/Vocabulary.h"

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace vost
{

namespace destinationPicker
{
constexpr int intensityKnobStyle = 36;

// Builds a slot's parameter id: slot 3 and "intensity" give "MM3 intensity".
juce::String slotId (int slot, const char* name)
{
    return "MM" + juce::String (slot) + " " + name;
}

// The menu's items: every destination but "None".
std::vector<std::string> menuItems()
{
    // Leaving out the first name shifts the menu by one against Destinations: item 0 is
    // destination 1. The overlay's onChange adds the one back.
    return { modDestinationNames.begin() + 1, modDestinationNames.end() };
}
} // namespace destinationPicker

//==============================================================================
V2ModDestination::V2ModDestination (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse,
                                    int slot, Destinations routeDestination, bool editable, const juce::Colour& colour)
    : V2ComponentHelper (editorToUse, processorToUse),
      slotIndex (slot),
      destination (routeDestination),
      entryColour (colour)
{
    // Only the index for the name lookup is limited to the table; destination keeps the value it
    // was given, and that value is reported on removal.
    const auto index = static_cast<std::size_t> (juce::jlimit (0, numDestinations - 1, static_cast<int> (destination)));
    label = createLabel (modDestinationNames[index]);
    label->setColour (juce::Label::textColourId, getColour ("text"));
    label->setMinimumHorizontalScale (0.7f);

    intensityKnob = std::make_unique<V2ParameterKnob> (editor, processor, destinationPicker::slotId (slot, "intensity"), 0,
                                                       destinationPicker::intensityKnobStyle, "Intensity",
                                                       getColour ("buttonOn"));
    addAndMakeVisible (*intensityKnob);

    // A route that is not editable gets neither button, so both pointers stay null and the code
    // that uses them later has to check.
    if (editable)
    {
        enableButton.reset (static_cast<V2ParameterButton*> (createParameterButton (
            icons::powerMarker, destinationPicker::slotId (slot, "enable"), -1, getColour ("buttonOn"), getColour ("buttonOff"))));
        // The initial state is set without a notification, so building an entry does not count as
        // a click.
        enableButton->setToggleState (getParameterValue ("MM" + juce::String (slot), "enable") != 0.0f,
                                      juce::dontSendNotification);
        addAndMakeVisible (*enableButton);

        removeButton = std::make_unique<juce::TextButton> (icons::cancelRedMarker);
        removeButton->setLookAndFeel (&buttonLook);
        removeButton->onClick = [this] {
            // The listener deletes this entry.
            const auto removed = destination;
            // The destination is copied beforehand because this entry may be gone after the first
            // listener returns. The checker notices the deletion and ends the round before another
            // listener is called with a dead pointer.
            juce::Component::BailOutChecker checker (this);
            listeners.callChecked (checker, [this, removed] (Listener& l) { l.removeDestinationClicked (this, removed); });
        };
        addAndMakeVisible (*removeButton);
    }
}

V2ModDestination::~V2ModDestination()
{
    // JUCE expects a LookAndFeel to have no users left when it is destroyed, so the button lets go
    // of it first.
    if (removeButton != nullptr)
        removeButton->setLookAndFeel (nullptr);
    if (enableButton != nullptr)
        enableButton->removeListener (this);
}

void V2ModDestination::addListener (Listener* listener)
{
    if (listener != nullptr && ! listeners.contains (listener))
        listeners.add (listener);
}

void V2ModDestination::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

// A click on the enable button opens a new undo transaction before the base class handles it, so
// what the click records is kept apart from earlier edits. The flush comes before
// beginNewTransaction, so anything it records stays out of the new transaction.
void V2ModDestination::buttonClicked (juce::Button* button)
{
    if (button == enableButton.get() && processor != nullptr)
    {
        matrixUndo::flushParameterChanges (*processor);
        processor->undoManager.beginNewTransaction();
    }
    V2ComponentHelper::buttonClicked (button);
}

void V2ModDestination::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto background = getColour ("componentBackground");
    const auto separator = getColour ("separator");
    g.fillAll (background);
    g.setColour (entryColour);
    // The line is centred on the edge, so half of its 2 pixels falls outside the component and is
    // clipped; the same holds for the bottom line.
    g.drawLine (0.0f, 0.0f, w, 0.0f, 2.0f);
    g.drawLine (0.0f, h, w, h, 2.0f);
    // The right-hand separator is drawn in two halves that fade out towards the ends. At a height
    // of 60 the colour rises from y = 4 to 30 and falls again from 30 to 56.
    g.setGradientFill (juce::ColourGradient::vertical (background, 4.0f, separator, h / 2.0f));
    g.drawLine (w - 2.0f, 4.0f, w - 2.0f, h / 2.0f, 2.0f);
    g.setGradientFill (juce::ColourGradient::vertical (separator, h / 2.0f, background, h - 4.0f));
    g.drawLine (w - 2.0f, h / 2.0f, w - 2.0f, h - 4.0f, 2.0f);
}

void V2ModDestination::resized()
{
    updateLayoutMetrics();
    const int k = knobSize;
    const int u = rowHeight;
    const int w = getWidth();
    const int h = getHeight();
    intensityKnob->setBounds (4, 2, k, k);
    const int right = intensityKnob->getRight();
    // The knob takes 4 + k pixels, so this width ends the label exactly at the right edge: w = 120
    // and k = 40 give x = 44 and a width of 76.
    label->setBounds (right, 4, w - k - 4, 2 * u);
    // The buttons share the bottom row from the knob's right edge; x moves on only past a button
    // that exists.
    int x = right;
    if (enableButton != nullptr)
    {
        enableButton->setBounds (x, h - u - 4, u, u);
        x = enableButton->getRight() + 4;
    }
    if (removeButton != nullptr)
        removeButton->setBounds (x, h - u - 4, u, u);
}

//==============================================================================
V2ModDestinationOverlay::V2ModDestinationOverlay (CalveronAudioProcessorEditor* editorToUse,
                                                  CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("Destination picker");
    label = createTextLabel ("DEST");
    ownedComponents.add (label);

    destinationSelector = std::make_unique<V2RangeControl> (editor, destinationPicker::menuItems(), "Add Dest",
                                                            getColour ("buttonOn"));
    // The source is copied into a local and captured by value, so every listener in the round gets
    // the same one even if a listener switches the overlay to another source.
    destinationSelector->onChange = [this] (float item) {
        const auto chosen = static_cast<Destinations> (static_cast<int> (item) + 1);
        const auto source = currentSource;
        listeners.call ([source, chosen] (Listener& l) { l.destinationAdded (source, chosen); });
    };
    addAndMakeVisible (*destinationSelector);

    closeButton.setButtonText (icons::backRedMarker);
    closeButton.setLookAndFeel (&buttonLook);
    closeButton.onClick = [this] {
        const auto source = currentSource;
        listeners.call ([source] (Listener& l) { l.destinationOverlayClosed (source); });
    };
    addAndMakeVisible (closeButton);
}

V2ModDestinationOverlay::~V2ModDestinationOverlay()
{
    // The entries are unhooked and deleted here, while the overlay they report to is still whole.
    for (auto* entry : entries)
        entry->removeListener (this);
    entries.clear();
    closeButton.setLookAndFeel (nullptr);
}

void V2ModDestinationOverlay::addListener (Listener* listener)
{
    if (listener != nullptr && ! listeners.contains (listener))
        listeners.add (listener);
}

void V2ModDestinationOverlay::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

// Sets the source that later callbacks report and the label that names it. The entries are left
// alone, so addDestinationEntry has to supply the matching routes. The limit applies only to the
// label's row; currentSource keeps the value passed in.
void V2ModDestinationOverlay::showForSource (Sources source)
{
    currentSource = source;
    const int row = juce::jlimit (0, static_cast<int> (modSourceShortNames.size()) - 1, static_cast<int> (source));
    label->setText (ccRows::rowName (*processor, row), juce::dontSendNotification);
}

// Replaces the whole row despite its name: the old entries are deleted and one is built per route.
// A route's position in the list becomes its slot number, so the list must be in slot order. An
// empty list leaves just the menu and the close button.
void V2ModDestinationOverlay::addDestinationEntry (const std::vector<ModulationMatrix::Destination>& routes)
{
    for (auto* entry : entries)
        entry->removeListener (this);
    entries.clear();
    for (std::size_t j = 0; j < routes.size(); ++j)
    {
        const auto& route = routes[j];
        auto* entry = entries.add (new V2ModDestination (editor, processor, static_cast<int> (j),
                                                         static_cast<Destinations> (route.destination), route.editable,
                                                         entryColour));
        addAndMakeVisible (entry);
        entry->addListener (this);
    }
    // The menu disappears once the list holds maximumRoutes routes, so no further one can be
    // chosen.
    destinationSelector->setVisible (routes.size() < static_cast<std::size_t> (maximumRoutes));
    // New children do not change the overlay's own size, so JUCE would not call resized by itself.
    resized();
}

// The entry must not be touched after removeObject deletes it, which is why the destination
// arrives by value. The listeners hear of the removal when the entry is already gone, and the
// layout runs last so that it covers the entries present by then.
void V2ModDestinationOverlay::removeDestinationClicked (V2ModDestination* entry, Destinations destination)
{
    entry->removeListener (this);
    removeChildComponent (entry);
    // Safe while the entry's button calls out: JUCE's buttons and the
    // entry's checked call stop touching a deleted component.
    entries.removeObject (entry, true);
    const auto source = currentSource;
    listeners.call ([source, destination] (Listener& l) { l.destinationRemoved (source, destination); });
    resized();
}

void V2ModDestinationOverlay::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
    g.setColour (entryColour);
    const int lineX = label->getRight() + 4;
    g.drawVerticalLine (lineX, 0.0f, static_cast<float> (getHeight()));
    g.drawRect (0, 0, getWidth() - 8, getHeight(), 1);
}

void V2ModDestinationOverlay::resized()
{
    updateLayoutMetrics();
    const int w = getWidth();
    const int h = getHeight();
    const int u = rowHeight;
    // The close button takes about a third of the height as its width: h = 90 gives 28 by 88
    // pixels.
    closeButton.setBounds (1, 1, h / 3 - 2, h - 2);
    label->setBounds (closeButton.getRight(), 4, static_cast<int> (u * 5.0), u);
    destinationSelector->setBounds (closeButton.getRight() + 2, label->getBottom() + 4, static_cast<int> (u * 5.0), u);
    int x = label->getRight();
    const int e = entryWidth (w, x);
    for (auto* entry : entries)
    {
        // Set before setBounds, which can run the entry's resized at once, so that layout already
        // has the new reference height.
        entry->referenceHeight = referenceHeight;
        entry->setBounds (x, 0, e, h);
        x += e;
    }
}

} // namespace vost

#pragma GCC diagnostic pop
