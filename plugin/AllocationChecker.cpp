#include "plugin/AllocationChecker.h"

#include <cstdlib>
#include <execinfo.h>
#include <new>
#include <unistd.h>

// Visibility of the replacement operators: <new> declares them with default
// visibility, which an attribute here cannot override, so a shared object
// that links vessik_rtcheck hides them at link time instead (the library's
// interface adds --exclude-libs for shared and module targets, see
// CMakeLists.txt): inside the plug-in only our own code binds to them and the
// host keeps its own allocator. In an executable (the standalone program, the
// test runners) they replace the operators for the whole process.

namespace
{
std::atomic<int> checkMode { 1 };

// Constant-initialised and trivially destructible, so touching it from inside
// operator new never allocates and registers no thread-exit destructor.
thread_local vost::ThreadAllocationState threadState;

enum class Operation
{
    allocation,
    arrayAllocation,
    deletion,
    arrayDeletion
};

constexpr int standardError = 2;
constexpr int standardOutput = 1;
constexpr int maximumBacktraceFrames = 128;

// Writes with the raw system call: anything that buffers could allocate and
// re-enter the checker.
void writeText (int fd, const char* text) noexcept
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;

    while (length > 0)
    {
        const auto written = ::write (fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t> (written);
    }
}

void writeDecimal (int fd, std::size_t value) noexcept
{
    char digits[24];
    char* end = digits + sizeof (digits) - 1;
    *end = '\0';
    char* start = end;
    do
    {
        *--start = static_cast<char> ('0' + value % 10);
        value /= 10;
    } while (value != 0);
    writeText (fd, start);
}

void warn (Operation operation, std::size_t size) noexcept
{
    switch (operation)
    {
        case Operation::allocation:
        {
            writeText (standardError, "!!! WARNING: Illegal allocation of ");
            writeDecimal (standardError, size);
            writeText (standardError, " bytes\n");
            void* frames[maximumBacktraceFrames];
            const int count = ::backtrace (frames, maximumBacktraceFrames);
            ::backtrace_symbols_fd (frames, count, standardOutput);
            break;
        }
        case Operation::arrayAllocation:
            writeText (standardError, "!!! WARNING: Illegal array allocation of ");
            writeDecimal (standardError, size);
            writeText (standardError, " bytes\n");
            break;
        case Operation::deletion:
            writeText (standardError, "!!! WARNING: Illegal deletion\n");
            break;
        case Operation::arrayDeletion:
            writeText (standardError, "!!! WARNING: Illegal array deletion\n");
            break;
    }
}

// Counts and reports an operation on a thread that may not allocate.
// Returns true when an allocation must fail (mode 2).
bool isRefused (Operation operation, std::size_t size) noexcept
{
    auto& state = threadState;
    if (state.allowed)
        return false;

    state.violated.exchange (true);
    state.violations.fetch_add (1);

    const int mode = checkMode.load (std::memory_order_relaxed);
    if (mode == 1)
        warn (operation, size);
    return mode == 2;
}

void* allocate (Operation operation, std::size_t size)
{
    if (isRefused (operation, size))
        throw std::bad_alloc();

    // malloc (0) may return null; operator new must return a unique pointer.
    if (void* memory = std::malloc (size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* allocateNoThrow (Operation operation, std::size_t size) noexcept
{
    if (isRefused (operation, size))
        return nullptr;
    return std::malloc (size != 0 ? size : 1);
}

void release (Operation operation, void* memory) noexcept
{
    if (memory == nullptr)
        return;
    isRefused (operation, 0);
    std::free (memory);
}
} // namespace

// The plain forms carry the checks. The sized and nothrow forms are replaced
// too and forward to the same checks, so that every block is taken from
// malloc and given back to free whichever form the compiler picks (sized
// deletion is the default in C++17); without them a sanitizer runtime would
// pair our malloc with its own release and report a mismatch. The aligned
// forms are left to the C++ library: they never meet the plain ones.
void* operator new (std::size_t size)
{
    return allocate (Operation::allocation, size);
}

void* operator new[] (std::size_t size)
{
    return allocate (Operation::arrayAllocation, size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow (Operation::allocation, size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow (Operation::arrayAllocation, size);
}

void operator delete (void* memory) noexcept
{
    release (Operation::deletion, memory);
}

void operator delete[] (void* memory) noexcept
{
    release (Operation::arrayDeletion, memory);
}

void operator delete (void* memory, std::size_t) noexcept
{
    release (Operation::deletion, memory);
}

void operator delete[] (void* memory, std::size_t) noexcept
{
    release (Operation::arrayDeletion, memory);
}

void operator delete (void* memory, const std::nothrow_t&) noexcept
{
    release (Operation::deletion, memory);
}

void operator delete[] (void* memory, const std::nothrow_t&) noexcept
{
    release (Operation::arrayDeletion, memory);
}

namespace vost
{

void setAllocationCheckMode (int mode) noexcept
{
    checkMode.store (mode);
}

int getAllocationCheckMode() noexcept
{
    return checkMode.load();
}

bool checkAllocationAllowed() noexcept
{
    auto& state = threadState;
    if (state.allowed)
        return true;

    state.violated.exchange (true);
    state.violations.fetch_add (1);
    return false;
}

ThreadAllocationState& getThreadAllocationState() noexcept
{
    return threadState;
}

ScopedAllocationCheck::ScopedAllocationCheck (int mode) noexcept
    : previouslyAllowed (threadState.allowed),
      previousMode (getAllocationCheckMode()),
      violationsAtStart (threadState.violations.load())
{
    setAllocationCheckMode (mode);
    threadState.allowed = false;
}

ScopedAllocationCheck::~ScopedAllocationCheck()
{
    threadState.allowed = previouslyAllowed;
    setAllocationCheckMode (previousMode);
}

int ScopedAllocationCheck::getViolations() const noexcept
{
    return threadState.violations.load() - violationsAtStart;
}

} // namespace vost
