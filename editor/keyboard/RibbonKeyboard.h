#pragma once

// The standalone layout's touch surface: owns an OpenGL context, turns mouse
// and touch events into touches of the touch keyboard and hands drawing to
// its renderer (V2RibbonKeyboard3D), which exists only while the context
// does. Follows "display frets" and "display note names" (and listens to the
// three "display blobby" parameters, which change nothing here).
//
// Frames are drawn on demand, not continuously: a touch, a change of a
// display switch or of the surface's shape (scale, root note, base note,
// octave, width, height), a new size or context each ask a 60 Hz frame clock
// for one, and the clock keeps drawing while the renderer says something
// still moves (a finger down, a root marker's glow fading); the renderer
// paces the router's tick off those frames. With nothing moving the clock
// stops and no frame is drawn. JUCE draws one of its own when the window
// needs it (shown, uncovered, resized).
//
// Threads: construction, mouse events, handleMessage, setRenderingActive,
// the frame clock and destruction on the message thread; the three context
// callbacks on the render thread (closing on the thread that detaches). The
// renderer pointer is read and written only under rendererLock. Parameter
// changes from other threads arrive through the hand-over.

#include "editor/framework/ParameterHandOver.h"
#include "editor/keyboard/RibbonKeyboard3D.h"
#include "editor/shell/CalveronAudioProcessorEditor.h"

#include <juce_opengl/juce_opengl.h>

namespace vost
{

class V2RibbonKeyboard : public juce::Component,
                         public CalveronAudioProcessorEditor::Listener,
                         public juce::OpenGLRenderer,
                         public juce::AudioProcessorParameter::Listener,
                         public juce::MessageListener,
                         private juce::Timer
{
public:
    struct AsyncCreateMessage : juce::Message
    {
        AsyncCreateMessage (int index, float value) : parameterIndex (index), newValue (value) {}
        int parameterIndex;
        float newValue;
    };

    V2RibbonKeyboard (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor);
    ~V2RibbonKeyboard() override;

    // Message thread: the size in component pixels, after every layout.
    void setRenderSize (float width, float height);

    // Message thread: attaches the context (a new renderer, a rebooted touch
    // library) or detaches it, ending every note still sounding first.
    void setRenderingActive (bool active);
    bool isRenderingActive() const { return context.isAttached(); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleMessage (const juce::Message&) override;

    bool getShowFrets() const noexcept { return showFrets; }
    bool getShowNoteNames() const noexcept { return showNoteNames; }

    // Message thread: asks for one frame at the frame clock's next tick; the
    // clock then keeps drawing while the picture still moves.
    void requestFrame();
    // Message thread: whether the frame clock runs (something still moves,
    // or a frame was just asked for).
    bool isDrawingFrames() const { return isTimerRunning(); }

    // Runs f with the renderer under the lock (message thread); false when
    // there is none.
    bool withRenderer (const std::function<void (V2RibbonKeyboard3D&)>& f);
    juce::OpenGLContext& getContext() noexcept { return context; }

private:
    const void* identityOf (const juce::MouseInputSource& source) const;
    void timerCallback() override;
    void drawOneFrame (bool softwareDrawing);

    CalveronAudioProcessorEditor* editor;
    CalveronAudioProcessor* processor;
    juce::OwnedArray<juce::MouseInputSource> pressedSources;
    juce::OpenGLContext context;
    juce::CriticalSection rendererLock;
    std::unique_ptr<V2RibbonKeyboard3D> renderer; // guarded by rendererLock
    float renderWidth = 1024.0f, renderHeight = 595.0f;
    // The display switches, then the ribbon parameters that shape the surface.
    std::array<juce::RangedAudioParameter*, 11> displayParameters {};
    ParameterHandOver<AsyncCreateMessage> handOver { *this };
    bool showFrets = true;
    bool showNoteNames = true;
    bool frameWanted = false; // message thread
    // Made on the message thread, copied on the render thread.
    const juce::Component::SafePointer<V2RibbonKeyboard> selfReference { this };

    JUCE_DECLARE_NON_COPYABLE (V2RibbonKeyboard)
};

} // namespace vost
