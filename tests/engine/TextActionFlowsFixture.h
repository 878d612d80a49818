#pragma once

#include "tests/engine/AIClientFixture.h"

#include <QJsonObject>

namespace quill::test {

// The text actions of an AI client in managed mode against the loopback AI
// service, with the default configuration document and the built-in
// language packs.
class TextActionFlowsFixture : public AIClientFixture {
public:
    explicit TextActionFlowsFixture(LoopbackHttpServer::Scheme scheme) : AIClientFixture(scheme) {}

    void SetUp() override
    {
        AIClientFixture::SetUp();
        settings = managedSettings();
    }

    TextActionOutcome convert(const QString &text, const std::optional<QString> &context = std::nullopt)
    {
        return runTask(client(settings).convert(text, context));
    }
    TextActionOutcome polish(const QString &text) { return runTask(client(settings).polish(text)); }
    TextActionOutcome explain(const QString &text, std::optional<bool> preferChinese)
    {
        return runTask(client(settings).explain(text, preferChinese));
    }

    // The bodies of the model requests, in order.
    QList<QJsonObject> bodies() const
    {
        QList<QJsonObject> list;
        for (const ReceivedRequest &request : modelRequests())
            list.append(bodyOf(request));
        return list;
    }
    // The system prompt and the user message of a Responses body.
    static QString instructions(const QJsonObject &body) { return body["instructions"].toString(); }
    static QString input(const QJsonObject &body) { return body["input"].toString(); }

    ConvertConfigDocument document() { return context().currentConfig(); }
    void storeDocument(const ConvertConfigDocument &document) { context().configStore().store(document, std::nullopt); }
    LexiconPackStore packs() { return LexiconPackStore(suites, clock, packCache, configCache); }

    static std::optional<OpenAIClientError::Kind> errorKind(const TextActionOutcome &outcome)
    {
        const OpenAIClientError *error = outcome ? nullptr : std::get_if<OpenAIClientError>(&outcome.error());
        return error ? std::optional(error->kind) : std::nullopt;
    }
    // The check names an `invalidConversion` carries; empty for anything else.
    static QStringList failureNames(const TextActionOutcome &outcome)
    {
        const OpenAIClientError *error = outcome ? nullptr : std::get_if<OpenAIClientError>(&outcome.error());
        return error && error->kind == OpenAIClientError::Kind::invalidConversion ? error->failureNames
                                                                                  : QStringList{};
    }

    AISettings settings;
};

} // namespace quill::test
