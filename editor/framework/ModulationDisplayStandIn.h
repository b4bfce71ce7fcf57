#pragma once

// Until the modulation-matrix editor exists, this stands in for its route
// display: it tells the editor's listeners, as the matrix editor does, which
// destinations the selected matrix row ("MM row") routes to, so the knobs of
// those destinations show their modulation ring. A knob's "modulated" mark
// means: an enabled route of the selected row targets the knob's
// destination. It refreshes when built and after every preset load.
//
// Threads: message thread only.

#include "editor/framework/PresetLoadListener.h"

class CalveronAudioProcessor;
class CalveronAudioProcessorEditor;

namespace vost
{

class ModulationDisplayStandIn : public PresetLoadListener
{
public:
    ModulationDisplayStandIn (CalveronAudioProcessorEditor& editor, CalveronAudioProcessor& processor);
    ~ModulationDisplayStandIn() override;

    void presetLoaded() override;

    // Sends one modulationDisplayChanged (highlight false) per route of the
    // selected row, with its enabled state as the modulated mark.
    void refresh();

private:
    CalveronAudioProcessorEditor& editor;
    CalveronAudioProcessor& processor;
};

} // namespace vost
