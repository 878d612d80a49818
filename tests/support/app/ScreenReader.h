#pragma once

#include <QDBusConnection>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace quill::test {

// The AT-SPI states the tests look at (bits of an object's state set).
enum class AccessibleState : int {
    active = 1,
    checked = 4,
    collapsed = 5,
    enabled = 8,
    expandable = 9,
    expanded = 10,
    focusable = 11,
    focused = 12,
    modal = 16,
    selected = 23,
    showing = 25,
};

// One object of an application's accessibility tree as AT-SPI gives it. Its
// text is never read: names and descriptions only, so a password field
// tells nothing of what it holds.
struct AccessibleNode {
    QString service;
    QString path;
    QString role; // "push button", "text", "list item", …
    QString name;
    QString description;
    quint64 states = 0;
    // The window it lies in: its index among the application's windows, and
    // that window's role and name ("dialog Quillvane").
    int window = -1;
    QString windowTitle;
    // Its parent's index in the same reading (-1: a window).
    qsizetype parent = -1;

    bool has(AccessibleState state) const { return states & (quint64(1) << int(state)); }
    bool isWindow() const { return parent < 0; }
};
void PrintTo(const AccessibleNode &node, std::ostream *out);

// An assistive technology on the session's accessibility bus: it reads an
// application's tree, and sends keys and clicks through the registry as a
// screen reader's user does (the registry needs the session's display).
class ScreenReader {
public:
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;

    bool isConnected() const { return m_bus && m_bus->isConnected(); }

    // Every object of the windows of the application that process `pid`
    // runs, parents before their children.
    QList<AccessibleNode> read(qint64 pid);
    // Every object below the registry's root, of every application.
    QList<AccessibleNode> readAll();

    // The names of the objects that label `node` ("labelled by").
    QStringList labelledBy(const AccessibleNode &node);
    // The value a screen reader speaks with a combo box after its label and
    // role (Orca 43): its selected child's name, else its text (none: it
    // says only "Model combo box"). Read of combo boxes only.
    QString comboBoxValue(const AccessibleNode &node);
    // Whether a screen reader takes `node` for a password field (by its
    // role's number, which is what it reads; Qt gives it the name "text").
    bool isPasswordText(const AccessibleNode &node);
    // A text's first selection as offsets, and its length: none without a
    // text interface (its characters themselves are never read).
    struct TextSelection {
        int start = 0;
        int end = 0;
        int length = 0;
    };
    std::optional<TextSelection> selection(const AccessibleNode &node);

    // The control that has the keyboard focus in `reading`.
    static std::optional<AccessibleNode> focus(const QList<AccessibleNode> &reading);
    // The first object of `reading` that shows and matches.
    static std::optional<AccessibleNode> find(const QList<AccessibleNode> &reading,
                                              const std::function<bool(const AccessibleNode &)> &match);

    // Reads `pid`'s tree again until `done` holds for a reading, for at most
    // `timeout`; the last reading, or nothing once the time is up.
    std::optional<QList<AccessibleNode>> waitFor(qint64 pid,
                                                 const std::function<bool(const QList<AccessibleNode> &)> &done,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // A click in the middle of `node`, and a key by its X key symbol
    // (XK_Tab, XK_space, XK_Escape).
    bool click(const AccessibleNode &node);
    bool key(quint32 keysym);

    // What a screen reader speaks at (Orca 43): an object that takes the
    // keyboard focus, one that starts showing (a notification is spoken
    // then), a new name (of the focused control, or the active window), a
    // window that becomes the active one, a field's selection that changes
    // (its selected text is read); with `followInsertedText`, text inserted
    // into a field too (Orca echoes it, a password's as well).
    struct Told {
        enum class Kind { focus, shown, named, activated, selected, inserted };
        Kind kind;
        // Its role and name read as the event is taken in (an object gone by
        // then reads as nameless; Qt's name event carries no name).
        AccessibleNode node;
        // What the event carries: the inserted text.
        QString text = {};
    };
    // From now on, each of those events in the order the bus tells it.
    // Before the application starts, which learns of the bus's listeners as
    // it starts. Needs the process's QCoreApplication.
    void followFocus();
    void followInsertedText();
    // The focus moves told since `followFocus` or the last call of either.
    QList<AccessibleNode> focusMoves();
    // Everything told since `followFocus` or the last call of either.
    QList<Told> told();
    // The notifications among `told`, each as its name; its focus moves.
    static QStringList notifications(const QList<Told> &told);
    static QList<AccessibleNode> focusMoves(const QList<Told> &told);

private:
    void walk(const QString &service, const QString &path, qsizetype parent, int depth, QList<AccessibleNode> &out);
    std::optional<QRect> extents(const AccessibleNode &node);

    std::optional<QDBusConnection> m_bus;
    std::unique_ptr<QObject> m_focusListener;
    QList<Told> m_told;
};
void PrintTo(const ScreenReader::Told &told, std::ostream *out);

} // namespace quill::test
