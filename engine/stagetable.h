#pragma once
// The built-in stages: each row is the file word, then the names it answers to
// (the first canonical).
#include <cstddef>

extern const char* const kStageTable[];
extern const size_t kStageTableRows;

// The pipeline option keywords, each the full keyword then its short form.
extern const char* const kOptionKeywordRows[];
extern const size_t kOptionKeywordRowCount;
