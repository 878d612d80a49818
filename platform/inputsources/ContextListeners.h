#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

namespace quill {

// Callbacks told of one kind of event, each while the object it was added
// with lives. Main thread.
class ContextListeners {
public:
    void add(QObject *context, std::function<void()> work) { m_listeners.emplace_back(context, std::move(work)); }

    void tell()
    {
        std::erase_if(m_listeners, [](const auto &listener) { return listener.first.isNull(); });
        // A listener may add another while it runs.
        const auto now = m_listeners;
        for (const auto &[context, work] : now) {
            if (context)
                work();
        }
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_listeners;
};

} // namespace quill
