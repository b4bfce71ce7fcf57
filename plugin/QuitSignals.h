#pragma once

// The standalone program ends on SIGINT (Ctrl-C in its terminal) and SIGTERM
// as it does when its window closes: the application is asked to quit on the
// message thread, so it saves its state first. The signal handler itself
// only writes a byte to a pipe (async-signal-safe); the message loop reads
// it and asks the application to quit. A second signal while that is under
// way ends the program at once (the signal's default action).

namespace vost
{

// Installs the handlers once per process; later calls do nothing. Message
// thread, in a program that runs a JUCEApplication (the standalone); without
// one, or when the pipe cannot be made, it leaves the signals as they are.
void quitOnTerminationSignals();

} // namespace vost
