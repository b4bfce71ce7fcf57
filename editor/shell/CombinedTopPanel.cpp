/*
 * Builds all module panels once, then switches pages by changing their visibility rather than
 * recreating them. The toggle states of the tab buttons are the only record of the current page,
 * read through isOn(). A tab click runs switchPage(), which sets visibility from the tab and ends
 * in resized(). The layout pass measures the sources panel, picks the narrow or the wide
 * arrangement, and can then override visibility for that arrangement, so it has to run last.
 */
#include "editor/shell/CombinedTopPanel.h"

#include "editor/browsers/LoopPlayerPanel.h"
#include "editor/framework/BottomPanel.h"
#include "editor/framework/Colours.h"
#include "editor/keyboard/RibbonSettings.h"
#include "editor/panels/Filter.h"
#include "editor/panels/MasterVoices.h"
#include "editor/panels/Morph.h"
#include "editor/panels/Scope.h"
#include "editor/panels/Sources.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "editor/shell/TabPanels.h"

namespace vost
{

// The order is shared with the Tab enum and with the indexes of tabButtons. There must be five
// names, because the destructor and resized() dereference all five buttons.
const juce::StringArray V2CombinedTopPanel::tabNames { "MAIN", "MORPH", "MOD", "ARP/FX", "NOTES" };

V2CombinedTopPanel::V2CombinedTopPanel (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse),
      tabLook (getColour ("buttonOn"), getColour ("buttonOff"))
{
    sources = std::make_unique<V2Sources> (editor, processor);
    filter = std::make_unique<V2Filter> (editor, processor);
    master = std::make_unique<V2Master> (editor, processor);
    voices = std::make_unique<V2Voices> (editor, processor);
    morph = std::make_unique<V2Morph> (editor, processor);
    for (auto* panel : { sources.get(), filter.get(), master.get(), voices.get(), morph.get() })
        addAndMakeVisible (*panel);
    // The start-up visibility is set by hand to match the first tab, since no click runs during
    // construction. The loop player stays visible until the first resized() hides it.
    morph->setVisible (false);

    scope = std::make_unique<V2Scope> (editor, processor);
    addAndMakeVisible (*scope);
    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        loopPlayer = std::make_unique<V2LoopPlayer> (editor, processor);
        addAndMakeVisible (*loopPlayer);
    }
    modulation = std::make_unique<V2BottomPanel> (editor, processor);
    addChildComponent (*modulation);
    subPanel = std::make_unique<V2SubPanel> (editor, processor);
    addAndMakeVisible (*subPanel);
    subPanel->setVisible (false);
    keyboardSettings = std::make_unique<V2Ribbon> (editor, processor);
    addChildComponent (*keyboardSettings);

    tabColumn = std::make_unique<V2SimplePanel>();
    addAndMakeVisible (*tabColumn);
    for (int i = 0; i < tabNames.size(); ++i)
    {
        auto& button = tabButtons[static_cast<size_t> (i)];
        button = std::make_unique<juce::TextButton>();
        button->setLookAndFeel (&tabLook);
        button->setButtonText (tabNames[i]);
        button->setClickingTogglesState (true);
        // Set without a notification, so no page switch or layout starts while the buttons are
        // still being built.
        button->setToggleState (i == 0, juce::dontSendNotification);
        button->onClick = [this, i] { switchPage (i); };
        tabColumn->addAndMakeVisible (*button);
    }
    for (int i = 0; i < tabNames.size(); ++i)
        setupRadioButton (*tabButtons[static_cast<size_t> (i)], 1, i == 0, i == 0 ? 8 : 12);
}

V2CombinedTopPanel::~V2CombinedTopPanel()
{
    // setLookAndFeel() does not take ownership, so the buttons let go of tabLook before the
    // members are destroyed.
    for (auto& button : tabButtons)
        button->setLookAndFeel (nullptr);
}

void V2CombinedTopPanel::addSourcesRangeListener (V2SourcesRange::Listener* listener)
{
    // The member is held as its base type, so the cast is needed to reach the range. If it fails,
    // the request is dropped silently.
    if (auto* panel = dynamic_cast<V2Sources*> (sources.get()))
        panel->addSourcesRangeListener (listener);
}

void V2CombinedTopPanel::removeSourcesRangeListener (V2SourcesRange::Listener* listener)
{
    if (auto* panel = dynamic_cast<V2Sources*> (sources.get()))
        panel->removeSourcesRangeListener (listener);
}

void V2CombinedTopPanel::switchPage (int tab)
{
    const bool on = isOn (tab);
    // A tab whose button is off gives false for every list, so such a call hides all the panels
    // set below.
    auto shows = [on, tab] (std::initializer_list<int> tabs) {
        return on && std::find (tabs.begin(), tabs.end(), tab) != tabs.end();
    };
    sources->setVisible (shows ({ mainTab, morphTab }));
    filter->setVisible (shows ({ mainTab }));
    master->setVisible (shows ({ mainTab, notesTab }));
    voices->setVisible (shows ({ mainTab, notesTab }));
    morph->setVisible (shows ({ morphTab }));
    scope->setVisible (shows ({ mainTab }));
    scope->toFront (false);
    modulation->setVisible (shows ({ modTab }));
    subPanel->setVisible (shows ({ arpFxTab }));
    keyboardSettings->setVisible (shows ({ notesTab }));
    resized();
}

