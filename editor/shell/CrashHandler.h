#pragma once

// The standalone program's crash report: on a fatal signal the stack is
// written to "crash.txt" in the user content folder. Only the standalone
// program installs it; inside a host it would replace the host's signal
// handlers for the whole process, and test runners install none.
//
// The report is written with signal-safe calls only: the folder is opened
// beforehand (prepare), and the handler opens the file relative to it and
// writes the frames with backtrace_symbols_fd.
//
// Threads: prepare and install on the message thread; writeReport in the
// signal context of the failing thread.

#include <juce_core/juce_core.h>

namespace vost::crash
{

// Opens the folder the report goes to (replacing an earlier one); false when
// it is not a folder. Loads what the unwinder needs, so the handler does not.
bool prepare (const juce::File& folder);

// Registers the handler with JUCE (standalone program only).
void install();

// Signal-safe: writes the report into the prepared folder, replacing an
// earlier one. Does nothing when no folder was prepared.
void writeReport() noexcept;

// The prepared folder's descriptor is closed (tests).
void reset();

} // namespace vost::crash
