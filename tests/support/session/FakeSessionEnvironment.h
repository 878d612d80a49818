#pragma once

#include "platform/session/SessionEnvironment.h"

#include <QStringList>

namespace quill::test {

// A user manager's environment in memory; none: no manager answers.
class FakeSessionEnvironment final : public SessionEnvironment {
public:
    std::optional<QMap<QString, QString>> variables() override { return values; }
    Status set(const QString &name, const QString &value) override;
    Status unset(const QString &name) override;

    std::optional<QMap<QString, QString>> values = QMap<QString, QString>();
    bool refuseWrites = false;
    QStringList calls; // "set NAME=value", "unset NAME"
};

} // namespace quill::test
