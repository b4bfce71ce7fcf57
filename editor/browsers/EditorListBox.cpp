/*
 * Holds a list's rows as a snapshot of strings and lets JUCE's list box draw and select from it,
 * so neither painting nor clicking reads the source again. refresh() on the box is the way in: it
 * reloads the snapshot through the model, then has JUCE count the rows anew. Looking up and
 * selecting by text work on that snapshot, so new content is found only after a reload.
 */
#include "editor/browsers/EditorListBox.h"

#include "editor/framework/Colours.h"
#include "editor/framework/LookAndFeel.h"

namespace vost
{

V2ListRows::V2ListRows (std::function<juce::StringArray()> readRows, int reduction)
    : read (std::move (readRows)), textWidthReduction (reduction)
{
}

void V2ListRows::reload()
{
    names = read ? read() : juce::StringArray();
}

int V2ListRows::getNumRows()
{
    return names.size();
}

void V2ListRows::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    g.setColour (selected ? selectedColour.value_or (getColour ("buttonOn"))
                          : getColour (row % 2 == 0 ? "listRowEven" : "listRowOdd"));
    // JUCE may paint a row past the end of the list; it gets its fill, but no text is looked up
    // for it.
    g.fillRect (0, 0, width, height);
    if (! juce::isPositiveAndBelow (row, names.size()))
        return;
    g.setColour (getColour ("text"));
    g.setFont (LookAndFeel::embeddedFont (16.0f));
    g.drawText (displayText ? displayText (names[row]) : names[row], 5, 0, juce::jmax (0, width - textWidthReduction), height,
                juce::Justification::centredLeft, true);
}

void V2ListRows::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (onItemClicked && juce::isPositiveAndBelow (row, names.size()))
        onItemClicked (names[row], row);
}

void V2ListRows::selectedRowsChanged (int lastRowSelected)
{
    // StringArray gives an empty string for an index out of range, so a cleared selection arrives
    // as empty text with row -1.
    if (onSelectionChanged)
        onSelectionChanged (names[lastRowSelected], juce::isPositiveAndBelow (lastRowSelected, names.size()) ? lastRowSelected : -1);
}

void V2ListRows::deleteKeyPressed (int lastRowSelected)
{
    if (onDeleteKey && juce::isPositiveAndBelow (lastRowSelected, names.size()))
        onDeleteKey (names[lastRowSelected], lastRowSelected);
}

//==============================================================================
V2EditorListBox::V2EditorListBox (const juce::String& componentName) : ListBox (componentName, nullptr)
{
    setRowHeight (rowHeight);
    setMultipleSelectionEnabled (false);
    setRowSelectedOnMouseDown (false);
    setColour (juce::ListBox::backgroundColourId, getColour ("screenBackground"));
    setColour (juce::ListBox::outlineColourId, getColour ("buttonBorder"));
    setOutlineThickness (1);
}

void V2EditorListBox::refresh()
{
    if (auto* rows = dynamic_cast<V2ListRows*> (getModel()))
        rows->reload();
    // Must follow the reload, as updateContent asks getNumRows for the count. The repaint covers
    // rows whose text changed while the count stayed the same.
    updateContent();
    repaint();
}

int V2EditorListBox::findRow (const juce::String& text) const
{
    if (auto* rows = dynamic_cast<V2ListRows*> (getModel()))
        return rows->names.indexOf (text);   // exact, case-sensitive
    return -1;
}

int V2EditorListBox::selectText (const juce::String& text)
{
    const int row = text.isEmpty() ? -1 : findRow (text);
    // A change of selection is reported through selectedRowsChanged, so onSelectionChanged can run
    // before this returns.
    if (row < 0)
        deselectAllRows();
    else if (row != getSelectedRow())
        selectRow (row);
    return row;
}

void V2EditorListBox::revealRow (int row)
{
    auto* viewport = getViewport();
    if (viewport == nullptr)
        return;
    if (row < 0)
    {
        viewport->setViewPosition (0, 0);
        return;
    }
    const int top = row * getRowHeight();
    const int visibleTop = viewport->getViewPositionY();
    const int visibleHeight = viewport->getViewHeight();
    // With rows of 24 and a view 100 high at the top, row 5 spans 120 to 144, so the view moves
    // down to 44.
    if (top < visibleTop)
        viewport->setViewPosition (0, top);
    else if (top + getRowHeight() > visibleTop + visibleHeight)
        viewport->setViewPosition (0, top + getRowHeight() - visibleHeight);
}

void V2EditorListBox::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ListBox::backgroundColourId));
}

} // namespace vost
