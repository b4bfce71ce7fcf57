/*
 * Links the pointer and the display parameters to an OpenGL renderer that comes and goes with its
 * context. The context callbacks create and destroy the renderer, so message-thread code takes
 * rendererLock and checks for null before using it. Touches go straight to the renderer, while
 * parameter changes pass through the hand-over to handleMessage. Both can lead to requestFrame,
 * and the timer then does the drawing and stops itself once nothing moves.
 */
#include "editor/keyboard/RibbonKeyboard.h"

#include "editor/keyboard/OpenGLAvailability.h"
#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

namespace ribbonKeyboardView
{
// The position in this list is the slot number in displayParameters, so the slot constants below
// depend on the order.
const char* const displayIds[11] { "display blobby", "display blobby colour", "display blobby size", "display frets",
                                   "display note names", "ribbon scale", "ribbon root note", "ribbon base note",
                                   "ribbon octave", "ribbon width", "ribbon height" };
constexpr size_t fretsSlot = 3;
constexpr size_t noteNamesSlot = 4;
constexpr size_t firstShapeSlot = 5; // this slot and every later one change what the surface shows
constexpr int framesPerSecond = 60;
} // namespace ribbonKeyboardView

V2RibbonKeyboard::V2RibbonKeyboard (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : editor (editorToUse), processor (processorToUse)
{
    setName ("Touch keyboard");
    setOpaque (true);
    context.setRenderer (this);
    context.setMultisamplingEnabled (false);
    context.setContinuousRepainting (false);
    context.setComponentPaintingEnabled (true);
    context.setTextureMagnificationFilter (juce::OpenGLContext::nearest);
    context.setSwapInterval (1);
    // Attached only after the set-up above, since JUCE wants the renderer and multisampling chosen
    // before attachment.
    if (displayOffersOpenGL())
        context.attachTo (*this);

    if (processor != nullptr)
        if (auto* tree = processor->getValueTreeState())
            for (size_t k = 0; k < displayParameters.size(); ++k)
                if (auto* parameter = tree->getParameter (ribbonKeyboardView::displayIds[k]))
                {
                    // An ID the tree does not know leaves its slot null, which the destructor and
                    // handleMessage allow for.
                    displayParameters[k] = parameter;
                    handOver.watch (*parameter);
                    parameter->addListener (this);
                }
    if (editor != nullptr)
        editor->addListener (this);
}

V2RibbonKeyboard::~V2RibbonKeyboard()
{
    for (auto* parameter : displayParameters)
        if (parameter != nullptr)
            parameter->removeListener (this);
    if (editor != nullptr)
        editor->removeListener (this);
    stopTimer();
    // Detaching here lets openGLContextClosing release the renderer while the lock and the other
    // members still exist. JUCE expects the renderer to be changed only on a detached context,
    // hence the order.
    context.detach();
    context.setRenderer (nullptr);
}

void V2RibbonKeyboard::setRenderSize (float width, float height)
{
    // Kept as well as passed on, because newOpenGLContextCreated gives the stored size to a
    // renderer made later.
    renderWidth = width;
    renderHeight = height;
    {
        const juce::ScopedLock sl (rendererLock);
        if (renderer != nullptr)
            renderer->setRenderSize (width, height);
    }
    requestFrame();
}

void V2RibbonKeyboard::requestFrame()
{
    frameWanted = true;
    // Starting a running timer again would reset its countdown, so steady dragging could keep
    // putting the tick off.
    if (! isTimerRunning())
        startTimerHz (ribbonKeyboardView::framesPerSecond);
}

void V2RibbonKeyboard::drawOneFrame (bool softwareDrawing)
{
    // The software drawing is the view's own painting: a repaint also makes
    // the context draw a frame (which paces the tick). Without it, a frame
    // leaves the view's painted image alone.
    if (softwareDrawing)
        repaint();
    else if (context.isAttached())
        context.triggerRepaint();
}

void V2RibbonKeyboard::timerCallback()
{
    bool moving = false, software = false;
    {
        const juce::ScopedLock sl (rendererLock);
        if (renderer != nullptr)
        {
            moving = renderer->isMoving();
            software = renderer->usesSoftwareDrawing();
        }
    }
    if (! moving && ! frameWanted)
    {
        stopTimer();
        return;
    }
    frameWanted = false;
    drawOneFrame (software);
}

void V2RibbonKeyboard::setRenderingActive (bool active)
{
    if (active)
    {
        if (! context.isAttached() && displayOffersOpenGL())
            context.attachTo (*this);
        return;
    }
    {
        // The dialog may take the release of a held finger: end its note now.
        const juce::ScopedLock sl (rendererLock);
        if (renderer != nullptr)
            renderer->resetTouches();
    }
    // Freed only after resetTouches, because the renderer was given these addresses as identities.
    // A later drag from such a source finds no identity and is not passed on.
    pressedSources.clear();
    // Done with the lock released: detaching waits for the render thread, whose callbacks may
    // themselves be waiting for this lock.
    context.detach();
}

// Stored copies are compared with the event's source by value, and the address of the matching
// copy is the finger's identity. It stays the same from press to release, even when other fingers
// are added, since the array holds pointers.
const void* V2RibbonKeyboard::identityOf (const juce::MouseInputSource& source) const
{
    for (auto* stored : pressedSources)
        if (*stored == source)
            return stored;
    return nullptr;
}

void V2RibbonKeyboard::mouseDown (const juce::MouseEvent& e)
{
    auto* identity = identityOf (e.source);
    if (identity == nullptr)
        identity = pressedSources.add (new juce::MouseInputSource (e.source));
    {
        const juce::ScopedLock sl (rendererLock);
        if (renderer != nullptr)
            renderer->touchDownOrMove (identity, 0, e);
    }
    requestFrame();
}

// A source that is not down here (its press went to a dialog that has since
// closed the context) is left alone: the library would take its unknown
// identity for a fault and reset every finger still playing.
void V2RibbonKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    auto* identity = identityOf (e.source);
    {
        const juce::ScopedLock sl (rendererLock);
        if (renderer != nullptr && identity != nullptr)
            renderer->touchDownOrMove (identity, 1, e);
    }
    requestFrame();
}

