// Another process on an accessibility bus, for the tests of what the input
// method makes of focus events that are not its field's: it joins the bus
// whose address is its argument, says "ready", then takes commands on
// standard input, one a line, and answers each with "ok":
//   object PATH ROLE EDITABLE   serves an object of that AT-SPI role, editable (1) or not (0)
//   silent                      answers no question from now on
//   focus PATH COUNT            sends COUNT events that PATH gained the focus
//   every PATH MS               sends one every MS milliseconds from now on (0: no more)
//   asked                       answers how many questions came so far, answered or not
// It ends when its standard input does.

#include "tests/platform/ime/desktop/FakeAccessibleApplication.h"
#include "tests/support/ime/LineCommands.h"

#include <QCoreApplication>
#include <QTimer>

using quill::test::answerLine;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    quill::test::FakeAccessibleApplication sender(QStringLiteral("other-application"));
    if (argc < 2 || !sender.join(QString::fromLocal8Bit(argv[1])))
        return 1;
    QString everyPath;
    QTimer every;
    QObject::connect(&every, &QTimer::timeout, [&] { sender.focus(everyPath); });

    quill::test::takeLineCommands(application, [&](const QString &line) {
        const QStringList words = line.split(u' ');
        const QString command = words.value(0);
        const QString path = words.value(1);
        if (command == u"object") {
            sender.setObject(path, quill::test::FakeAccessibleApplication::TextObject::ofRole(
                                       words.value(2).toUInt(), words.value(3) == u"1"));
        } else if (command == u"silent") {
            sender.setSilent();
        } else if (command == u"focus") {
            sender.focus(path, words.value(2).toInt());
        } else if (command == u"every") {
            everyPath = path;
            const int interval = words.value(2).toInt();
            if (interval > 0)
                every.start(interval);
            else
                every.stop();
        } else if (command == u"asked") {
            answerLine(QByteArray::number(sender.questions()));
            return;
        }
        answerLine("ok");
    });
    answerLine("ready");
    return application.exec();
}
