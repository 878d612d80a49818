#pragma once

#include <QtGlobal>

namespace quill {

// A run of a client's document in UTF-16 code units, the units every position
// exchanged with a host counts in. An unknown location travels as an absent
// range (std::optional), never as a sentinel value.
struct TextRange {
    qint64 location = 0;
    qint64 length = 0;

    qint64 end() const { return location + length; }
    bool operator==(const TextRange &) const = default;
};

} // namespace quill
