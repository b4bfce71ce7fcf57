#pragma once

namespace vost
{

// What the arpeggiator needs of the object that holds it (the synth): one
// call that silences the instrument. The synth implements it by resetting its
// instrument's voices.
class ArpeggiatorOwner
{
public:
    virtual ~ArpeggiatorOwner() = default;

    // Stops every sounding voice at once (no release tail). Called on the
    // audio thread at the start of a block that follows a change of
    // "ARP enabled" or "ARP latch", and inside Arpeggiator::reset on the
    // thread that resets the synth. Must not allocate or wait.
    virtual void resetVoices() = 0;
};

} // namespace vost
