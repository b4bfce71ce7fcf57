/*
 * Splits crash reporting into work done ahead and work done in the handler. prepare() leaves an
 * open folder descriptor in a shared atomic, and writeReport() needs only that number, so it
 * builds no path while crashing.
 */
#include "editor/shell/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace vost::crash
{

namespace
{

// -1 means that no folder is prepared.
std::atomic<int> folderDescriptor { -1 };

void handleCrash (void*)
{
    writeReport();
}

} // namespace

bool prepare (const juce::File& folder)
{
    // Runs before the checks, so a failed prepare() also drops the earlier folder.
    reset();
    if (! folder.isDirectory())
        return false;
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The first backtrace loads the unwinder (which may allocate); later ones
    // in the handler then only walk the stack.
    void* frames[4];
    ::backtrace (frames, 4);
    folderDescriptor.store (fd);
    return true;
}

void install()
{
    juce::SystemStats::setApplicationCrashHandler (handleCrash);
}

void writeReport() noexcept
{
    const int folder = folderDescriptor.load();
    if (folder < 0)
        return;
    const int fd = ::openat (folder, "crash.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    static constexpr char header[] = "Tevarind Vessik crashed. Stack:\r\n";
    // One less than sizeof leaves out the terminating zero.
    [[maybe_unused]] const auto written = ::write (fd, header, sizeof (header) - 1);
    void* frames[128];
    const int count = ::backtrace (frames, 128);
    ::backtrace_symbols_fd (frames, count, fd);
    ::close (fd);
}

void reset()
{
    // The exchange takes the descriptor out in one step, so it is closed only once.
    const int fd = folderDescriptor.exchange (-1);
    if (fd >= 0)
        ::close (fd);
}

} // namespace vost::crash
