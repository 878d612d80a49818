// A real Qt 6 application for the input-method tests: one window with a plain
// line edit and a password line edit. It says "ready <pid>" on standard output once its
// window is shown, then takes commands on standard input, one a line, and
// answers each with "ok":
//   focus plain|secret       moves the keyboard focus to that field
//   text plain|secret TEXT   sets a field's text, the cursor at its end
//   quit

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void answer(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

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
    layout->addWidget(plain);
    layout->addWidget(secret);
    window.resize(320, 120);
    window.show();
    window.activateWindow();
    plain->setFocus();

    const auto field = [&](const QString &name) { return name == QLatin1String("secret") ? secret : plain; };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[4096];
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            application.quit();
            return;
        }
        const QString line = QString::fromUtf8(buffer).chopped(1);
        const QString command = line.section(u' ', 0, 0);
        const QString target = line.section(u' ', 1, 1);
        if (command == QLatin1String("focus")) {
            field(target)->setFocus();
        } else if (command == QLatin1String("text")) {
            field(target)->setText(line.section(u' ', 2));
            field(target)->end(false);
        } else if (command == QLatin1String("quit")) {
            application.quit();
            return;
        }
        answer("ok");
    });
    answer("ready " + QByteArray::number(qint64(getpid())));
    return application.exec();
}
