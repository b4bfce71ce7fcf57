/*
 * Draws the strip of source buttons with the panels beneath it, and turns clicks on them into
 * undoable changes of the processor's matrix. Edits run one way: a button or the picker calls
 * V2ModMatrix, which performs an undo record on the processor. Display runs the other way:
 * presets, matrix broadcasts and route switches lead to refreshFromProcessor, which copies the
 * matrix and brings marks, dots, panels and picker in line with that copy. Highlights and picker
 * entries are read from matrixCopy, while adding or removing a route starts from a fresh read of
 * the processor's matrix.
 */
#include "editor/curves/ModMatrix.h"

#include "editor/framework/Colours.h"
#include "editor/curves/CcRows.h"
#include "editor/curves/Transform.h"
#include "editor/panels/Envelope.h"
#include "editor/panels/Lfo.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/params/Vocabulary.h"

// GCC 12 takes JUCE's ListenerList iterator, which the list points at while
// it calls out, for a dangling pointer; the list unhooks it before returning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"

namespace vost
{

namespace modMatrix
{
// The constructor builds a V2Transform for each row of this range and expects it to cover rows 8
// to 21; a gap would leave a null pointer in rowPanels, which showPair and resized dereference.
constexpr int firstTransformRow = sourceRandom;
constexpr int lastTransformRow = sourceCc17;

// The row indexes the table unchecked, so it has to be a valid source row.
juce::String shortName (int row)
{
    return modSourceShortNames[static_cast<std::size_t> (row)];
}
} // namespace modMatrix

// Indexed by row, so the order has to follow the source numbering: 0 to 3 are the LFOs, 4 to 7 the
// envelopes, 8 to 21 the transform rows, and 22 is the last button, which has no panel. The
// strings are keys for getColour, not colours.
const std::array<const char*, V2ModMatrix::numRows> V2ModMatrix::sourceColourKeys {
    "lfo", "lfo", "lfo", "lfo",
    "eg", "eg", "eg", "eg",
    "modTransform", "modTransform", "modTransform", "modTransform", "modTransform",
    "modTransform", "modTransform", "modTransform", "modTransform", "modTransform",
    "buttonOn", "buttonOn", "buttonOn", "buttonOn",
    "modTransform"
};

//==============================================================================
V2ModSource::V2ModSource (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse, int row,
                          const juce::String& name, const juce::String& key)
    : V2ComponentHelper (editorToUse, processorToUse), sourceIndex (row), colourKey (key)
{
    setName (name);
    label = createTextLabel (name);
    ownedComponents.add (label);
    // The label covers part of the upper half. Letting clicks through makes them reach the
    // button's own mouse handlers, with y measured from the button's top.
    label->setInterceptsMouseClicks (false, true);
    label->setMinimumHorizontalScale (0.6f);
    ccName = std::make_unique<ccRows::RowNameFollower> (processor, row, *label, handOver, *this);
}

V2ModSource::~V2ModSource()
{
    // The follower holds references to the label and to handOver, so it goes first, while both
    // still exist.
    ccName.reset();
}

void V2ModSource::parameterValueChanged (int parameterIndex, float newValue)
{
    // Parameter callbacks can come from a thread other than the message thread, so no component is
    // touched here; handleMessage gets the change later on the message thread.
    handOver.changed (parameterIndex, newValue);
}

void V2ModSource::handleMessage (const juce::Message& message)
{
    if (const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message))
        ccName->changed (change->parameterIndex, change->newValue);
}

void V2ModSource::addListener (Listener* listener)
{
    if (listener != nullptr && ! listeners.contains (listener))
        listeners.add (listener);
}

void V2ModSource::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void V2ModSource::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
    listeners.call ([this] (Listener& l) { l.sourceHighlighted (sourceIndex, true); });
}

void V2ModSource::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
    listeners.call ([this] (Listener& l) { l.sourceHighlighted (sourceIndex, false); });
}