void V2CombinedTopPanel::resized()
{
    updateLayoutMetrics();
    const int W = layoutWidth;
    const int H = layoutHeight;

    // For W = 1010 this is 505 * 0.12 = 60.6, cut to 60. Heights of H / 6 keep the five tabs
    // within five sixths of H, before gaps and margin: H = 180 gives 30, and from H = 240 the cap
    // of 40 applies.
    const int tabWidth = static_cast<int> ((W / 2) * 0.12);
    const int tabHeight = juce::jmin (H / 6, 40);
    tabColumn->setBounds (0, 0, tabWidth + 2 * marginX, H);
    tabButtons[0]->setBounds (marginX, marginY, tabWidth, tabHeight);
    for (size_t k = 1; k < tabButtons.size(); ++k)
        tabButtons[k]->setBounds (marginX, tabButtons[k - 1]->getBottom() + 2, tabWidth, tabHeight);

    // Assigned before the setBounds() calls below, because those run a child's resized() at once
    // when its size changes.
    for (auto* panel : { sources.get(), morph.get(), modulation.get(), subPanel.get(), keyboardSettings.get() })
        panel->referenceHeight = referenceHeight;
    for (auto* panel : { filter.get(), master.get(), voices.get(), scope.get(), loopPlayer.get() })
        if (panel != nullptr)
            panel->referenceHeight = H;

    // With marginX = 4 and tabWidth = 60 the column ends at 68 and x0 is 72, one margin further
    // right.
    const int x0 = tabButtons[0]->getRight() + 2 * marginX;
    sources->setBounds (x0, 0, W / 2 - x0, H);
    keyboardSettings->setBounds (x0, 0, W / 2 - x0, H);
    // Measured only after the trial bounds above are set. With W = 1010 and x0 = 72 there is room
    // for 433: a content width of 433 still counts as wide, while 450 is narrow and widens sources
    // to 458, ending at 530.
    const int contentWidth = sources->getContentBounds().getWidth();
    narrow = W / 2 - x0 < contentWidth;
    if (narrow)
    {
        sources->setBounds (x0, 0, contentWidth + 8, H);
        keyboardSettings->setBounds (x0, 0, contentWidth + 8, H);
    }

    // Starts where sources ends, which is W / 2 in the wide layout. The quarter width is
    // provisional in the narrow one, where the measured content width replaces it.
    filter->setBounds (sources->getRight(), 0, W / 4, H / 2);
    const int filterContentWidth = filter->getContentBounds().getWidth();
    if (narrow)
    {
        scope->setVisible (false);
        if (loopPlayer != nullptr)
            loopPlayer->setVisible (false);
        filter->setBounds (sources->getRight(), 0, filterContentWidth + 8, H / 2);
        filter->toFront (false);
        if (isOn (morphTab))
        {
            // Morph takes all the space beside the tabs here, so sources is hidden although
            // switchPage() has just shown it.
            morph->setBounds (x0, 0, W - x0, H);
            sources->setVisible (false);
        }
        else if (isOn (notesTab) && loopPlayer != nullptr)
        {
            // Voices gets this same rectangle below, so the loop player is brought to the front to
            // lie over it.
            loopPlayer->setBounds (filter->getX(), H / 2, filter->getWidth(), H);
            loopPlayer->setVisible (true);
            loopPlayer->toFront (true);
        }
        master->setBounds (filter->getRight(), 0, W - filter->getRight(), H);
        voices->setBounds (filter->getX(), H / 2, filter->getWidth(), H);
    }
    else
    {
        // On "MORPH" the scope lies over the morph panel's lower-left quarter.
        scope->setVisible (isOn (mainTab) || isOn (morphTab));
        if (loopPlayer != nullptr)
            loopPlayer->setVisible (isOn (notesTab));
        if (isOn (notesTab))
        {
            if (loopPlayer != nullptr)
                loopPlayer->setBounds (W / 2, 0, W / 4, H);
        }
        else
        {
            scope->setBounds (W / 2, H / 2, W / 4, H / 2);
        }
        scope->toFront (false);
        // W / 2 + W / 4 repeats the rounding of the column before it, so the two meet exactly: W =
        // 1011 gives 505 + 252 = 757, whereas 3 * W / 4 would give 758.
        master->setBounds (W / 2 + W / 4, 0, W / 4, H / 2);
        voices->setBounds (W / 2 + W / 4, H / 2, W / 4, H / 2);
        morph->setBounds (W / 2, 0, W / 2, H);
    }
    modulation->setBounds (x0, 0, W - x0, H);
    subPanel->setBounds (x0, 0, W - x0, H);
}

void V2CombinedTopPanel::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("componentBackground"));
    g.setColour (getColour ("black"));
    const auto x = static_cast<float> (tabColumn->getRight());
    g.drawLine (x, 0.0f, x, static_cast<float> (getHeight()), 2.0f);
}

void V2CombinedTopPanel::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children, so the panels cannot cover the edges.
    paintEdges (g, 28);
}

} // namespace vost
