#pragma once

#include <QString>

#include <optional>

namespace quill {

// Keeps the input method the daemon's engine after the user started IBus
// again where it ran before. The new daemon starts on no engine, and the
// desktop's panel switches to the first of its own list once it is up,
// before or after our selection and at no time one can bound. So the
// daemon's switches are followed as it announces them: the first switch to
// another engine that we did not ask for is the panel's, and is undone; the
// next one is the user's choice, and ends the watch, as does the daemon's end.
class EngineAfterStart {
public:
    enum class Step { none, select, stop };

    explicit EngineAfterStart(QString engine) : m_engine(std::move(engine)) {}

    // Once the daemon lists our engine: its engine then (none or empty: it
    // runs none yet, or the watch has not read it).
    Step listed(const std::optional<QString> &engine);
    // We asked the daemon for our engine: its announcement is ours, not the panel's.
    void selecting() { ++m_ownSelections; }
    // The daemon's engine as it announces a switch (none: it ended).
    Step told(const std::optional<QString> &engine);

private:
    QString m_engine;
    int m_ownSelections = 0;
    bool m_panelSwitched = false;
    bool m_heardEngine = false;
};

} // namespace quill
