#pragma once

// "LOOP PLAYER" (standalone program only): the accompaniment loops, the
// ".mp3" files directly in the user loops folder, listed by name as they
// are. The round play button decodes the chosen loop on a worker thread and
// hands it to the processor's loop player, which mixes it, repeated, into
// the output until the button is pressed again; "Level" sets "loop level".
// "Rename", "Import" and "Delete" act on the loop files: a typed name
// becomes one legal file name in the loops folder, replacing asks first,
// deleting moves only that file to the trash, an import copies only a file
// that decodes (as <name> or <name>-<n>).
//
// A missing or undecodable loop turns the button back off. The loop player
// keeps playing when the list changes; closing the editor stops it.
//
// Threads: message thread, and one decoding worker whose result comes back
// as a message; the loop is handed over under the processor's callback lock
// and the old one released outside it.

#include "editor/browsers/EditorListBox.h"
#include "editor/framework/AlertDialog.h"
#include "editor/framework/ButtonLooks.h"
#include "editor/framework/ComponentHelper.h"

#include <array>
#include <memory>

namespace vost
{

class V2ParameterKnob;

// The round play and stop button: a ring, and a play triangle (shape 3), a
// square (1) or a dot (2) while off, a square while on.
class V2PlayButton : public juce::Button
{
public:
    V2PlayButton (const juce::String& name, const juce::Colour& glyphColour, float shape);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::Colour glyphColour;
    float shape;
};

class V2LoopPlayer : public V2ComponentHelper
{
public:
    V2LoopPlayer (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2LoopPlayer() override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The loops folder read again.
    void refreshList();
    // The play button's click: decode and start, or stop.
    void loadLoop();
    void renameLoop();
    void importLoopHandler();
    void deleteLoop();
    // The import chooser's result.
    void importLoopFrom (const juce::URL&);
    // Whether a decode is running.
    bool isDecoding() const noexcept { return decoding != 0; }

    static juce::File loopsFolder();

    enum ButtonIndex { renameButton, importButton, deleteButton, numButtons };

    LookAndFeel::V2Button look;
    V2ListRows loopRows;
    V2EditorListBox loopList { "LoopList" };
    std::unique_ptr<V2PlayButton> playButton;
    std::array<std::unique_ptr<juce::TextButton>, numButtons> buttons;
    juce::String selectedLoop;
    std::unique_ptr<juce::FileChooser> fileChooser;
    V2AlertDialog confirmDialog;
    V2AlertDialog promptDialog;
    V2ParameterKnob* levelKnob = nullptr;

private:
    void updateButtons();
    void listChanged();
    void decoded (int request, std::shared_ptr<juce::AudioBuffer<float>> loop, double sampleRate);

    int decoding = 0;        // the request the worker runs, 0 for none
    int lastRequest = 0;
    juce::ThreadPool worker { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (V2LoopPlayer)
};

} // namespace vost
