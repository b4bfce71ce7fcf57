#include "editor/analysis/AnalysisWorker.h"

#include <vector>

namespace vost
{

namespace analysisWorker
{

// Holds retired workers until they have finished; polled on the message
// thread. At shutdown it waits for what is left.
class Graveyard : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~Graveyard() override
    {
        stopTimer();
        for (auto& worker : workers)
            worker->stopThread (10000);
        workers.clear();
        clearSingletonInstance();
    }

    void add (std::unique_ptr<AnalysisWorker> worker)
    {
        workers.push_back (std::move (worker));
        startTimer (50);
    }

    // Deletes the finished ones; true when none is left.
    bool collect()
    {
        for (auto it = workers.begin(); it != workers.end();)
            it = (*it)->isThreadRunning() ? std::next (it) : workers.erase (it);
        if (workers.empty())
            stopTimer();
        return workers.empty();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Graveyard)

private:
    void timerCallback() override { collect(); }

    std::vector<std::unique_ptr<AnalysisWorker>> workers;
};

JUCE_IMPLEMENT_SINGLETON (Graveyard)

} // namespace analysisWorker

AnalysisWorker::AnalysisWorker (const juce::String& threadName, Job jobToRun, std::unique_ptr<AnalysisWorker> before)
    : juce::Thread (threadName), job (std::move (jobToRun)), previous (std::move (before))
{
    if (previous != nullptr)
        previous->signalThreadShouldExit();
}

AnalysisWorker::~AnalysisWorker()
{
    // Only finished workers are deleted (see retire); this is the last guard.
    stopThread (10000);
    if (previous != nullptr)
        previous->stopThread (10000);
}

void AnalysisWorker::run()
{
    if (previous != nullptr)
    {
        previous->waitForThreadToExit (-1);
        previous.reset();
    }
    if (job)
        job (*this);
}

void AnalysisWorker::retire (std::unique_ptr<AnalysisWorker> worker)
{
    if (worker == nullptr)
        return;
    worker->signalThreadShouldExit();
    if (! worker->isThreadRunning())
        return; // finished (or never started): deleted here
    analysisWorker::Graveyard::getInstance()->add (std::move (worker));
}

bool AnalysisWorker::waitForRetired (int timeoutMs)
{
    auto* graveyard = analysisWorker::Graveyard::getInstanceWithoutCreating();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (graveyard != nullptr && ! graveyard->collect())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

} // namespace vost
