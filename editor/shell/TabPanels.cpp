/*
 * Builds two tabbed containers and switches their pages. Each constructor creates all the pages
 * its layout needs, then setUpTabs makes the buttons, whose clicks call switchPage on the owning
 * container. switchPage reads that button's toggle state and sets page visibility from it; no page
 * is created or destroyed on a switch. resized places hidden pages as well, so they are ready when
 * shown.
 */
#include "editor/shell/TabPanels.h"

#include "editor/framework/Colours.h"
#include "editor/panels/Arpeggiator.h"
#include "editor/panels/EffectsContainers.h"
#include "editor/panels/Filter.h"
#include "editor/panels/MasterVoices.h"
#include "editor/panels/Morph.h"
#include "editor/panels/Scope.h"
#include "editor/panels/Sources.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"

namespace vost
{

namespace
{

// Tabs: one radio group (id 1), the first on; clicking toggles the state and
// every click (also the one that switches a tab off) runs the page switch.
template <typename Panel, typename Buttons>
void setUpTabs (Panel& panel, Buttons& buttons, const juce::StringArray& names, juce::LookAndFeel& look,
                juce::Component& parent)
{
    // buttons must already have names.size() slots, since they are indexed unchecked: V2TopPanel
    // has a fixed array of two, V2SubPanel resizes its vector first.
    for (int i = 0; i < names.size(); ++i)
    {
        auto& button = buttons[static_cast<size_t> (i)];
        button = std::make_unique<juce::TextButton>();
        button->setLookAndFeel (&look);
        button->setButtonText (names[i]);
        button->setClickingTogglesState (true);
        // No page switch runs here; the constructors set the visibility that matches the first
        // tab.
        button->setToggleState (i == 0, juce::dontSendNotification);
        button->onClick = [&panel, i] { panel.switchPage (i); };
        parent.addAndMakeVisible (*button);
    }
    const int count = names.size();
    for (int i = 0; i < count; ++i)
    {
        // Three tabs get 8, 12 and 4, two get 8 and 4, and a single one 0.
        const int edges = count == 1 ? 0 : i == 0 ? 8 : i == count - 1 ? 4 : 12;
        panel.setupRadioButton (*buttons[static_cast<size_t> (i)], 1, i == 0, edges);
    }
}

} // namespace

//==============================================================================
const juce::StringArray V2TopPanel::tabNames { "MAIN", "MORPH" };

V2TopPanel::V2TopPanel (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse),
      tabLook (getColour ("buttonOn"), getColour ("buttonOff"))
{
    tabColumn = std::make_unique<V2SimplePanel>();

    sourcesPanel = std::make_unique<V2Sources> (editor, processor);
    filterPanel = std::make_unique<V2Filter> (editor, processor);
    masterPanel = std::make_unique<V2Master> (editor, processor);
    voicesPanel = std::make_unique<V2Voices> (editor, processor);
    morphPanel = std::make_unique<V2Morph> (editor, processor);
    scopePanel = std::make_unique<V2Scope> (editor, processor);
    for (auto* page : { sourcesPanel.get(), filterPanel.get(), masterPanel.get(), voicesPanel.get(),
                        morphPanel.get(), scopePanel.get() })
        addAndMakeVisible (page);
    // Morph covers the same right half as the four smaller panels, so only one of the two sets may
    // be visible.
    morphPanel->setVisible (false);
    scopePanel->toFront (false);

    addAndMakeVisible (*tabColumn);
    setUpTabs (*this, tabButtons, tabNames, tabLook, *tabColumn);
}

V2TopPanel::~V2TopPanel()
{
    // JUCE expects a LookAndFeel to outlive its use by components. Detaching the buttons here
    // keeps that true whatever order the members are destroyed in.
    for (auto& button : tabButtons)
        if (button != nullptr)
            button->setLookAndFeel (nullptr);
}

void V2TopPanel::switchPage (int tab)
{
    // The toggle state decides, not the index alone: a tab that went off hides everything, so the
    // call for the newly chosen tab must come last to leave its page visible.
    const bool on = tabButtons[static_cast<size_t> (tab)]->getToggleState();
    sourcesPanel->setVisible (on && (tab == 0 || tab == 1));
    for (auto* page : { filterPanel.get(), masterPanel.get(), voicesPanel.get(), scopePanel.get() })
        page->setVisible (on && tab == 0);
    morphPanel->setVisible (on && tab == 1);
    scopePanel->toFront (false);
}

void V2TopPanel::addSourcesRangeListener (V2SourcesRange::Listener* listener)
{
    // The page is held by its base type, hence the cast; if it fails, nothing is registered.
    if (auto* sources = dynamic_cast<V2Sources*> (sourcesPanel.get()))
        sources->addSourcesRangeListener (listener);
}

void V2TopPanel::removeSourcesRangeListener (V2SourcesRange::Listener* listener)
{
    if (auto* sources = dynamic_cast<V2Sources*> (sourcesPanel.get()))
        sources->removeSourcesRangeListener (listener);
}

void V2TopPanel::resized()
{
    updateLayoutMetrics();
    const int w = getWidth();
    const int h = getHeight();
    // At 1150 x 236 a tab is 69 wide and 33 high; the height stops growing at 40.
    const int tabWidth = static_cast<int> ((w / 2) * 0.12);
    const int tabHeight = juce::jmin (h / 7, 40);

    tabButtons[0]->setBounds (marginX, marginY, tabWidth, tabHeight);
    tabButtons[1]->setBounds (marginX, tabButtons[0]->getBottom() + 2, tabWidth, tabHeight);

    // These four get the full height as reference although their bounds are half as high, and get
    // it before setBounds triggers their resized.
    for (auto* page : { filterPanel.get(), masterPanel.get(), scopePanel.get(), voicesPanel.get() })
        page->referenceHeight = h;

    tabColumn->setBounds (0, 0, tabWidth + 2 * marginX, h);
    // Button coordinates are relative to tabColumn, which sits at x 0, so they serve here too.
    // Pages start one marginX to the right of the column.
    const int x0 = tabButtons[0]->getRight() + 2 * marginX;
    sourcesPanel->setBounds (x0, 0, w / 2 - x0, h);
    filterPanel->setBounds (w / 2, 0, w / 4, h / 2);
    masterPanel->setBounds (w / 2 + w / 4, 0, w / 4, h / 2);
    scopePanel->setBounds (w / 2, h / 2, w / 4, h / 2);
    voicesPanel->setBounds (w / 2 + w / 4, h / 2, w / 4, h / 2);
    morphPanel->setBounds (w / 2, 0, w / 2, h);
}

void V2TopPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
    g.setColour (getColour ("black"));
    const auto x = static_cast<float> (tabColumn->getRight());
    // The line is centred on the column's edge; the opaque column hides its left half.
    g.drawLine (x, 0.0f, x, static_cast<float> (getHeight()), 2.0f);
}

