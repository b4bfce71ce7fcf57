/*
 * Ties the freely edited curve of the base class to one LFO, reading its curve from the processor
 * and supplying the function that writes it back.
 */
#include "editor/curves/LfoEditor.h"

#include "plugin/CalveronAudioProcessor.h"

namespace vost
{

LfoEnvelopeEditor::LfoEnvelopeEditor (CalveronAudioProcessorEditor* editorToUse, CalveronAudioProcessor* processorToUse,
                                      int index)
    : FreeCurveEditor (editorToUse, processorToUse, index, "lfo"), lfoIndex (index)
{
    setName ("LFO" + juce::String (index + 1) + " curve");
    segments = { { 0.5f, 1.0f, 2.0f, 97.0f }, { 1.0f, 0.5f, -2.0f, 110.0f }, { 0.5f, 0.0f, 2.0f, 106.0f },
                 { 0.0f, 0.5f, -2.0f, 97.0f } };
}

CurveEditorBase::Curve LfoEnvelopeEditor::readCurve() const
{
    return processor->getLfoCurve (lfoIndex);
}

V2UndoableAction<CurveEditorBase::Curve>::Apply LfoEnvelopeEditor::curveSetter() const
{
    // Captures the processor, not this editor, so a stored setter does not depend on the editor's
    // lifetime.
    return [owner = processor] (int index, Curve curve) { owner->setLfoCurve (index, curve); };
}

} // namespace vost