void V2ModSource::mouseDown (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void V2ModSource::mouseUp (const juce::MouseEvent& event)
{
    // The release decides, not the press. In a button 60 pixels high, y = 29 opens the picker and
    // y = 30 just selects the row.
    if (event.y < getHeight() / 2)
        listeners.call ([this] (Listener& l) { l.sourceClicked (sourceIndex); });
    else
        listeners.call ([this] (Listener& l) { l.sourceSelected (sourceIndex); });
}

void V2ModSource::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll (getColour ("componentBackground"));
    g.setColour (getColour ("dialCap"));
    g.fillRect (0, 0, w, h / 2);
    g.setColour (getColour ("black"));
    g.drawHorizontalLine (h / 2, 0.0f, static_cast<float> (w));

    // The outline first, so that it leaves the selection bar visible.
    const auto colour = getColour (colourKey);
    g.setColour (hovered ? colour : getColour ("black"));
    g.drawRect (0, 0, w, h, 2);
    g.setColour (colour);
    if (selected)
        g.fillRect (0, 0, w, 3);
    if (hasDestinations)
    {
        // The dot sits in the lower half, centred across the width. With h = 60 its diameter is 15
        // and its top is at 30 + 7 = 37, so it ends at 52, clear of the dividing line and the
        // outline.
        const int d = h / 4;
        g.fillEllipse (static_cast<float> (w / 2 - d / 2), static_cast<float> (h / 2 + d / 2), static_cast<float> (d),
                       static_cast<float> (d));
    }
}

void V2ModSource::resized()
{
    updateLayoutMetrics();
    const int w = getWidth();
    const int h = getHeight();
    label->setBounds (marginX, h / 8 + marginY, w - 2 * marginX, h / 4);
}

//==============================================================================
V2ModMatrix::V2ModMatrix (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    setName ("Modulation matrix");
    // The preset manager can be null; the destructor makes the same test before it unregisters.
    if (processor->presetManager != nullptr)
        processor->presetManager->addListener (this);
    processor->modulationMatrixChanged.addChangeListener (this);

    for (int row = 0; row < numRows; ++row)
    {
        auto& button = sourceRows[static_cast<std::size_t> (row)];
        button = std::make_unique<V2ModSource> (editor, processor, row, modMatrix::shortName (row),
                                                sourceColourKeys[static_cast<std::size_t> (row)]);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // Added hidden: the picker lies over the buttons once shown, and sourceClicked is what shows
    // it.
    overlay = std::make_unique<V2ModDestinationOverlay> (editor, processor);
    overlay->addListener (this);
    addChildComponent (*overlay);

    for (int n = 0; n < 4; ++n)
    {
        const auto index = static_cast<std::size_t> (n);
        lfoPanels[index] = std::make_unique<V2Lfo> (editor, processor, n);
        addChildComponent (*lfoPanels[index]);
        egPanels[index] = std::make_unique<V2Eg> (editor, processor, n);
        addChildComponent (*egPanels[index]);
    }
    for (int row = modMatrix::firstTransformRow; row <= modMatrix::lastTransformRow; ++row)
    {
        auto& transform = transformRows[static_cast<std::size_t> (row)];
        // The last argument is true for the first transform row alone, which gives that row the
        // rate knobs.
        transform = std::make_unique<V2Transform> (editor, processor, row, modMatrix::shortName (row),
                                                   sourceColourKeys[static_cast<std::size_t> (row)],
                                                   row == modMatrix::firstTransformRow);
        addChildComponent (*transform);
    }
    for (int row = 0; row < numPanelRows; ++row)
    {
        // One flat table of borrowed pointers lets showPair and resized treat the three kinds of
        // panel alike. Row 5 maps to egPanels[1], row 10 to transformRows[10]; the unique_ptr
        // arrays keep ownership.
        const auto index = static_cast<std::size_t> (row);
        if (row < 4)
            rowPanels[index] = lfoPanels[index].get();
        else if (row < 8)
            rowPanels[index] = egPanels[index - 4].get();
        else
            rowPanels[index] = transformRows[index].get();
    }

    auto* tree = processor->getValueTreeState();
    for (int i = 0; i < RowSlots::count; ++i)
    {
        auto* enable = tree->getParameter ("MM" + juce::String (i) + " enable");
        jassert (enable != nullptr);
        enableParameters[static_cast<std::size_t> (i)] = enable;
        if (enable != nullptr)
        {
            // The hand-over learns of the parameter before the listener is attached, so no
            // callback can arrive for one it does not know yet.
            handOver.watch (*enable);
            enable->addListener (this);
        }
    }

    // Has to come last: the refresh dereferences all buttons, all panels and the overlay.
    refreshFromProcessor();
}

V2ModMatrix::~V2ModMatrix()
{
    // A refresh still queued would otherwise run on a matrix editor that is being taken apart.
    cancelPendingUpdate();
    for (auto* enable : enableParameters)
        if (enable != nullptr)
            enable->removeListener (this);
    processor->modulationMatrixChanged.removeChangeListener (this);
    if (processor->presetManager != nullptr)
        processor->presetManager->removeListener (this);
    for (auto& button : sourceRows)
        button->removeListener (this);
    overlay->removeListener (this);
}

void V2ModMatrix::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
}