void V2TopPanel::paintOverChildren (juce::Graphics& g)
{
    paintEdges (g, 4 | 8 | 16);
}

//==============================================================================
V2SubPanel::V2SubPanel (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse),
      tabLook (getColour ("buttonOn"), getColour ("buttonOff"))
{
    // Without an editor the plug-in layout is chosen. Only the chosen layout's effects pages are
    // created; the others stay null, so switchPage and resized test for it.
    const bool standaloneLayout = editor != nullptr && editor->isStandalone();
    tabNames = standaloneLayout ? juce::StringArray { "ARP", "FX 1", "FX 2" } : juce::StringArray { "ARP", "EFFECTS" };

    arpPanel = std::make_unique<V2Arp> (editor, processor);
    addAndMakeVisible (*arpPanel);
    if (standaloneLayout)
    {
        effectsPanel1 = std::make_unique<V2EffectsPanel1> (editor, processor);
        effectsPanel2 = std::make_unique<V2EffectsPanel2> (editor, processor);
        addChildComponent (*effectsPanel1);
        addChildComponent (*effectsPanel2);
    }
    else
    {
        effectsRack = std::make_unique<V2EffectsRack> (editor, processor);
        addChildComponent (*effectsRack);
    }

    tabButtons.resize (static_cast<size_t> (tabNames.size()));
    setUpTabs (*this, tabButtons, tabNames, tabLook, *this);
}

V2SubPanel::~V2SubPanel()
{
    for (auto& button : tabButtons)
        button->setLookAndFeel (nullptr);
}

void V2SubPanel::setVisible (bool shouldBeVisible)
{
    V2ComponentHelper::setVisible (shouldBeVisible);
    // The root's addAndMakeVisible also ends up here, since setVisible is virtual.
    if (arpPanel != nullptr)
        arpPanel->setVisible (shouldBeVisible);
}

void V2SubPanel::switchPage (int tab)
{
    const bool on = tabButtons[static_cast<size_t> (tab)]->getToggleState();
    arpPanel->setVisible (on && tab == 0);
    if (effectsRack != nullptr)
        effectsRack->setVisible (on && tab == 1);
    if (effectsPanel1 != nullptr)
        effectsPanel1->setVisible (on && tab == 1);
    if (effectsPanel2 != nullptr)
        effectsPanel2->setVisible (on && tab == 2);
}

void V2SubPanel::resized()
{
    updateLayoutMetrics();
    const int w = getWidth();
    const int h = getHeight();
    const int tabWidth = static_cast<int> ((w / 2) * 0.12);
    const int tabHeight = juce::jmin (h / 7, 40);

    for (size_t i = 0; i < tabButtons.size(); ++i)
    {
        // Each button sits 2 pixels below the last: at height 213 they are 30 high and 32 apart.
        const int y = i == 0 ? marginY : tabButtons[i - 1]->getBottom() + 2;
        tabButtons[i]->setBounds (marginX, y, tabWidth, tabHeight);
    }

    const int x0 = tabButtons[0]->getRight() + 2 * marginX;
    for (auto* page : { arpPanel.get(), effectsRack.get(), effectsPanel1.get(), effectsPanel2.get() })
    {
        if (page == nullptr)
            continue;
        // Passes on the value its parent set, not its own height: 236 against 213 in a 1150 x 740
        // plug-in root.
        page->referenceHeight = referenceHeight;
        page->setBounds (x0, 0, w - x0, h);
    }
}

void V2SubPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
    g.setColour (getColour ("black"));
    // One marginX left of the pages, so they do not cover it.
    const auto x = static_cast<float> (tabButtons[0]->getRight() + marginX);
    g.drawLine (x, 0.0f, x, static_cast<float> (getHeight()), 2.0f);
}

void V2SubPanel::paintOverChildren (juce::Graphics& g)
{
    paintEdges (g, 4 | 16);
}

} // namespace vost
