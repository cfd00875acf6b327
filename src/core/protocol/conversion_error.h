#pragma once
#include <stdexcept>
#include <string>

namespace vyr {

// A text that cannot be turned into the bytes of its field (an IP part that is no number, a MAC
// with separators, an integer text out of range). Callers decide what the failure means.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace vyr
