#pragma once

#include "platform/inputsources/InputSourceSettings.h"
#include "tests/support/inputsources/AnsweredNames.h"

namespace quill::test {

// The desktop's enabled engines in memory; none makes the setting unreadable
// (and every write fail). `refuseWrites` makes writes fail on a readable one.
class FakeInputSourceSettings final : public InputSourceSettings {
public:
    std::optional<QStringList> enabledEngines() override { return answeredNames(engines); }
    bool enableEngine(const QString &engine) override;
    bool disableEngine(const QString &engine) override;
    bool selectEngine(const QString &engine) override;
    std::optional<QString> keyboardLayout() override { return layout; }

    std::optional<QStringList> engines = QStringList();
    std::optional<QString> layout;
    bool refuseWrites = false;
    // The engine the desktop selects at its next start of IBus.
    std::optional<QString> selected;
    // "enable <engine>", "disable <engine>", "select <engine>"
    QStringList calls;
};

} // namespace quill::test
