/*
 * Draws the morph dot and turns drags on it into writes of the two vector parameters. Two
 * positions are kept apart: the one the parameters give, and the one a sounding voice plays,
 * refreshed on the editor's tick. getGridPoint chooses between them for painting and for grabbing
 * alike. Parameter changes come back as messages, so position and mode are updated on the message
 * thread, whoever made the change. The pixel, grid and colour arithmetic is left to the xyPad
 * functions.
 */
#include "editor/framework/XYPad.h"

#include "editor/framework/Colours.h"
#include "editor/framework/LookAndFeel.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/SynthInstrument.h"
#include "synth/SynthVoiceBank.h"

namespace vost
{

namespace xyPadDrawing
{
constexpr float letterFontHeight = 16.0f;
constexpr int letterBox = 20;
constexpr float lineThickness = 2.0f;
constexpr int backgroundInset = 10;

// The parameter's current value in its own units; the clamp keeps the conversion from being given
// a proportion outside 0 to 1.
float realValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue()));
}
} // namespace xyPadDrawing


V2ParameterXYPad::V2ParameterXYPad (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse)
    : editor (editorToUse), processor (processorToUse)
{
    auto* tree = processor->getValueTreeState();
    vectorX = tree->getParameter ("vector x");
    vectorY = tree->getParameter ("vector y");
    models = tree->getParameter ("models");
    morphLinear = tree->getParameter ("morph linear");
    for (auto* parameter : { vectorX, vectorY, models, morphLinear })
    {
        jassert (parameter != nullptr);
        handOver.watch (*parameter);
        parameter->addListener (this);
    }

    // Read directly, because the listeners only report later changes. The mode has to come first:
    // it decides whether the column follows vector x or is pinned to the centre.
    mode = static_cast<float> (static_cast<int> (xyPadDrawing::realValue (*morphLinear)));
    point = xyPad::gridPointForValues (static_cast<int> (mode), vectorX->getValue(), vectorY->getValue());

    if (editor != nullptr)
        editor->addListener (this);
}

V2ParameterXYPad::~V2ParameterXYPad()
{
    if (editor != nullptr)
        editor->removeListener (this);
    for (auto* parameter : { vectorX, vectorY, models, morphLinear })
        parameter->removeListener (this);
}

// Sends the stored point to both parameters. In the linear modes vector x gets the centre column
// whatever point.x holds. Callers open a change gesture on both parameters first and close it
// afterwards.
void V2ParameterXYPad::writeParameters()
{
    vectorX->setValueNotifyingHost (xyPad::vectorXToWrite (static_cast<int> (mode), point.x));
    vectorY->setValueNotifyingHost (xyPad::vectorYToWrite (point.y));
}

void V2ParameterXYPad::mouseDown (const juce::MouseEvent& event)
{
    processor->undoManager.beginNewTransaction();
    const bool wasDragging = dragging;
    dragMoved = false;
    // Tested against the drawn position, which is the voice's while one sounds, so the dot can be
    // grabbed where it is seen. A press elsewhere leaves dragging false, and mouseDrag and mouseUp
    // then do nothing.
    dragging = xyPad::grabsDot (getGridPoint(), getWidth(), getHeight(), event.position.x, event.position.y);
    if (dragging)
    {
        vectorX->beginChangeGesture();
        vectorY->beginChangeGesture();
    }
    if (dragging != wasDragging)
        repaint();
}

void V2ParameterXYPad::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging)
        return;
    point = xyPad::gridPointForMouse (event.position.x, event.position.y, getWidth(), getHeight());
    // From here on getGridPoint returns the dragged point even while a voice sounds; until the
    // first move the dot stays at the voice's position.
    dragMoved = true;
    writeParameters();
    repaint();
}

void V2ParameterXYPad::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    // The last write belongs inside the gesture, so it comes before the two end calls. After a
    // press without a move it writes the parameters' own point, not the voice's.
    writeParameters();
    dragging = false;
    vectorX->endChangeGesture();
    vectorY->endChangeGesture();
    repaint();
}

void V2ParameterXYPad::mouseDoubleClick (const juce::MouseEvent&)
{
    // Rows count down from the top while vector y counts up, hence the subtraction: a default of
    // 0.25 lands three quarters of the way down. No transaction is begun here, since the mouseDown
    // of the same click has already done so.
    point = { vectorX->getDefaultValue() * static_cast<float> (xyPad::gridSteps),
              static_cast<float> (xyPad::gridSteps) - vectorY->getDefaultValue() * static_cast<float> (xyPad::gridSteps) };
    vectorX->beginChangeGesture();
    vectorY->beginChangeGesture();
    writeParameters();
    vectorX->endChangeGesture();
    vectorY->endChangeGesture();
    repaint();
}

void V2ParameterXYPad::parameterValueChanged (int parameterIndex, float newValue)
{
    // May run on any thread, so neither the point nor the mode is touched here; handleMessage does
    // that.
    handOver.changed (parameterIndex, newValue);
}

void V2ParameterXYPad::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const AsyncCreateMessage*> (&message);
    if (change == nullptr)
        return;

    const float steps = static_cast<float> (xyPad::gridSteps);
    const int index = change->parameterIndex;
    if (index == vectorX->getParameterIndex())
        point.x = mode != 0.0f ? static_cast<float> (xyPad::centreColumn) : change->newValue * steps;
    else if (index == vectorY->getParameterIndex())
        point.y = steps - change->newValue * steps;
    else if (index == morphLinear->getParameterIndex())
    {
        mode = morphLinear->convertFrom0to1 (change->newValue);
        // While the column was pinned, changes of vector x were not kept in the point, so the
        // parameter is read again on the way back to the free field.
        point.x = mode != 0.0f ? static_cast<float> (xyPad::centreColumn) : vectorX->getValue() * steps;
        // Read in the old mode's field; the next tick reads it in the new.
        heard.reset();
    }
    else if (index != models->getParameterIndex())
        return;
    // A change of the models parameter moves nothing, but it still needs a repaint because the
    // dot's colour depends on it.
    repaint();
}

