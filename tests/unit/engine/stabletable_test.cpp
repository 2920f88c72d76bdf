// The append-only table of stream records: indexing from other threads while
// one thread appends never sees a half-built element or a moved one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/stabletable.h"

namespace {

struct Item {
    explicit Item(size_t n) : number(n), check(n * 2654435761u) {}
    size_t number;
    size_t check;
};

TEST(StableTable, IndexesOutOfRangeAreNull)
{
    CStableTable<Item> table;
    EXPECT_EQ(nullptr, table.At(0));
    EXPECT_EQ(0u, table.Append(std::make_unique<Item>(0)));
    EXPECT_NE(nullptr, table.At(0));
    EXPECT_EQ(nullptr, table.At(1));
    EXPECT_EQ(nullptr, table.At(static_cast<size_t>(-1)));
}

TEST(StableTable, ConcurrentReadersSeeWholeElementsThatNeverMove)
{
    constexpr size_t kItems = 20000;  // across many chunks
    CStableTable<Item> table;
    std::vector<const Item*> first(kItems, nullptr);
    std::atomic<bool> done{false};
    std::atomic<size_t> faults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done.load()) {
                const size_t size = table.Size();
                for (size_t i = size > 64 ? size - 64 : 0; i < size; ++i) {
                    const Item* item = table.At(i);
                    if (item == nullptr || item->number != i || item->check != i * 2654435761u)
                        faults.fetch_add(1);
                }
            }
        });
    for (size_t i = 0; i < kItems; ++i) {
        EXPECT_EQ(i, table.Append(std::make_unique<Item>(i)));
        first[i] = table.At(i);
    }
    done = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(0u, faults.load());
    ASSERT_EQ(kItems, table.Size());
    for (size_t i = 0; i < kItems; ++i)
        ASSERT_EQ(first[i], table.At(i)) << i;
}

}  // namespace
