// The processor's way to its editor (see createInstrumentEditor in
// plugin/CalveronAudioProcessor.h). Compiled as an object library so that
// every program linking it carries this definition.

#include "editor/shell/CalveronAudioProcessorEditor.h"
#include "plugin/CalveronAudioProcessor.h"

juce::AudioProcessorEditor* createInstrumentEditor (CalveronAudioProcessor& processor)
{
    return new CalveronAudioProcessorEditor (processor);
}
