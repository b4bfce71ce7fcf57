/*
 * Builds the two root components and works out where their children lie. Each constructor creates
 * the children, registers the root as a listener and leaves the two overlays hidden; resized then
 * derives the bounds from the root's current size, top to bottom. Listener callbacks show, hide or
 * refresh the overlays. In the standalone root some of them also change panelRatio and
 * viewExpandState, which take effect on screen only once resized runs again.
 */
#include "editor/shell/Roots.h"

#include "editor/framework/BottomPanel.h"
#include "editor/framework/Colours.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "plugin/CalveronAudioProcessor.h"

#include <cmath>
#include <limits>

namespace vost
{

namespace
{

std::unique_ptr<V2ComponentHelper> frame (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor,
                                          const juce::String& name)
{
    return std::make_unique<V2PlaceholderPanel> (editor, processor, name);
}

// The menu bar is never lower than one line of 26-pixel text.
int menuHeightFor (int height)
{
    // Truncated 7.5 percent: 740 gives 55, while 300 would give 22 and is raised to 26.
    return juce::jmax (26, static_cast<int> (0.075f * static_cast<float> (height)));
}

} // namespace

//==============================================================================
V2PluginComponent::V2PluginComponent (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    menuBar = std::make_unique<V2MenuBar> (editor, processor);
    menuBar->addListener (this);
    topPanel = std::make_unique<V2TopPanel> (editor, processor);
    bottomPanel = std::make_unique<V2BottomPanel> (editor, processor);
    subPanel = std::make_unique<V2SubPanel> (editor, processor);
    presetEditor = std::make_unique<V2PresetEditor> (editor, processor);
    sourceManager = std::make_unique<V2SourceManager> (editor, processor);
    topPanel->addSourcesRangeListener (this);

    addAndMakeVisible (*menuBar);
    addAndMakeVisible (*topPanel);
    addAndMakeVisible (*bottomPanel);
    addAndMakeVisible (*subPanel);
    // Added without being shown, and last, so they lie above the panels they cover once visible.
    addChildComponent (*presetEditor);
    addChildComponent (*sourceManager);
}

V2PluginComponent::~V2PluginComponent()
{
    // The members are destroyed after this body, so both objects still exist here and drop their
    // pointer to this root before it goes.
    topPanel->removeSourcesRangeListener (this);
    menuBar->removeListener (this);
}

void V2PluginComponent::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("screenBackground"));
}

void V2PluginComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    layoutWidth = w;
    layoutHeight = h;
    marginX = static_cast<int> (w * 0.01);

    const int menuHeight = menuHeightFor (h);
    topPanel->setVisible (true);
    menuBar->setBounds (0, 0, w, menuHeight);

    // 22.2 percent of the width, scaled by the share of the height left under the menu bar. At
    // 1150 x 740 the menu takes 55, so 685 * 255.3 / 740 gives 236 after truncation.
    const int panelHeight = static_cast<int> (static_cast<float> (h - menuHeight) * (static_cast<float> (w) * 0.222f)
                                              / static_cast<float> (h));
    topPanel->setBounds (0, menuBar->getBottom(), w, panelHeight);
    bottomPanel->referenceHeight = panelHeight;
    bottomPanel->setBounds (0, topPanel->getBottom(), w, panelHeight);
    // Set before setBounds, which runs V2SubPanel::resized at once, and that hands the value on to
    // its pages.
    subPanel->referenceHeight = panelHeight;
    // Takes whatever is left, so truncation leaves no gap at the bottom: 740 - 527 = 213.
    subPanel->setBounds (0, bottomPanel->getBottom(), w, h - bottomPanel->getBottom());

    for (auto* overlay : std::initializer_list<V2ComponentHelper*> { presetEditor.get(), sourceManager.get() })
    {
        overlay->referenceHeight = panelHeight;
        overlay->setBounds (0, menuBar->getBottom(), w, 2 * panelHeight);
    }
}

void V2PluginComponent::presetEditorShown (bool shown)
{
    presetEditor->setVisible (shown);
    if (shown)
        presetEditor->showAndRefresh();
}

void V2PluginComponent::presetsChanged()
{
    presetEditor->refreshLists();
}

void V2PluginComponent::showSourceManager (bool show, juce::RangedAudioParameter* modelParameter)
{
    if (show)
        sourceManager->showForModel ({}, modelParameter);
    else
        sourceManager->setVisible (false);
}

//==============================================================================
void V2RibbonKeyboardBackground::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("screenBackground"));
}

