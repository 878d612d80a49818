#pragma once

#include <QProcess>
#include <QString>

#include <chrono>

namespace quill::test {

// Another process on an accessibility bus (a second sender): it serves
// objects of its own, with the role the test gives and editable or not,
// sends focus events for them, once or at intervals, and answers questions
// about them at once, or none at all.
class AccessibleSender {
public:
    explicit AccessibleSender(const QString &accessibilityBusAddress);
    ~AccessibleSender();
    AccessibleSender(const AccessibleSender &) = delete;
    AccessibleSender &operator=(const AccessibleSender &) = delete;

    // It joined the bus and takes commands.
    bool isReady() const { return m_ready; }
    qint64 processId() const { return m_process.processId(); }
    bool setObject(const QString &path, quint32 role, bool editable);
    bool setSilent();
    bool focus(const QString &path, int count = 1);
    // One focus event of `path` every `interval` from now on; zero stops them.
    bool focusEvery(const QString &path, std::chrono::milliseconds interval);
    // The questions it was asked so far, answered or not; -1 without an answer.
    int questions();

private:
    // Its one line of answer; empty when none came.
    QByteArray command(const QByteArray &line);

    QProcess m_process;
    bool m_ready = false;
};

} // namespace quill::test
