// A real Qt 6 application for the input-method tests: one window with a plain
// line edit, a password line edit, a multi-line text edit and two buttons, as
// a form has them: "Go" (Alt+G, taking no focus) and "Next", which Ctrl+L and
// Return in the line edit move the focus to. It says
// "ready <pid>" on standard output once its window is shown, then takes
// commands on standard input, one a line, and answers each with "ok" unless
// said otherwise:
//   focus plain|secret|edit       moves the keyboard focus to that field
//   text plain|secret TEXT        sets a field's text, the cursor at its end
//   set plain|edit HEX            the same with the text in hex (UTF-8)
//   select plain|edit START END   selects characters START to END
//   get plain|edit                "text <hex of the UTF-8 text> <start> <end>"
//   window                        "window <X window id>"
//   point plain|edit              "point <x> <y>": a point of the field past
//                                 its text, on the screen, for a click
//   focused                       "focused <object name>" of the focus widget
//   pressed                       "pressed <times Go was pressed>"
//   accessible                    "ok" once Qt's bridge to the accessibility bus is up
//   quit

#include "tests/support/ime/LineCommands.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

using quill::test::answerLine;

namespace {

// Answers a question once Qt's bridge to the accessibility bus is up: it
// sends no event before, and comes up in its own time after the window.
class AccessibilityAnswer final : public QAccessible::ActivationObserver {
public:
    AccessibilityAnswer() { QAccessible::installActivationObserver(this); }
    ~AccessibilityAnswer() override { QAccessible::removeActivationObserver(this); }
    void ask()
    {
        if (QAccessible::isActive())
            answerLine("ok");
        else
            m_asked = true;
    }
    void accessibilityActiveChanged(bool active) override
    {
        if (active && std::exchange(m_asked, false))
            answerLine("ok");
    }

private:
    bool m_asked = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("quill field"));
    auto *layout = new QVBoxLayout(&window);
    auto *plain = new QLineEdit(&window);
    plain->setObjectName(QStringLiteral("plain"));
    auto *secret = new QLineEdit(&window);
    secret->setObjectName(QStringLiteral("secret"));
    secret->setEchoMode(QLineEdit::Password);
    auto *edit = new QTextEdit(&window);
    edit->setObjectName(QStringLiteral("edit"));
    edit->setAcceptRichText(false);
    auto *go = new QPushButton(QStringLiteral("&Go"), &window);
    go->setObjectName(QStringLiteral("go"));
    go->setFocusPolicy(Qt::NoFocus);
    int pressed = 0;
    QObject::connect(go, &QPushButton::clicked, [&pressed] { ++pressed; });
    auto *next = new QPushButton(QStringLiteral("Next"), &window);
    next->setObjectName(QStringLiteral("next"));
    const auto focusNext = [next] { next->setFocus(Qt::ShortcutFocusReason); };
    QObject::connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+L")), &window), &QShortcut::activated, focusNext);
    QObject::connect(plain, &QLineEdit::returnPressed, focusNext);
    layout->addWidget(plain);
    layout->addWidget(secret);
    layout->addWidget(edit);
    layout->addWidget(go);
    layout->addWidget(next);
    window.resize(320, 280);
    window.show();
    window.activateWindow();
    plain->setFocus();

    AccessibilityAnswer accessibility;
    const auto field = [&](const QString &name) { return name == QLatin1String("secret") ? secret : plain; };
    const auto isEdit = [](const QString &name) { return name == QLatin1String("edit"); };
    quill::test::takeLineCommands(application, [&](const QString &line) {
        const QString command = line.section(u' ', 0, 0);
        const QString target = line.section(u' ', 1, 1);
        if (command == QLatin1String("focus")) {
            if (isEdit(target))
                edit->setFocus();
            else
                field(target)->setFocus();
        } else if (command == QLatin1String("set")) {
            const QString text = QString::fromUtf8(QByteArray::fromHex(line.section(u' ', 2).toLatin1()));
            if (isEdit(target)) {
                edit->setPlainText(text);
                edit->moveCursor(QTextCursor::End);
            } else {
                field(target)->setText(text);
                field(target)->end(false);
            }
        } else if (command == QLatin1String("select")) {
            const int start = line.section(u' ', 2, 2).toInt();
            const int end = line.section(u' ', 3, 3).toInt();
            if (isEdit(target)) {
                QTextCursor cursor = edit->textCursor();
                cursor.setPosition(start);
                cursor.setPosition(end, QTextCursor::KeepAnchor);
                edit->setTextCursor(cursor);
            } else {
                field(target)->setSelection(start, end - start);
            }
        } else if (command == QLatin1String("get")) {
            QString text;
            int start = 0;
            int end = 0;
            if (isEdit(target)) {
                text = edit->toPlainText();
                start = edit->textCursor().selectionStart();
                end = edit->textCursor().selectionEnd();
            } else {
                QLineEdit *lineEdit = field(target);
                text = lineEdit->text();
                start = lineEdit->hasSelectedText() ? lineEdit->selectionStart() : lineEdit->cursorPosition();
                end = lineEdit->hasSelectedText() ? lineEdit->selectionEnd() : lineEdit->cursorPosition();
            }
            answerLine("text " + text.toUtf8().toHex() + ' ' + QByteArray::number(start) + ' ' + QByteArray::number(end));
            return;
        } else if (command == QLatin1String("point")) {
            QWidget *widget = isEdit(target) ? static_cast<QWidget *>(edit) : field(target);
            const QPoint point = widget->mapToGlobal(QPoint(widget->width() - 8, isEdit(target) ? widget->height() - 8
                                                                                               : widget->height() / 2));
            answerLine("point " + QByteArray::number(point.x()) + ' ' + QByteArray::number(point.y()));
            return;
        } else if (command == QLatin1String("focused")) {
            const QWidget *focused = QApplication::focusWidget();
            answerLine("focused " + (focused ? focused->objectName().toUtf8() : QByteArray("none")));
            return;
        } else if (command == QLatin1String("pressed")) {
            answerLine("pressed " + QByteArray::number(pressed));
            return;
        } else if (command == QLatin1String("window")) {
            answerLine("window " + QByteArray::number(qulonglong(window.winId())));
            return;
        } else if (command == QLatin1String("text")) {
            field(target)->setText(line.section(u' ', 2));
            field(target)->end(false);
        } else if (command == QLatin1String("clipboard")) {
            // What Shift+Insert pastes: "clipboard - HEX".
            QGuiApplication::clipboard()->setText(QString::fromUtf8(QByteArray::fromHex(line.section(u' ', 2).toLatin1())));
        } else if (command == QLatin1String("accessible")) {
            accessibility.ask();
            return;
        } else if (command == QLatin1String("busy")) {
            // Answered first; then the main thread does nothing else for
            // that many milliseconds, as a busy application: keys wait.
            answerLine("ok");
            const int milliseconds = target.toInt();
            QTimer::singleShot(0, [milliseconds] { QThread::msleep(milliseconds); });
            return;
        } else if (command == QLatin1String("quit")) {
            application.quit();
            return;
        }
        answerLine("ok");
    });
    answerLine("ready " + QByteArray::number(qint64(getpid())));
    return application.exec();
}
