#pragma once

#include <QWidget>

namespace quill {

// A command for the user to run in a terminal, as it is typed: monospace, on
// one line that never wraps (a break inside it, after a hyphen say, reads as
// two words), selectable, with a button that copies it exactly.
class CommandLine final : public QWidget {
public:
    CommandLine(const QString &command, const QString &copyTitle, QWidget *parent = nullptr);

    // The command under a line that introduces it ("Or start IBus in a
    // terminal:"), as one block to add where the command is offered.
    static QWidget *withIntroduction(const QString &introduction, const QString &command, const QString &copyTitle);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quill
