#pragma once

// Message writers of the ribbon library, shared by its finger operations and
// its MIDI output. Internal to vessik_ribbon; message thread only.

#include "ribbon/Ribbon.h"

namespace RibbonMidiOutput
{
// Each writer puts one whole message into the byte queue, or nothing when the
// queue lacks room for all of it. Channels are 0-based.
// Note-ons and note-offs that went out keep noteChannelSounding current.
void writeNoteOn(Ribbon_state* state, int channel, int note, int velocity);
// A note-on of velocity 0 (no 0x80 status is ever written).
void writeNoteOff(Ribbon_state* state, int channel, int note);
void writeBend(Ribbon_state* state, int channel, int bend);
void writeExpression(Ribbon_state* state, int channel, int value);
// NRPN 1223 (parameter 9 / 71) with data entry = note, as one unit.
void writeNoteTie(Ribbon_state* state, int channel, int note);
// RPN 0 (bend sensitivity) = range, then the null RPN, for every finger
// channel in rising order; each channel's five controllers as one unit.
void writeBendRangeSetup(Ribbon_state* state);
} // namespace RibbonMidiOutput
