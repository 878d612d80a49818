#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quill {

// Which application a text client belongs to, read from the name the client
// gives the input-method framework ("gtk3-im:gedit"): the toolkit before the
// first ":" and the application after it. Names that name no application
// ("QIBusInputContext", "gtk3-im:(4242)") have no identifier.
struct HostIdentifier {
    QString toolkit;
    std::optional<QString> identifier;

    bool operator==(const HostIdentifier &) const = default;
};

// Outside input: names that are empty, overlong or hold control characters
// give an empty toolkit and no identifier.
HostIdentifier hostIdentifier(QStringView clientName);

} // namespace quill
