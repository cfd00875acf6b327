#pragma once
#include <ostream>

#include "client/module_outcome.h"

namespace vyr {

// Test failures name an outcome by its word, not by its bytes.
inline void PrintTo(Outcome outcome, std::ostream* os) {
    *os << "Outcome(" << OutcomeText(outcome).toStdString() << ")";
}

} // namespace vyr
