#pragma once

// The waveform of one LFO ("LFO1" .. "LFO4"): one cycle drawn as a freely
// edited curve (CurveEditor.h), stretched over the width since only the
// proportions of its lengths matter. Until the first refresh it shows the
// built-in sine shape.
//
// Threads: message thread only.

#include "editor/curves/CurveEditor.h"

namespace vost
{

class LfoEnvelopeEditor : public FreeCurveEditor
{
public:
    // lfoIndex 0 .. 3.
    LfoEnvelopeEditor (CalveronAudioProcessorEditor* editor, CalveronAudioProcessor* processor, int lfoIndex);

    const int lfoIndex;

protected:
    Curve readCurve() const override;
    V2UndoableAction<Curve>::Apply curveSetter() const override;
};

} // namespace vost