void V2ModMatrix::resized()
{
    updateLayoutMetrics();
    const int w = getWidth();
    const int h = getHeight();
    const int k = knobSize;
    const int f = referenceHeight > 0 ? referenceHeight : h;
    // Integer division, so a few pixels can stay free at the right: with w = 900 each button is 40
    // wide and row 21 spans 843 to 883. The loop ends before row 22, whose button keeps its empty
    // bounds and stays invisible.
    const int c = w / numPanelRows;
    for (int row = 0; row < numPanelRows; ++row)
        sourceRows[static_cast<std::size_t> (row)]->setBounds (3 + row * c, 0, c, k);

    overlay->referenceHeight = f;
    overlay->setBounds (0, 0, w, k);

    for (int row = 0; row < numPanelRows; ++row)
    {
        auto* panel = rowPanels[static_cast<std::size_t> (row)];
        panel->referenceHeight = f;
        // Even rows take the left half and odd rows the right, so the two panels of a pair stand
        // side by side below the strip. Hidden panels get their bounds too.
        panel->setBounds ((row % 2) * (w / 2), k, w / 2, h - k);
    }
}

void V2ModMatrix::refreshFromProcessor()
{
    // The copy comes first because everything after it reads it. The marks must be ready before
    // refreshPicker, since sendRouteHighlights passes each destination's mark along.
    matrixCopy = processor->getModulationSources();
    marks = modulationMarks::compute (matrixCopy);
    refreshRowIndicators();
    if (editor != nullptr)
        modulationMarks::send (*editor, marks);
    showPair (matrixUndo::selectedRow (*processor));
    refreshPicker();
}

void V2ModMatrix::refreshRowIndicators()
{
    for (int row = 0; row < numRows; ++row)
    {
        auto& button = *sourceRows[static_cast<std::size_t> (row)];
        const bool has = ! matrixCopy[static_cast<std::size_t> (row)].destinations.empty();
        if (button.hasDestinations != has)
        {
            button.hasDestinations = has;
            button.repaint();
        }
    }
}

void V2ModMatrix::showPair (int row)
{
    // Rounds down to the even row: row 7 gives pair 6 and shows panels 6 and 7. Row 22 gives pair
    // 22, which has no panel, so shownPair becomes -1 and all panels are hidden.
    const int pair = row - row % 2;
    shownPair = pair < numPanelRows ? pair : -1;
    for (int r = 0; r < numPanelRows; ++r)
    {
        const bool inPair = r == pair || r == pair + 1;
        auto& button = *sourceRows[static_cast<std::size_t> (r)];
        if (button.selected != inPair)
        {
            button.selected = inPair;
            button.repaint();
        }
        auto* panel = rowPanels[static_cast<std::size_t> (r)];
        // Touching just the panels whose state changes avoids needless layout work. JUCE does not
        // call resized when a component is shown, so the panel is laid out here by hand.
        if (panel->isVisible() != inPair)
        {
            panel->setVisible (inPair);
            if (inPair)
                panel->resized();
        }
    }
}

