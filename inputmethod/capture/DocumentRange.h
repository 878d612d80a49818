#pragma once

#include <QtGlobal>

namespace quill {

// A range of a host document in UTF-16 units, as exchanged with the text client.
struct DocumentRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const DocumentRange &) const = default;
};

} // namespace quill
