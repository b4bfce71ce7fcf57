/*
 * Turns SIGINT and SIGTERM into an orderly quit of the running JUCE application. A signal handler
 * may not call into JUCE, so the first signal just sets a flag and writes a byte to a pipe. The
 * event loop watches the other end and requests the quit on the message thread. A second signal
 * gets the system's default action.
 */
#include "plugin/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
int pipeEnds[2] = { -1, -1 };
volatile std::sig_atomic_t quitRequested = 0;

extern "C" void onTerminationSignal (int signalNumber)
{
    if (quitRequested != 0)
    {
        // Asked before and still running: end now, as the signal would.
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
        return;
    }
    quitRequested = 1;
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

void quitOnMessageThread (int fd)
{
    char bytes[16];
    while (::read (fd, bytes, sizeof (bytes)) > 0)
    {
    }
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit(); // saves the state, then quits
}
} // namespace

namespace vost
{

void quitOnTerminationSignals()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (pipeEnds[0] >= 0 || juce::JUCEApplicationBase::getInstance() == nullptr)
        return;
    // Non-blocking ends keep the handler from waiting on a full pipe and let the read loop stop
    // once it is empty.
    if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], quitOnMessageThread);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : { SIGINT, SIGTERM })
        sigaction (signalNumber, &action, nullptr);
}

} // namespace vost
