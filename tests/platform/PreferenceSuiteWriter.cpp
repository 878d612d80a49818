// Helper process of PreferenceSuiteTest: writes keys into a suite while the
// test (and another copy of this program) write into the same suite.
//
//   PreferenceSuiteWriter <folder> <suite> <prefix> <count>
//
// Writes <prefix>.<i> = i for i < count, and after each write adds one to the
// integer "counter" with compareAndSet. Exits 0 when every write succeeded
// and the value "fromParent" (written by the test before the start) was read.

#include "platform/prefs/SqlitePreferenceSuites.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: PreferenceSuiteWriter <folder> <suite> <prefix> <count>\n");
        return 2;
    }
    quill::SqlitePreferenceSuites suites(args[1], QStringLiteral("com.example.writer"));
    const auto suite = suites.open(args[2]);
    if (!suite)
        return 3;
    if (suite->string(QStringLiteral("fromParent")).valueOr({}) != QLatin1String("hello"))
        return 4;
    const QString prefix = args[3];
    const int count = args[4].toInt();
    for (int i = 0; i < count; ++i) {
        if (!suite->setInteger(prefix + QLatin1Char('.') + QString::number(i), i))
            return 5;
        // Retry until our increment lands on the value we read.
        for (int attempt = 0;; ++attempt) {
            if (attempt == 100000)
                return 6;
            const auto current = suite->integer(QStringLiteral("counter"));
            const std::optional<quill::PreferenceValue> expected =
                current ? std::optional<quill::PreferenceValue>(*current) : std::nullopt;
            if (suite->compareAndSet(QStringLiteral("counter"), expected, qint64(current.valueOr(0) + 1)))
                break;
        }
    }
    return 0;
}
