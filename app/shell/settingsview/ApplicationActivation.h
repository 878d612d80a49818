#pragma once

#include <QObject>

namespace quill {

// Whether the settings application is the one the user works in, and each
// time it becomes so again (back from the desktop's settings, a browser, the
// text field the user practised in). Pages re-read what may have changed
// outside meanwhile. The program feeds it from the application state; tests
// call `setActive` themselves, since the offscreen platform never changes
// state.
class ApplicationActivation : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isActive() const { return m_active; }
    // Emits `becameActive` when this turns the state from inactive to active.
    void setActive(bool active);

Q_SIGNALS:
    void becameActive();

private:
    bool m_active = false;
};

} // namespace quill