void V2ModMatrix::sendRouteHighlights (int row, bool on)
{
    if (editor == nullptr || row < 0 || row >= numRows)
        return;
    const juce::String key (sourceColourKeys[static_cast<std::size_t> (row)]);
    for (const auto& route : matrixCopy[static_cast<std::size_t> (row)].destinations)
    {
        // The range test comes before marks.test, so a route without a real destination is
        // reported as unmarked instead of being used as an index.
        const int destination = route.destination;
        const bool marked = destination > 0 && destination < numDestinations
                            && marks.test (static_cast<std::size_t> (destination));
        editor->listeners.call ([on, destination, &key, marked] (CalveronAudioProcessorEditor::Listener& l) {
            l.modulationDisplayChanged (on, destination, key, marked);
        });
    }
}

void V2ModMatrix::refreshPicker()
{
    if (! overlay->isVisible())
        return;
    // The selection can change while the picker is open, for example through undo, so the row is
    // read again instead of being kept from the click.
    const int row = matrixUndo::selectedRow (*processor);
    if (row >= numRows)
    {
        overlay->setVisible (false);
        return;
    }
    const auto& routes = matrixCopy[static_cast<std::size_t> (row)].destinations;
    std::vector<std::pair<int, bool>> shown;
    // Destination and editable flag are what the comparison looks at. A changed intensity or
    // on/off state therefore leaves the entries in place, while an added, removed or reordered
    // route rebuilds them.
    for (const auto& route : routes)
        shown.emplace_back (route.destination, route.editable);
    if (row != overlay->getCurrentSource() || shown != pickerRoutes)
    {
        overlay->showForSource (static_cast<Sources> (row));
        overlay->entryColour = getColour (sourceColourKeys[static_cast<std::size_t> (row)]);
        overlay->addDestinationEntry (routes);
        overlay->repaint();
        pickerRoutes = std::move (shown);
    }
    sendRouteHighlights (row, true);
}

void V2ModMatrix::presetLoaded()
{
    // Closed first, so that refreshPicker returns at once and the new preset's routes are not sent
    // as highlights.
    overlay->setVisible (false);
    refreshFromProcessor();
}

void V2ModMatrix::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (processor->applyingPreset.load())
        return;   // presetLoaded follows
    refreshFromProcessor();
}

void V2ModMatrix::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

void V2ModMatrix::handleMessage (const juce::Message& message)
{
    // A route switched on or off: the synth hears the parameter after its
    // editor-side listeners, so the matrix is read once it has.
    if (dynamic_cast<const AsyncCreateMessage*> (&message) != nullptr)
        triggerAsyncUpdate();
}

void V2ModMatrix::handleAsyncUpdate()
{
    // AsyncUpdater merges triggers that are still pending, so several routes switched in quick
    // succession cost one refresh.
    refreshFromProcessor();
}

void V2ModMatrix::sourceHighlighted (int row, bool on)
{
    // While the picker is open its row's highlights stay lit; hovering another button must not
    // change them.
    if (! overlay->isVisible())
        sendRouteHighlights (row, on);
}

void V2ModMatrix::sourceSelected (int row)
{
    if (row < 0 || row > ModulationMatrix::lastSelectableRow)
        return;
    // Pending parameter edits have to enter the history before the selection record; otherwise
    // undo would run them in the wrong order.
    matrixUndo::flushParameterChanges (*processor);
    const auto rows = processor->getModulationSources();
    const int oldRow = matrixUndo::selectedRow (*processor);
    const auto oldSlots = matrixUndo::currentSlots (*processor);
    // The slots are compared as well as the row: clicking the current row still makes a record
    // when its slot parameters no longer agree with the matrix. The undo manager takes ownership
    // of the new action.
    const auto newSlots = matrixUndo::slotsOf (rows[static_cast<std::size_t> (row)]);
    // Joins the open transaction: undoing the edit made before the click
    // also returns to the row it was made on.
    if (row != oldRow || newSlots != oldSlots)
        processor->undoManager.perform (new V2RowSelectionAction (*processor, row, newSlots, oldRow, oldSlots));
    else
        refreshFromProcessor();
}

