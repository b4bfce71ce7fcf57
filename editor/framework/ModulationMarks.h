#pragma once

// The one rule for a knob's modulation mark: a destination is marked while
// an enabled route of any matrix row targets it. Knobs take their first mark
// from it when they are built; afterwards the matrix editor computes the
// marks once per matrix change and tells every editor listener
// (modulationDisplayChanged with highlight false). The ring's amount is not
// part of the rule: a knob takes it from the selected row's slot parameters.
//
// Threads: message thread only.

#include "synth/modulation/ModulationMatrix.h"

#include <bitset>

class CalveronAudioProcessorEditor;

namespace vost::modulationMarks
{

using Marks = std::bitset<numDestinations>;

// Bit d: an enabled route of any row targets destination d ("None" never).
Marks compute (const ModulationMatrix::SourceRows& rows);

// Tells every listener of the editor each destination's mark, with
// highlight false (so every knob returns to its normal colours).
void send (CalveronAudioProcessorEditor& editor, const Marks& marks);

} // namespace vost::modulationMarks
