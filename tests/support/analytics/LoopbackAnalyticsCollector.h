#pragma once

#include "tests/support/http/LoopbackHttpServer.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <mutex>

namespace quill::test {

// An analytics collector on 127.0.0.1 (plain HTTP): takes `POST /batch`,
// records each batch and answers 200 unless told otherwise for the next
// batches (a 500, a dropped connection, ...).
class LoopbackAnalyticsCollector {
public:
    struct Batch {
        QString apiKey;
        QList<QJsonObject> events;
        QByteArray contentType;
        bool accepted = false; // answered 2xx
    };

    LoopbackAnalyticsCollector();

    // "http://127.0.0.1:<port>", the host to configure the client with.
    QString host() const;

    // The answers to the next batches, in order; every batch after them is
    // accepted again.
    void answerNext(QList<ScriptedAnswer> answers);

    // Every batch received, in arrival order (a body that is not a batch
    // object shows as one with no key and no events).
    QList<Batch> batches() const;
    int batchCount() const;
    // The events of the accepted batches, in order.
    QList<QJsonObject> acceptedEvents() const;

private:
    LoopbackHttpServer m_server;
    mutable std::mutex m_mutex;
    // Whether the batch of each arrival index is answered 2xx; later ones are.
    QList<bool> m_plannedAcceptance;
};

} // namespace quill::test
