#include "editor/framework/XYPad.h"

#include "editor/framework/Colours.h"
#include "editor/framework/LookAndFeel.h"
#include "plugin/CalveronAudioProcessor.h"
#include "synth/modulation/ModulationSlots.h"

namespace vost
{

namespace xyPadDrawing
{
constexpr float letterFontHeight = 16.0f;
constexpr int letterBox = 20;
constexpr float lineThickness = 2.0f;
constexpr int backgroundInset = 10;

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

void V2ParameterXYPad::writeParameters()
{
    vectorX->setValueNotifyingHost (xyPad::vectorXToWrite (static_cast<int> (mode), point.x));
    vectorY->setValueNotifyingHost (xyPad::vectorYToWrite (point.y));
}

void V2ParameterXYPad::mouseDown (const juce::MouseEvent& event)
{
    processor->undoManager.beginNewTransaction();
    const bool wasDragging = dragging;
    dragging = xyPad::grabsDot (point, getWidth(), getHeight(), event.position.x, event.position.y);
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
    writeParameters();
    repaint();
}

void V2ParameterXYPad::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    writeParameters();
    dragging = false;
    vectorX->endChangeGesture();
    vectorY->endChangeGesture();
    repaint();
}

void V2ParameterXYPad::mouseDoubleClick (const juce::MouseEvent&)
{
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
        point.x = mode != 0.0f ? static_cast<float> (xyPad::centreColumn) : vectorX->getValue() * steps;
    }
    else if (index != models->getParameterIndex())
        return;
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
            letter ("B", "source2", cx, static_cast<int> (0.25 * h));
            letter ("C", "source3", cx, static_cast<int> (0.75 * h) - xyPadDrawing::letterBox);
        }
        letter ("D", "source4", cx, h - xyPadDrawing::letterBox);
    }

    const auto centre = xyPad::dotCentre (point, w, h);
    const int sourceCount = static_cast<int> (xyPadDrawing::realValue (*models));
    g.setColour (xyPad::dotColour (currentMode, sourceCount, centre, w, h, getColour ("source1"), getColour ("source2"),
                                   getColour ("source3"), getColour ("source4")));
    const int radius = xyPad::dotDiameter / 2;
    g.fillEllipse (static_cast<float> (centre.x - radius), static_cast<float> (centre.y - radius),
                   static_cast<float> (xyPad::dotDiameter), static_cast<float> (xyPad::dotDiameter));
}

void V2ParameterXYPad::midiMessagesReceived (const std::vector<juce::MidiMessage>& messages)
{
    for (const auto& message : messages)
    {
        if (message.isNoteOn())
        {
            followModulation (sourceNote, message.getNoteNumber());
            followModulation (sourceVelocity, message.getVelocity());
        }
        else if (message.isNoteOff())
        {
            followModulation (sourceReleaseVelocity, message.getVelocity());
        }
        else if (message.isAftertouch())
        {
            followModulation (sourceAftertouch, message.getAfterTouchValue());
        }
        else if (message.isChannelPressure())
        {
            followModulation (sourcePressure, message.getChannelPressureValue());
        }
        else if (message.isController())
        {
            const int number = message.getControllerNumber();
            const int value = message.getControllerValue();
            switch (number)
            {
                case 1: followModulation (sourceModWheel, value); break;
                case 7: followModulation (sourceVolume, value); break;
                case 11: followModulation (sourceExpression, value); break;
                case 74: followModulation (sourceSlide, value); break;
                default:
                    for (int k = 0; k < 4; ++k)
                        if (auto* cc = processor->getValueTreeState()->getParameter ("MM" + juce::String (k) + " cc"))
                            if (static_cast<int> (xyPadDrawing::realValue (*cc)) == number)
                                followModulation (sourceCc14 + k, value);
                    break;
            }
        }
    }
}

void V2ParameterXYPad::followModulation (int source, int value)
{
    if (processor->synth == nullptr)
        return;
    const auto rows = processor->synth->getModulationSources();
    const auto& row = rows[static_cast<std::size_t> (source)];
    const float tableValue = row.table[static_cast<std::size_t> (juce::jlimit (0, 127, value))];
    const float steps = static_cast<float> (xyPad::gridSteps);
    for (const auto& route : row.destinations)
    {
        if (! route.enabled)
            continue;
        if (route.destination == destinationMorphVectorX)
        {
            point.x = tableValue * steps;
            repaint();
        }
        else if (route.destination == destinationMorphVectorY)
        {
            point.y = steps - tableValue * steps;
            repaint();
        }
    }
}

} // namespace vost
