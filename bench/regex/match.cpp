// The regex object's whole-text match alone, without the record hand-off:
// each line of a file matched as locate matches a record, against the
// string search of the same filter, and (a+)+b on a record of 65,536
// letters a. Best of five passes each.
//   regex_match_bench FILE
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/regex.h"

namespace {

template <class Body>
double BestMilliseconds(Body&& body)
{
    double best = 1e300;
    for (int pass = 0; pass < 5; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best)
            best = took.count();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: regex_match_bench FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string file = buffer.str();
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < file.size();) {
        size_t end = file.find('\n', at);
        if (end == std::string::npos)
            end = file.size();
        lines.emplace_back(file.data() + at, end - at);
        at = end + 1;
    }

    CRegex filter;
    filter.Assign(".*x z+.*", 2, true);
    size_t regexCount = 0;
    const double regex = BestMilliseconds([&] {
        regexCount = 0;
        for (std::string_view line : lines)
            regexCount += filter.Match(line) == 1 ? 1 : 0;
    });
    size_t stringCount = 0;
    const double string = BestMilliseconds([&] {
        stringCount = 0;
        for (std::string_view line : lines)
            stringCount += memmem(line.data(), line.size(), "x z", 3) != nullptr ? 1 : 0;
    });

    CRegex nested;
    nested.Assign("(a+)+b", 2, true);
    const std::string letters(65536, 'a');
    int nestedResult = -2;
    const double nestedTime = BestMilliseconds([&] { nestedResult = nested.Match(letters); });

    std::printf("%zu lines; .*x z+.* matched %zu (linear %d), x z found in %zu\n", lines.size(), regexCount,
                filter.IsLinear() ? 1 : 0, stringCount);
    std::printf("whole-text match %.1f ms (%.0f ns a line), string search %.1f ms\n", regex,
                regex * 1e6 / static_cast<double>(lines.size()), string);
    std::printf("(a+)+b on 65536 a: %d in %.3f ms\n", nestedResult, nestedTime);
    return regexCount == stringCount && nestedResult == 0 ? 0 : 1;
}
