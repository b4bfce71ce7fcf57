#pragma once

// The curve of one envelope generator ("EG1" .. "EG4"): attack, decay,
// sustain and release drawn on the curve-editor base, reshaped with the
// mouse, and one marker per held note that runs along the curve while the
// note sounds.
//
// Lengths are pixels: attack, decay and release are their parameters'
// normalised values times b = W x 0.245, the sustain always b. A drag moves
// the start level (point 0), the peak (point 1, also the attack's length),
// the sustain level (point 2, also the decay's length), the release's length
// (the end point, whose level stays 0) or a segment's curvature (anywhere
// else in attack, decay or release); point 3 and the sustain segment do
// nothing. Each applied step hands the curve to the processor, which turns
// it into the four stage parameters; a press begins one undo transaction and
// one change gesture per stage parameter. The levels and curvatures no
// parameter holds (start and peak levels, the bends) join that transaction
// at mouse-up as one record of the shape before and after, so one drag of
// any handle is one undo step. The record holds the processor and a safe
// pointer to the view, never the view itself.
//
// Markers: noteOn adds one (with "legato" on, only while none exists),
// noteOff sends it into the release, allNotesOff clears them. A
// high-resolution timer (33 ms, its own thread) advances them by the time
// their stage's parameter gives, removes those whose release ended and posts
// a message per advanced marker, on which the editor repaints. One lock
// guards the markers and the segment widths paint stores; nothing is posted
// and the timer is never stopped while it is held. The destructor stops the
// timer before anything else goes.
//
// Threads: message thread, except the timer's callback.

#include "editor/curves/CurveEditor.h"
#include "synth/arpeggiator/HeldNotes.h"

#include <array>
#include <vector>

namespace vost
{

// A marker step, posted by the timer thread: the marker's position.
struct AsyncTimerMessage : juce::Message
{
    explicit AsyncTimerMessage (int markerPosition) : position (markerPosition) {}
    int position;
};

class EnvelopeEditor : public CurveEditorBase,
                       public juce::MessageListener,
                       private juce::HighResolutionTimer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // The user reshaped the curve (told on every mouse-up).
        virtual void envelopeEdited() {}
    };

    enum DragMode { none = 0, firstPoint = 1, lastPoint = 2, innerPoint = 3, curvature = 4 };
    enum Stage { attack = 0, decay = 1, sustain = 2, release = 3 };
    static constexpr int timerMilliseconds = 33;
    static constexpr float millisecondsPerTick = 33.333336f;
    static constexpr double fullScale = 0.245;   // b = W x fullScale

    // egIndex 0 .. 3. Neither loads the curve nor starts the timer.
    EnvelopeEditor (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor, int egIndex);
    ~EnvelopeEditor() override;

    // Reloads the curve from the processor and sets the pixel lengths from
    // the stage parameters.
    void updateSegments();

    void noteOn (int channel, int note);
    void noteOff (int channel, int note);
    void allNotesOff();

    void addListener (Listener*);
    void removeListener (Listener*);

    void setVisible (bool shouldBeVisible) override;
    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void handleMessage (const juce::Message&) override;

    // One timer step (the timer thread calls it every 33 ms; tests call it).
    void advanceMarkers();

    struct Marker
    {
        int channel;
        int note;
        int stage;
        float position;
    };
    // The markers, oldest first.
    std::vector<Marker> getMarkers() const;
    bool isMarkerTimerRunning() { return juce::HighResolutionTimer::isTimerRunning(); }
    int getDragMode() const noexcept { return dragMode; }
    std::array<float, 4> getSegmentWidths() const;

    const int egIndex;

private:
    void hiResTimerCallback() override;
    float stageMilliseconds (int stage) const;

    std::array<juce::RangedAudioParameter*, 4> stageParameters {};
    juce::RangedAudioParameter* legatoParameter = nullptr;
    int dragMode = none;
    int selectedIndex = -1;
    juce::Point<float> lastDragPosition;
    juce::Point<float> downPosition;
    float startCurvature = 0.0f;
    Curve shapeAtPress;   // the processor's curve when the button went down
    juce::Colour background;

    // Guarded by markerLock.
    HeldNotes markers;
    std::array<juce::Point<float>, HeldNotes::capacity + 1> drawingPoints {};
    std::array<float, 4> segmentWidths {};
    juce::CriticalSection markerLock;

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeEditor)
};

} // namespace vost
