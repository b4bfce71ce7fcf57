// libFuzzer target for the reader of the update server's answer
// (editor/shell/UpdateDocument.h): any bytes must give a version text or
// nothing, without a crash, a hang or an over-read. Built and run by
// scripts/fuzz-update-document.sh (clang, not part of the normal build).

#include "editor/shell/UpdateDocument.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto version = vost::updateDocument::versionOf (data, size);
    if (version.isNotEmpty())
    {
        // Whatever it accepts is compared by the numbers it holds, which
        // never leave the nine digits an int takes.
        for (const int number : vost::updateDocument::parse (version))
            if (number < 0 || number > 999999999)
                __builtin_trap();
        (void) vost::updateDocument::isNewer (version, "1.1.4");
    }
    return 0;
}
