/*
 * Formats a printf-style message and its arguments straight to standard output.
 */
#include "ribbon/RibbonReport.h"

#include <cstdarg>
#include <cstdio>

void ribbonReport(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}