void V2ModMatrix::sourceClicked (int row)
{
    sourceSelected (row);
    // If the row was refused or could not be selected, the picker stays as it was.
    if (matrixUndo::selectedRow (*processor) != row)
        return;
    overlay->setVisible (true);
    // pickerRoutes must describe exactly the entries added below, or the next refreshPicker would
    // rebuild them without need or miss a difference.
    pickerRoutes.clear();
    overlay->showForSource (static_cast<Sources> (row));
    overlay->entryColour = getColour (sourceColourKeys[static_cast<std::size_t> (row)]);
    overlay->addDestinationEntry (matrixCopy[static_cast<std::size_t> (row)].destinations);
    for (const auto& route : matrixCopy[static_cast<std::size_t> (row)].destinations)
        pickerRoutes.emplace_back (route.destination, route.editable);
    overlay->toFront (false);
    sendRouteHighlights (row, true);
}

void V2ModMatrix::destinationOverlayClosed (Sources source)
{
    overlay->setVisible (false);
    sendRouteHighlights (source, false);
}

void V2ModMatrix::recordChange (Sources row, Destinations destination, const MatrixState& before, const MatrixState& after)
{
    // The record can outlive this view, so the lambda captures the processor pointer and not this.
    // One function serves both directions: perform hands it the state after the change, undo the
    // state before. The undo manager calls perform at once, which is what makes the change take
    // effect.
    auto* target = processor;
    const auto apply = [target] (Sources changedRow, Destinations, MatrixState state) {
        matrixUndo::applyState (*target, changedRow, state);
    };
    processor->undoManager.perform (new V2MatrixUndoableAction (row, destination, after, before, apply, apply));
}

void V2ModMatrix::destinationAdded (Sources source, Destinations destination)
{
    if (source < 0 || source >= numRows || destination <= destinationNone || destination >= numDestinations)
        return;
    // The order matters: the flush puts earlier parameter edits into the transaction still open,
    // and the new transaction then holds this route alone. If the row turns out to be full, the
    // return below leaves no empty step, as JUCE creates a transaction when an action is
    // performed.
    matrixUndo::flushParameterChanges (*processor);
    processor->undoManager.beginNewTransaction();
    const auto before = processor->getModulationSources();
    if (before[static_cast<std::size_t> (source)].destinations.size()
        >= static_cast<std::size_t> (V2ModDestinationOverlay::maximumRoutes))
        return;
    auto after = before;
    ModulationMatrix::Destination route;
    route.destination = destination;
    route.intensity = 1.0;
    route.enabled = true;
    route.editable = true;
    // Appending keeps the existing routes in their slots: in a row with two routes the new one
    // becomes the third and belongs to slot "MM2".
    after[static_cast<std::size_t> (source)].destinations.push_back (route);
    recordChange (source, destination, before, after);
}

void V2ModMatrix::destinationRemoved (Sources source, Destinations destination)
{
    if (source < 0 || source >= numRows)
        return;
    matrixUndo::flushParameterChanges (*processor);
    processor->undoManager.beginNewTransaction();
    const auto before = processor->getModulationSources();
    auto after = before;
    auto& routes = after[static_cast<std::size_t> (source)].destinations;
    // Erases each route of the row with this destination, and later ones move up: removing the
    // second of three routes brings the third from slot "MM2" to "MM1". Undo restores the old
    // order because the record holds the complete earlier matrix.
    routes.erase (std::remove_if (routes.begin(), routes.end(),
                                  [destination] (const ModulationMatrix::Destination& route) {
                                      return route.destination == destination;
                                  }),
                  routes.end());
    recordChange (source, destination, before, after);
}

} // namespace vost

#pragma GCC diagnostic pop
