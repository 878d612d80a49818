/*
 * Turns a scripted HTTP server into an analytics endpoint that tests can question. The server
 * keeps the raw requests, and batches are parsed from them afresh on each inspection. Whether a
 * batch was accepted is not read back from the server: it comes from a list of planned answers,
 * matched to requests by arrival index.
 */
#include "LoopbackAnalyticsCollector.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quill::test {

namespace {

const QByteArray kPath = "/batch";

ScriptedAnswer accepted()
{
    return ScriptedAnswer::json(200, R"({"status":"Ok"})");
}

} // namespace

LoopbackAnalyticsCollector::LoopbackAnalyticsCollector()
{
    m_server.answer("POST", kPath, accepted());
}

QString LoopbackAnalyticsCollector::host() const
{
    return m_server.baseUrl().toString();
}

void LoopbackAnalyticsCollector::answerNext(QList<ScriptedAnswer> answers)
{
    std::lock_guard lock(m_mutex);
    // Pads the plan so that its next entry has the arrival index of the next request, and drops
    // older plans not yet reached. With 3 batches received, a planned 500 lands at index 3 as
    // false.
    m_plannedAcceptance.resize(m_server.receivedCount(), true);
    for (const ScriptedAnswer &answer : answers)
        m_plannedAcceptance.append(answer.kind == ScriptedAnswer::Kind::respond && answer.status >= 200 && answer.status <= 299);
    answers.append(accepted());
    m_server.script("POST", kPath, std::move(answers));
}

QList<LoopbackAnalyticsCollector::Batch> LoopbackAnalyticsCollector::batches() const
{
    std::lock_guard lock(m_mutex);
    QList<Batch> out;
    const QList<ReceivedRequest> received = m_server.received();
    for (qsizetype i = 0; i < received.size(); ++i) {
        const QJsonObject body = QJsonDocument::fromJson(received[i].body).object();
        Batch batch;
        batch.apiKey = body.value(QStringLiteral("api_key")).toString();
        for (const QJsonValue &event : body.value(QStringLiteral("batch")).toArray())
            batch.events.append(event.toObject());
        batch.contentType = received[i].headers.value("Content-Type").value_or(QByteArray());
        batch.accepted = i < m_plannedAcceptance.size() ? m_plannedAcceptance[i] : true;
        out.append(std::move(batch));
    }
    return out;
}

int LoopbackAnalyticsCollector::batchCount() const
{
    return m_server.receivedCount();
}

// Takes no lock itself, because batches() locks the mutex, which is not recursive.
QList<QJsonObject> LoopbackAnalyticsCollector::acceptedEvents() const
{
    QList<QJsonObject> events;
    for (const Batch &batch : batches())
        if (batch.accepted)
            events.append(batch.events);
    return events;
}

} // namespace quill::test
