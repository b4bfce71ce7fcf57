#pragma once

// Diagnostics of the ribbon library: every inconsistency it finds is printed
// to standard output as a printf-style text (the texts are fixed; some
// deliberately carry no line end). Message thread only; never called on the
// audio thread.
void ribbonReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
