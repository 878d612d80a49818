/*
 * Fetches the model ids a service offers and turns the answer into a sorted list without repeats.
 * A fetch trims the key, derives the list's address from the base URL, sends one request through
 * the transport and decodes the body; a step that fails ends the coroutine with its own error.
 * Building the address and decoding the body are free functions without state, so they work
 * without a client or a network. The client holds only a pointer to the transport, which has to
 * outlive a fetch still running.
 */
#include "OpenAIModelCatalogClient.h"

#include "platform/text/Text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace quill {

namespace {

// Code-point order of the composed forms: QString's own comparison orders
// UTF-16 units, which puts characters beyond U+FFFF before U+E000..U+FFFF.
bool codePointLess(const QList<uint> &a, const QList<uint> &b)
{
    // U+1F600 thus sorts after U+FF01, though its first UTF-16 unit, 0xD83D, is the smaller. A
    // list that is the beginning of another comes first.
    return std::ranges::lexicographical_compare(a, b);
}

} // namespace

OpenAIModelCatalogClient::OpenAIModelCatalogClient(AISettings settings, SettingsContext context,
                                                   HttpTransport &session)
    : m_settings(std::move(settings)), m_context(std::move(context)), m_session(&session)
{
}

std::optional<QUrl> modelsURLForBaseURL(const QString &baseURL)
{
    QString base = text::trimmingSlashes(text::trimmingWhitespaceAndNewlines(baseURL));
    for (const QString &suffix : {QStringLiteral("/chat/completions"), QStringLiteral("/responses")}) {
        if (base.endsWith(suffix)) {
            base.chop(suffix.size());
            // Without the break, "/responses/chat/completions" would lose both parts.
            break;
        }
    }
    const QUrl url(base + QStringLiteral("/models"), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> OpenAIModelCatalogClient::modelsURL() const
{
    return modelsURLForBaseURL(m_settings.effectiveBaseURL(m_context));
}

json::Decoded<QStringList> decodeModelIDs(const QByteArray &body)
{
    const json::Decoded<QJsonObject> object = json::parseObject(body);
    if (!object)
        return std::unexpected(object.error());
    json::ObjectReader reader(*object);
    const QJsonArray data = reader.array(QStringLiteral("data"));
    // The reader returns an array even when the field is unusable and keeps the error aside, so
    // the error is checked before the array is used.
    if (const auto &error = reader.error())
        return std::unexpected(*error);

    QStringList ids;
    QSet<QString> seen;
    for (qsizetype index = 0; index < data.size(); ++index) {
        const QString path = QStringLiteral("data[%1]").arg(index);
        if (!data.at(index).isObject())
            return std::unexpected(json::DecodeError{path, QStringLiteral("wrong type")});
        json::ObjectReader element(data.at(index).toObject(), path);
        const QString id = element.string(QStringLiteral("id"));
        if (const auto &error = element.error())
            return std::unexpected(*error);
        // The set answers the lookup, the list keeps the order of first appearance: "b", "a", "b",
        // "" gives "b", "a". Ids are compared as received, so two that differ only in composition
        // both stay.
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }

    QList<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(ids.size());
    // The key is composed once per id instead of in each comparison, and the id travels with it so
    // that the service's own spelling is returned.
    for (const QString &id : ids)
        keyed.append({id.normalized(QString::NormalizationForm_C).toUcs4(), id});
    // Ids with equal keys keep the order of the body, which makes the result repeatable.
    std::ranges::stable_sort(keyed, [](const auto &a, const auto &b) { return codePointLess(a.first, b.first); });
    QStringList sorted;
    sorted.reserve(keyed.size());
    for (auto &[key, id] : keyed)
        sorted.append(std::move(id));
    return sorted;
}

QCoro::Task<ModelCatalogResult> OpenAIModelCatalogClient::fetchModelIDs(CancellationToken cancellation) const
{
    // The coroutine gets its own copy of the client in its frame, so the caller may destroy this
    // object while the request is under way.
    return fetch(*this, std::move(cancellation));
}

QCoro::Task<ModelCatalogResult> OpenAIModelCatalogClient::fetch(OpenAIModelCatalogClient client,
                                                                CancellationToken cancellation)
{
    const QString key = text::trimmingWhitespaceAndNewlines(client.m_settings.effectiveAPIKey(client.m_context));
    if (key.isEmpty())
        co_return std::unexpected(OpenAIClientError::of(OpenAIClientError::Kind::missingAPIKey));
    const std::optional<QUrl> url = client.modelsURL();
    if (!url)
        co_return std::unexpected(OpenAIClientError::invalidBaseURL(client.m_settings.effectiveBaseURL(client.m_context)));

    HttpRequest request;
    request.method = "GET";
    request.url = *url;
    request.timeout = kRequestTimeout;
    request.headers.append("Authorization", "Bearer " + key.toUtf8());
    request.headers.append("Accept", "application/json");

    const HttpResult result = co_await client.m_session->send(std::move(request), std::move(cancellation));
    // An error here means that no response came; a refusal by the service arrives as a response
    // and is told apart by its status below.
    if (!result.response)
        co_return std::unexpected(result.response.error());
    const HttpResponse &response = *result.response;
    if (!response.isSuccess())
        co_return std::unexpected(OpenAIClientError::httpStatus(response.status, parseAPIServiceError(response.body)));
    json::Decoded<QStringList> ids = decodeModelIDs(response.body);
    if (!ids)
        co_return std::unexpected(ids.error());
    co_return std::move(*ids);
}

} // namespace quill
