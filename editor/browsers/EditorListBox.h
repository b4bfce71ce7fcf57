#pragma once

// The list box every content browser shows its lists in, and the row model
// they share.
//
// V2EditorListBox: JUCE's list box in the instrument's colours, rows 24 high,
// one row selected at a time, a row selected when the mouse button is
// released. It paints no background of its own beyond the "screenBackground"
// fill; rows and scroll bars draw themselves.
//
// V2ListRows: a model that keeps its rows in `names`, read afresh only by
// reload() (never while painting: reading a list may scan folders), paints
// rows in the browsers' colours ("buttonOn" when selected, else
// "listRowEven" / "listRowOdd"; text in "text", 16 high, ellipsis when too
// long) and reports a click, a change of selection and the delete key
// (Delete or Backspace) with the row's text and index.
//
// Threads: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace vost
{

using ListBox = juce::ListBox;
using ListBoxModel = juce::ListBoxModel;

class V2ListRows : public ListBoxModel
{
public:
    using RowCallback = std::function<void (const juce::String& text, int row)>;

    // The rows: textWidthReduction is taken off the row width for the text.
    V2ListRows (std::function<juce::StringArray()> readRows, int textWidthReduction);

    // Reads the rows again.
    void reload();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void backgroundClicked (const juce::MouseEvent&) override {}

    juce::StringArray names;
    // The fill of the selected row ("buttonOn" while unset) and the text a
    // row shows for its name (the name itself while unset).
    std::optional<juce::Colour> selectedColour;
    std::function<juce::String (const juce::String&)> displayText;
    RowCallback onItemClicked;
    RowCallback onSelectionChanged;   // row -1 when the selection was cleared
    RowCallback onDeleteKey;

private:
    std::function<juce::StringArray()> read;
    int textWidthReduction;
};

class V2EditorListBox : public ListBox
{
public:
    static constexpr int rowHeight = 24;

    explicit V2EditorListBox (const juce::String& componentName);

    // The model's rows read again and shown.
    void refresh();
    // The first row whose text is exactly text, or -1.
    int findRow (const juce::String& text) const;
    // Selects that row (with the model told) when it is not selected yet;
    // without a match every row is deselected. Returns the row.
    int selectText (const juce::String& text);
    // Scrolls so that row (a row above the selection, -1 for none) is on
    // screen: above the visible rows it becomes the first, below them the
    // last; a negative row scrolls to the top.
    void revealRow (int row);

    void paint (juce::Graphics&) override;
};

} // namespace vost
