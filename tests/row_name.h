#pragma once
// Rows of a parameterised table print as their name: failures read well, and test names that
// CTest discovers stay the same from build to build (no bytes of the row in them).
#include <ostream>

#define VYR_PRINT_ROW_BY_NAME(Row)                                                                                     \
    [[maybe_unused]] void PrintTo(const Row& row, std::ostream* os) {                                                  \
        *os << row.name;                                                                                               \
    }