void V2RibbonKeyboard::mouseUp (const juce::MouseEvent& e)
{
    auto* identity = identityOf (e.source);
    if (identity == nullptr)
        return;
    {
        const juce::ScopedLock sl (rendererLock);
        if (renderer != nullptr)
            renderer->touchUp (identity);
    }
    // Removing deletes the copy, so it has to follow touchUp. Counting down keeps the indices
    // still to be visited valid.
    for (int i = pressedSources.size(); --i >= 0;)
        if (pressedSources.getUnchecked (i) == identity)
            pressedSources.remove (i);
    requestFrame();
}

void V2RibbonKeyboard::paint (juce::Graphics& g)
{
    const juce::ScopedLock sl (rendererLock);
    // Black covers the time without a context or a renderer. While OpenGL does the drawing nothing
    // is painted here, and renderOpenGL supplies the picture.
    if (renderer != nullptr && renderer->usesSoftwareDrawing())
        renderer->paintSoftware (g, getLocalBounds().toFloat());
    else if (! context.isAttached() || renderer == nullptr)
        g.fillAll (juce::Colours::black);
}

void V2RibbonKeyboard::newOpenGLContextCreated()
{
    // The GL set-up runs on a local object without the lock, so the message thread is not held up
    // by it and never sees a half-made renderer.
    auto made = std::make_unique<V2RibbonKeyboard3D> (*processor, &context);
    made->initialiseGL();
    made->setShowFrets (showFrets);
    made->setShowNoteNames (showNoteNames);
    {
        const juce::ScopedLock sl (rendererLock);
        made->setRenderSize (renderWidth, renderHeight);
        renderer = std::move (made);
    }
    // The new renderer's first frames: its root markers start with a glow.
    juce::MessageManager::callAsync ([safeThis = selfReference] {
        // The view may be deleted before this message is delivered; the safe pointer is then null.
        if (safeThis != nullptr)
            safeThis->requestFrame();
    });
}

void V2RibbonKeyboard::renderOpenGL()
{
    // Only this thread replaces the renderer while frames are drawn.
    if (renderer != nullptr)
        renderer->render();
}

void V2RibbonKeyboard::openGLContextClosing()
{
    const juce::ScopedLock sl (rendererLock);
    if (renderer == nullptr)
        return;
    // GL objects have to be released while the context still exists, and a pending asynchronous
    // update is cancelled before its target is destroyed.
    renderer->releaseGL();
    renderer->cancelPendingUpdate();
    renderer.reset();
}

// f runs with the lock held, so it should be brief, and it must not keep the reference: the
// renderer can be destroyed once the lock is released.
bool V2RibbonKeyboard::withRenderer (const std::function<void (V2RibbonKeyboard3D&)>& f)
{
    const juce::ScopedLock sl (rendererLock);
    if (renderer == nullptr)
        return false;
    f (*renderer);
    return true;
}

void V2RibbonKeyboard::parameterValueChanged (int parameterIndex, float newValue)
{
    handOver.changed (parameterIndex, newValue);
}

void V2RibbonKeyboard::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (editor == nullptr || change == nullptr)
        return;
    const auto isSlot = [&] (size_t slot) {
        return displayParameters[slot] != nullptr && displayParameters[slot]->getParameterIndex() == change->parameterIndex;
    };
    bool shown = false;
    {
        const juce::ScopedLock sl (rendererLock);
        if (isSlot (ribbonKeyboardView::fretsSlot))
        {
            // Stored even when there is no renderer, so that the next one starts with it. Values
            // from 0.5 upward mean on.
            showFrets = change->newValue >= 0.5f;
            if (renderer != nullptr)
                renderer->setShowFrets (showFrets);
            shown = true;
        }
        else if (isSlot (ribbonKeyboardView::noteNamesSlot))
        {
            showNoteNames = change->newValue >= 0.5f;
            if (renderer != nullptr)
                renderer->setShowNoteNames (showNoteNames);
            shown = true;
        }
        // Slots 5 to 10 only ask for a new frame. Slots 0 to 2 are matched nowhere in this method,
        // so their changes draw nothing.
        for (size_t slot = ribbonKeyboardView::firstShapeSlot; slot < displayParameters.size(); ++slot)
            shown = shown || isSlot (slot);
    }
    // Drawn at the frame clock's next tick, once every listener of the
    // parameter (the synth's, which reshapes the surface, too) has run.
    if (shown)
        requestFrame();
}

} // namespace vost
