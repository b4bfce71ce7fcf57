#pragma once

// The sample editor's worker threads ("EncodingThread", "FindLoopThread").
// A worker runs one job on its own snapshot of the sample and settings and
// reports only by a message to the editor (through a SafePointer, so a
// report for a closed editor is dropped). Each job carries its run number;
// the editor drops the results of superseded runs.
//
// A new worker takes over the one it supersedes: it tells it to stop and, on
// its own thread, waits for it before its job starts, so two encodings never
// write at once and the message thread never waits. A worker that must go
// while it still runs (the editor closes) is retired: told to stop and
// deleted on the message thread once it has finished.
//
// Threads: created, started and retired on the message thread; the job runs
// on the worker's thread.

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace vost
{

class AnalysisWorker : public juce::Thread
{
public:
    using Job = std::function<void (AnalysisWorker&)>;

    AnalysisWorker (const juce::String& threadName, Job job, std::unique_ptr<AnalysisWorker> previous);
    ~AnalysisWorker() override;

    void run() override;

    // Tells the worker to stop; deletes it now when it has finished, else
    // once it has (on the message thread). Never waits.
    static void retire (std::unique_ptr<AnalysisWorker> worker);
    // Message thread: waits until every retired worker has finished and is
    // deleted (for tests and shutdown). True when all went in time.
    static bool waitForRetired (int timeoutMs);

private:
    Job job;
    std::unique_ptr<AnalysisWorker> previous;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisWorker)
};

} // namespace vost
