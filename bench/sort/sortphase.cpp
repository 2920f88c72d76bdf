// The sort phase of the sort stage alone: the records of a file are put in
// the stage's record store and index as the stage does while it collects,
// then the index is sorted on the whole record, ascending, and only that
// sort is timed. Also makes the benchmark's input file.
//   sort_phase MAKE file count    records of 20 to 80 bytes, the same every time
//   sort_phase file [runs]        the sort's time in ms, each run on a fresh index
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "stages/sort/recordstore.h"
#include "stages/sort/sortindex.h"
#include "stages/sort/sortkeys.h"

namespace {

int Make(const char* name, long count)
{
    // Letters, digits and a blank, from a fixed xorshift sequence.
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    uint64_t state = 0x9e3779b97f4a7c15u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string text;
    for (long i = 0; i < count; ++i) {
        const size_t length = 20 + next() % 61;
        for (size_t j = 0; j < length; ++j)
            text += kAlphabet[next() % (sizeof kAlphabet - 1)];
        text += '\n';
    }
    std::ofstream out(name, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "MAKE") == 0)
        return Make(argv[2], std::atol(argv[3]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: sort_phase MAKE file count | sort_phase file [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    CSortKeys keys;
    keys.m_List.push_back({1, 2147483647, ' ', false, true});
    CRecordStore store;
    std::vector<const char*> records;  // in the store
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        records.push_back(store.Add(std::string_view(text.data() + start, end - start)));
        start = end + 1;
    }

    // Each run indexes the records afresh, then times the sort and the
    // merge that reads the records back in order, as the stage writes them.
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        CSortIndex index(keys);
        for (const char* stored : records)
            index.Add(CRecordStore::View(stored), stored);
        const auto begin = std::chrono::steady_clock::now();
        index.Sort([] { return false; });
        std::vector<const char*> order;
        order.reserve(index.Size());
        for (const char* stored = index.Next(); stored != nullptr; stored = index.Next())
            order.push_back(stored);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
        for (size_t i = 1; i < order.size(); ++i) {
            if (keys.Compare(CRecordStore::View(order[i - 1]), CRecordStore::View(order[i])) > 0) {
                std::fprintf(stderr, "not sorted at %zu\n", i);
                return 1;
            }
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("%zu records: sort phase %.1f ms (median of %d; fastest %.1f, slowest %.1f)\n", records.size(),
                times[times.size() / 2], runs, times.front(), times.back());
    return 0;
}
