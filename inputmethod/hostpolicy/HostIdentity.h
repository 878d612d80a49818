#pragma once

#include <QString>

namespace quill {

// A host application as the input-method framework names it: the identifier
// derived from its client name (empty when the name identifies no
// application) and the toolkit the name came through (empty when unknown).
struct HostIdentity {
    QString identifier;
    QString toolkit;

    // The key the host's learned record is kept under: its identifier, else
    // "unknown:" and the toolkit, so that unnamed clients of different
    // toolkits learn apart, else "unknown".
    QString surfaceKey() const;

    bool operator==(const HostIdentity &) const = default;
};

} // namespace quill