V2StandaloneComponent::V2StandaloneComponent (CalveronAudioProcessorEditor* editorToUse,
                                              CalveronAudioProcessor* processorToUse)
    : V2ComponentHelper (editorToUse, processorToUse)
{
    menuBar = std::make_unique<V2MenuBar> (editor, processor);
    menuBar->addListener (this);
    combinedTopPanel = frame (editor, processor, "MAIN  |  MORPH  |  MOD  |  ARP/FX  |  NOTES");
    keyboardBackground = std::make_unique<V2RibbonKeyboardBackground>();
    keyboard = frame (editor, processor, "Touch keyboard");
    presetEditor = std::make_unique<V2PresetEditor> (editor, processor);
    sourceManager = std::make_unique<V2SourceManager> (editor, processor);

    addAndMakeVisible (*menuBar);
    addAndMakeVisible (*keyboardBackground);
    addAndMakeVisible (*keyboard);
    addAndMakeVisible (*combinedTopPanel);
    addChildComponent (*presetEditor);
    addChildComponent (*sourceManager);
}

V2StandaloneComponent::~V2StandaloneComponent()
{
    menuBar->removeListener (this);
}

void V2StandaloneComponent::paint (juce::Graphics& g)
{
    g.fillAll (getColour ("black"));
}

void V2StandaloneComponent::resized()
{
    updateLayoutMetrics();
    const int w = getWidth();
    const int h = getHeight();
    const int menuHeight = menuHeightFor (h);
    menuBar->setBounds (0, 0, w, menuHeight);

    // Same formula as the plug-in root with a variable ratio: at 1150 x 740, 0.222 gives 236,
    // 0.295926 gives 315 and 0 gives no panel area. A zero height would divide by zero, hence the
    // guard.
    const int panelHeight = h > 0 ? static_cast<int> (static_cast<float> (h - menuHeight)
                                                      * (static_cast<float> (w) * panelRatio) / static_cast<float> (h))
                                  : 0;
    combinedTopPanel->setBounds (0, menuBar->getBottom(), w, panelHeight);
    const int keyboardTop = combinedTopPanel->getBottom();
    keyboardBackground->setBounds (0, keyboardTop, w, h - keyboardTop);
    keyboard->setBounds (0, keyboardTop, w, h - keyboardTop);

    // The overlays share the panel area, so while it is collapsed they have no height, even when
    // visible.
    presetEditor->setBounds (0, menuBar->getBottom(), w, panelHeight);
    sourceManager->setBounds (0, menuBar->getBottom(), w, panelHeight);
}

bool V2StandaloneComponent::isCollapsed() const noexcept
{
    // Zero test for a float: of the three ratios only 0 passes.
    return std::abs (panelRatio) <= std::numeric_limits<float>::min();
}

// Changes only the ratio and state; callers run resized themselves. expandedByUser stays as it is,
// which lets presetEditorShown fold the area again later.
void V2StandaloneComponent::expandIfCollapsed()
{
    if (! isCollapsed())
        return;
    const bool big = editor != nullptr && editor->getShowBigView();
    viewExpandState = big ? 2 : 1;
    panelRatio = viewRatios[viewExpandState];
}

void V2StandaloneComponent::toggleViewExpand()
{
    expandedByUser = true;
    const bool big = editor != nullptr && editor->getShowBigView();
    const int before = viewExpandState;
    // Small view goes 0, 1, 0. Big view goes 0, 2, 0, and from 1 it grows to 2 rather than
    // collapsing.
    if ((! big && before == 0) || (big && before < 2))
    {
        viewExpandState = big ? 2 : 1;
    }
    else
    {
        viewExpandState = 0;
        expandedByUser = false;
    }
    panelRatio = viewRatios[viewExpandState];
    resized();
}

void V2StandaloneComponent::presetEditorShown (bool shown)
{
    if (shown)
    {
        presetEditor->setVisible (true);
        menuBar->setPresetEditorButtonOn();
        presetEditor->showAndRefresh();
        expandIfCollapsed();
    }
    else
    {
        presetEditor->setVisible (false);
        presetEditor->moveToBack();
        // An area the user opened stays open. One that opened just for an overlay collapses: from
        // state 0 in small view, showing the browser gives 1 and hiding it returns to 0.
        if (expandedByUser)
        {
            panelRatio = viewRatios[viewExpandState];
        }
        else
        {
            viewExpandState = 0;
            panelRatio = 0.0f;
        }
    }
    resized();
}

void V2StandaloneComponent::presetsChanged()
{
    presetEditor->refreshLists();
}

void V2StandaloneComponent::showSourceManager (bool show, juce::RangedAudioParameter* modelParameter)
{
    if (! show)
    {
        sourceManager->setVisible (false);
        return;
    }
    sourceManager->showForModel ({}, modelParameter);
    expandIfCollapsed();
    resized();
}

void V2StandaloneComponent::openSourceFile (const juce::URL& file)
{
    sourceManager->showForModel (file, processor->getValueTreeState()->getParameter ("model1"));
    // Opens to the small view even when the editor shows the big one, and leaves expandedByUser
    // false, so closing the preset browser later collapses the area.
    if (viewExpandState == 0)
    {
        panelRatio = viewRatios[1];
        viewExpandState = 1;
        resized();
    }
}

} // namespace vost
