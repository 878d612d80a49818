#pragma once

#include "platform/enums/EnumTable.h"

#include <QList>

#include <algorithm>

namespace quill {

// The failures a validator found: each once, listed in raw-value order
// whatever order the checks ran in.
template<RawValueEnum Failure>
class FailureSet {
public:
    void failIf(bool failed, Failure failure)
    {
        if (failed && !m_failures.contains(failure))
            m_failures.append(failure);
    }

    QList<Failure> sorted() const
    {
        QList<Failure> list = m_failures;
        std::sort(list.begin(), list.end(), [](Failure a, Failure b) { return rawValue(a) < rawValue(b); });
        return list;
    }

private:
    QList<Failure> m_failures;
};

} // namespace quill
