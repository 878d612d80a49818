#pragma once

#include "platform/inputsources/ActiveEngineWatch.h"
#include "platform/inputsources/ContextListeners.h"

namespace quill::test {

// The daemon's active engine as the test sets it (`switchTo`), telling its
// listeners as the daemon's signal would.
class FakeActiveEngineWatch final : public ActiveEngineWatch {
public:
    std::optional<QString> engine() override { return m_engine; }
    void onChanged(QObject *context, std::function<void()> changed) override { m_changed.add(context, std::move(changed)); }

    void switchTo(std::optional<QString> engine)
    {
        m_engine = std::move(engine);
        m_changed.tell();
    }

private:
    std::optional<QString> m_engine;
    ContextListeners m_changed;
};

} // namespace quill::test