void V2ParameterXYPad::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour (getColour ("waveBackground"));
    g.fillRect (xyPadDrawing::backgroundInset, xyPadDrawing::backgroundInset, juce::jmax (0, w - 2 * xyPadDrawing::backgroundInset),
                juce::jmax (0, h - 2 * xyPadDrawing::backgroundInset));
    g.setColour (getColour ("black"));
    g.drawRect (0, 0, w, h, 2);

    const int currentMode = static_cast<int> (mode);
    // From modeSingle upwards only the background and the frame are drawn, without lines, letters
    // or dot.
    if (currentMode >= xyPad::modeSingle)
        return;

    g.setFont (LookAndFeel::embeddedFont (xyPadDrawing::letterFontHeight));
    const int cx = w / 2;
    const int cy = h / 2;
    const auto line = [&g] (int x1, int y1, int x2, int y2) {
        g.drawLine (static_cast<float> (x1), static_cast<float> (y1), static_cast<float> (x2), static_cast<float> (y2),
                    xyPadDrawing::lineThickness);
    };
    const auto letter = [&g] (const char* text, const char* colourKey, int x, int y) {
        g.setColour (getColour (colourKey));
        g.drawText (text, x, y, xyPadDrawing::letterBox, xyPadDrawing::letterBox, juce::Justification::centred, false);
    };

    g.setColour (getColour ("separator"));
    if (currentMode == xyPad::modeOff)
    {
        // The hundredth is cut to a whole number before the multiplication: a width of 250 gives
        // 2, so 16 pixels. Below a width of 100 the marks have no length.
        const int s = 8 * static_cast<int> (w * 0.01);
        line (cx - s, cy, cx + s, cy);
        line (cx, cy - s, cx, cy + s);
        line (cx, 0, cx, s);
        line (cx, h, cx, h - s);
        line (0, cy, s, cy);
        line (w, cy, w - s, cy);
        letter ("A", "source1", 0, 0);
        letter ("B", "source2", w - xyPadDrawing::letterBox, 0);
        letter ("C", "source3", w - xyPadDrawing::letterBox, h - xyPadDrawing::letterBox);
        letter ("D", "source4", 0, h - xyPadDrawing::letterBox);
    }
    else
    {
        line (cx - 1, 0, cx - 1, h);
        letter ("A", "source1", cx, 0);
        if (currentMode == xyPad::modeOn)
        {
            // B and C sit nearly at the thirds of the walk from A down to D: at a height of 200
            // their boxes start at 50 and 130.
            letter ("B", "source2", cx, static_cast<int> (0.25 * h));
            letter ("C", "source3", cx, static_cast<int> (0.75 * h) - xyPadDrawing::letterBox);
        }
        letter ("D", "source4", cx, h - xyPadDrawing::letterBox);
    }

    // The colour is taken from the same inset centre the dot is drawn at, so the two agree at the
    // edges.
    const auto centre = xyPad::dotCentre (getGridPoint(), w, h);
    const int sourceCount = static_cast<int> (xyPadDrawing::realValue (*models));
    g.setColour (xyPad::dotColour (currentMode, sourceCount, centre, w, h, getColour ("source1"), getColour ("source2"),
                                   getColour ("source3"), getColour ("source4")));
    const int radius = xyPad::dotDiameter / 2;
    g.fillEllipse (static_cast<float> (centre.x - radius), static_cast<float> (centre.y - radius),
                   static_cast<float> (xyPad::dotDiameter), static_cast<float> (xyPad::dotDiameter));
}

void V2ParameterXYPad::midiMessagesReceived (const std::vector<juce::MidiMessage>&)
{
    // The tick only: what the notes and controllers do to the morph position
    // is read from the voices that play them.
    followVoices();
}

xyPad::GridPoint V2ParameterXYPad::getGridPoint() const noexcept
{
    // A drag that has moved wins, then the sounding voice, then the parameters.
    return (dragging && dragMoved) || ! heard.has_value() ? point : *heard;
}

void V2ParameterXYPad::followVoices()
{
    if (processor == nullptr || ! isVisible() || ! onScreen.canBeSeen (*this))
        return;
    std::optional<xyPad::GridPoint> now;
    if (const auto position = xyPad::heardMorphPosition (*processor))
        now = xyPad::gridPointForMorphPosition (static_cast<int> (mode), position->x, position->y);
    // Compares what is drawn before and after, not the voice positions themselves: during a moved
    // drag both are the dragged point, so a moving voice causes no repaint.
    const auto drawn = getGridPoint();
    heard = now;
    const auto next = getGridPoint();
    if (next.x != drawn.x || next.y != drawn.y)
        repaint();
}

namespace xyPad
{
std::optional<juce::Point<float>> heardMorphPosition (CalveronAudioProcessor& processor)
{
    if (processor.synth == nullptr)
        return std::nullopt;
    auto& bank = processor.synth->getInstrument().getVoiceBank();
    // Counts down and stops at the first active voice, so with voices 2 and 5 sounding, 5 decides.
    for (int i = SynthVoiceBank::numVoices; --i >= 0;)
    {
        auto& voice = bank.getVoice (i);
        if (voice.isActive())
            return juce::Point<float> (voice.displayX.load (std::memory_order_relaxed),
                                       voice.displayY.load (std::memory_order_relaxed));
    }
    return std::nullopt;
}
} // namespace xyPad

} // namespace vost
