// A refilled list read on another thread while it is replaced: readers see
// the old list or the new one, never a mixture (run under ThreadSanitizer).

#include "synth/params/Vocabulary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using List = std::vector<std::string>;

TEST(NameList, ReadersNeverSeeAPartialList)
{
    vost::NameList list;
    const List small (3, "a");
    const List large (50, "b");
    list.replace (small);

    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };
    std::thread reader ([&] {
        while (! stop.load())
        {
            const auto seen = list.snapshot();
            if (! (*seen == small || *seen == large))
                torn.fetch_add (1);
        }
    });
    for (int i = 0; i < 2000; ++i)
        list.replace (i % 2 == 0 ? large : small);
    stop.store (true);
    reader.join();

    EXPECT_EQ (torn.load(), 0);
}
} // namespace
