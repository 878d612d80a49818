// The control-plane endpoints: each builds its request with the common layer,
// checks the status and decodes the answer. Every member hands a copy of the
// client to a coroutine, so the caller's value need not outlive the call.

#include "QuillvaneControlPlaneClient.h"

#include "shared/account/client/ControlPlanePath.h"
#include "shared/account/client/ControlPlaneTexts.h"
#include "shared/resources/config/ConvertConfigDocument.h"
#include "shared/resources/config/ConvertConfigStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quill {

namespace {

using Client = QuillvaneControlPlaneClient;

// A record read from the whole body (a JSON object); the reader's error
// otherwise.
template<class T>
ControlPlaneResult<T> decodeBody(const QByteArray &body)
{
    // Two steps can fail here: the bytes may be no JSON object, or `T::fromJson` may refuse the
    // object. Either error goes back through the same result type.
    const json::Decoded<QJsonObject> object = json::parseObject(body);
    if (!object)
        return std::unexpected(object.error());
    json::Decoded<T> record = T::fromJson(*object);
    if (!record)
        return std::unexpected(record.error());
    return std::move(*record);
}

// One envelope member decoded with `read`: the sync and catalogue "packs",
// the download's "pack".
template<class T>
ControlPlaneResult<T> decodeEnvelope(const QByteArray &body, const std::function<T(json::ObjectReader &)> &read)
{
    const json::Decoded<QJsonObject> object = json::parseObject(body);
    if (!object)
        return std::unexpected(object.error());
    // `read` returns a plain T and so cannot report a failure itself. The reader is asked at the
    // end, and `finish` decides whether the value or an error goes back.
    json::ObjectReader reader(*object);
    T value = read(reader);
    return reader.finish(std::move(value));
}

// Sends, then checks the status; the answer when it is 2xx.
QCoro::Task<ControlPlaneResult<HttpResponse>> sendValidated(Client client, ControlPlaneRequest request)
{
    // `client` and `request` are parameters by value, so they live in the coroutine's own frame
    // across this wait. An error from building or sending is returned as it is, since there is no
    // status to check yet.
    ControlPlaneResult<HttpResponse> response = co_await client.send(request);
    if (!response)
        co_return response;
    if (auto valid = Client::validate(*response); !valid)
        co_return std::unexpected(valid.error());
    co_return response;
}

// The record a 2xx answer's whole body holds.
template<class T>
QCoro::Task<ControlPlaneResult<T>> fetchRecord(Client client, ControlPlaneRequest request)
{
    // The body is decoded only after the status check, so the error body of a 4xx or 5xx is not
    // mistaken for a malformed T.
    ControlPlaneResult<HttpResponse> response = co_await sendValidated(std::move(client), std::move(request));
    if (!response)
        co_return std::unexpected(response.error());
    co_return decodeBody<T>(response->body);
}

// One member of a 2xx answer's envelope, decoded by `read`.
template<class T>
QCoro::Task<ControlPlaneResult<T>> fetchEnvelope(Client client, ControlPlaneRequest request,
                                                 std::function<T(json::ObjectReader &)> read)
{
    ControlPlaneResult<HttpResponse> response = co_await sendValidated(std::move(client), std::move(request));
    if (!response)
        co_return std::unexpected(response.error());
    co_return decodeEnvelope<T>(response->body, read);
}

// For calls where the status alone tells the outcome: an empty or non-JSON body in a 2xx answer
// still counts as success.
QCoro::Task<ControlPlaneResult<void>> sendIgnoringBody(Client client, ControlPlaneRequest request)
{
    ControlPlaneResult<HttpResponse> response = co_await sendValidated(std::move(client), std::move(request));
    if (!response)
        co_return std::unexpected(response.error());
    co_return {};
}

// Shared by the sync and catalogue calls, which use the same member name and differ only in the
// record type.
template<class T>
QList<T> readPacks(json::ObjectReader &reader)
{
    return reader.recordList<T>(QStringLiteral("packs"), &T::fromJson);
}

LexiconSyncPack readPack(json::ObjectReader &reader)
{
    return reader.record<LexiconSyncPack>(QStringLiteral("pack"), &LexiconSyncPack::fromJson);
}

// "/v1/language-packs/<id>/<action>", the identifier as one escaped segment.
std::optional<QString> packPath(const QString &packId, const char *action)
{
    // "a/b" with the action "download" gives "/v1/language-packs/a%2Fb/download", so the
    // identifier cannot add a path level. An empty one or ".." gives no path, and the callers then
    // stop before sending.
    const std::optional<QString> segment = encodedPathSegment(packId);
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/v1/language-packs/") + *segment + u'/' + QLatin1String(action);
}

// Takes the clock as a pointer because the coroutine outlives the call that started it; the clock
// must live until the task ends. Failures return before the store is written, so the stored
// document stays in use.
QCoro::Task<ControlPlaneResult<bool>> refreshConvertConfigTask(Client client, ConvertConfigStore store,
                                                               const Clock *clock)
{
    // Answers false without touching the network. The caller cannot tell this from a 304, as false
    // only means that nothing new was stored.
    if (store.wasCheckedRecently(clock->now()))
        co_return false;

    ControlPlaneRequest request = ControlPlaneRequest::get(QStringLiteral("/v1/convert-config"));
    // Makes the request conditional, so that an unchanged document can be answered by a 304
    // without a body. With no cached tag the header is left out and the full document is asked
    // for.
    if (const std::optional<QString> etag = store.cachedETag())
        request.headers.set("If-None-Match", etag->toUtf8());
    // Uses `send` and not `sendValidated`, which would turn the 304 into an error before it could
    // be handled below.
    ControlPlaneResult<HttpResponse> response = co_await client.send(request);
    if (!response)
        co_return std::unexpected(response.error());
    // 304 first: the status check would refuse it.
    if (response->status == 304) {
        // Reads the clock again, since the wait for the answer may have taken long; the check is
        // recorded at the time the answer was handled.
        store.markNotModified(clock->now());
        co_return false;
    }
    if (auto valid = Client::validate(*response); !valid)
        co_return std::unexpected(valid.error());
    // Decoded in full before the store is touched, so a malformed answer does not replace the
    // document already held.
    ControlPlaneResult<ConvertConfigDocument> document = decodeBody<ConvertConfigDocument>(response->body);
    if (!document)
        co_return std::unexpected(document.error());
    // The tag is optional. It is passed to the store together with its document, so that a later
    // `If-None-Match` speaks of the content that was kept.
    std::optional<QString> etag;
    if (const std::optional<QByteArray> value = response->headers.value("ETag"))
        etag = QString::fromUtf8(*value);
    store.store(*document, etag);
    co_return true;
}

QCoro::Task<ControlPlaneResult<std::optional<QString>>> pollDeviceTokenTask(Client client, QString deviceCode,
                                                                           TextPicker texts)
{
    // The device-code grant of OAuth 2.0 (RFC 8628). `client_id` comes from the same function as
    // in `requestDeviceCode`, because the code was issued to that client.
    const QJsonObject body{
        {QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")},
        {QStringLiteral("device_code"), deviceCode},
        {QStringLiteral("client_id"), client.deviceClientID()},
    };
    const ControlPlaneRequest request = ControlPlaneRequest::post(QStringLiteral("/api/auth/device/token"), std::nullopt, body);
    // The raw answer is needed here: while the user has not yet decided, the server replies with
    // an error status, which `sendValidated` would report as a failure.
    ControlPlaneResult<HttpResponse> response = co_await client.send(request);
    if (!response)
        co_return std::unexpected(response.error());

    if (response->isSuccess()) {
        // A success body that does not read counts as "no token yet".
        const ControlPlaneResult<TokenBody> token = decodeBody<TokenBody>(response->body);
        co_return token ? token->accessToken : std::nullopt;
    }

    // Serves both as the text for an unreadable error body and for codes not singled out below,
    // such as "expired_token".
    const QString expired = texts(ControlPlaneTexts::signInCodeExpired);
    const int status = response->status;
    // A body without a readable `error` ends the polling: a 500 with an HTML page is returned as a
    // server error with the code "http_500".
    const ControlPlaneResult<ErrorBody> error = decodeBody<ErrorBody>(response->body);
    if (!error || !error->error)
        co_return std::unexpected(QuillvaneControlPlaneError::server(status, QStringLiteral("http_") + QString::number(status), expired));
    const QString &code = *error->error;
    // Both codes mean that the user has not finished yet, so both come back as an absent token.
    // The caller is not told which one it was and gets no hint to lengthen its interval.
    if (code == u"authorization_pending" || code == u"slow_down")
        co_return std::nullopt;
    if (code == u"access_denied")
        co_return std::unexpected(QuillvaneControlPlaneError::server(status, code, texts(ControlPlaneTexts::signInDenied)));
    co_return std::unexpected(QuillvaneControlPlaneError::server(status, code, expired));
}

QCoro::Task<ControlPlaneResult<BetterAuthUser>> fetchCurrentSessionTask(Client client, QString accessToken,
                                                                        TextPicker texts)
{
    ControlPlaneRequest request = ControlPlaneRequest::get(QStringLiteral("/api/auth/get-session"), std::move(accessToken));
    ControlPlaneResult<HttpResponse> response = co_await sendValidated(std::move(client), std::move(request));
    if (!response)
        co_return std::unexpected(response.error());
    // Three outcomes follow a 2xx status: a decoded session gives its user, bytes that are no JSON
    // give `invalidResponse`, and JSON that does not decode as a session gives the 401 below.
    const ControlPlaneResult<BetterAuthCurrentSession> session = decodeBody<BetterAuthCurrentSession>(response->body);
    if (session)
        co_return BetterAuthUser(session->user);
    // Bytes that are no JSON at all are a broken answer, not a verdict on the session.
    if (!json::parseValue(response->body))
        co_return std::unexpected(QuillvaneControlPlaneError::invalidResponse());
    // Built locally although the server answered 2xx, so that callers testing for a 401 treat a
    // missing user like a refused token.
    co_return std::unexpected(QuillvaneControlPlaneError::server(401, QStringLiteral("authentication_required"),
                                                                 texts(ControlPlaneTexts::sessionExpired)));
}

QCoro::Task<ControlPlaneResult<LexiconSyncPack>> downloadTask(Client client, QString packId, std::optional<QString> bearer)
{
    // Worked out before the request exists: an identifier that cannot form one segment ends the
    // task with `invalidResponse`, and nothing is sent.
    const std::optional<QString> path = packPath(packId, "download");
    if (!path)
        co_return std::unexpected(QuillvaneControlPlaneError::invalidResponse());
    ControlPlaneRequest request = ControlPlaneRequest::get(*path, std::move(bearer));
    std::function<LexiconSyncPack(json::ObjectReader &)> read = readPack;
    co_return co_await fetchEnvelope<LexiconSyncPack>(std::move(client), std::move(request), std::move(read));
}

QCoro::Task<ControlPlaneResult<void>> purchaseTask(Client client, QString packId, QString bearer)
{
    const std::optional<QString> path = packPath(packId, "purchase");
    if (!path)
        co_return std::unexpected(QuillvaneControlPlaneError::invalidResponse());
    // The empty object is still a body: "{}" goes out with a JSON Content-Type. Leaving the
    // argument out would send no body at all.
    ControlPlaneRequest request = ControlPlaneRequest::post(*path, std::move(bearer), QJsonObject());
    co_return co_await sendIgnoringBody(std::move(client), std::move(request));
}

QCoro::Task<ControlPlaneResult<void>> uploadTelemetryTask(Client client, QList<NetworkTelemetrySample> samples)
{
    // Written before anything is sent: a sample that cannot be written sends nothing.
    QByteArray body = "{\"samples\":[";
    // Joins the samples' own JSON texts by hand: two samples give {"samples":[a,b]}, and an empty
    // list gives {"samples":[]}, which is still sent.
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const auto text = samples[i].toJsonText();
        // The path names the place of the fault: a bad field "x" in the third sample is reported
        // as "samples[2].x".
        if (!text)
            co_return std::unexpected(JsonEncodeError{QStringLiteral("samples[%1].%2").arg(i).arg(text.error().path)});
        if (i > 0)
            body += ',';
        body += *text;
    }
    body += "]}";
    ControlPlaneRequest request = ControlPlaneRequest::post(QStringLiteral("/v1/telemetry/network"));
    // Set directly, because the text is already encoded and `post` only takes an object that it
    // would encode itself.
    request.body = std::move(body);
    co_return co_await sendIgnoringBody(std::move(client), std::move(request));
}

QCoro::Task<std::expected<void, TelemetryFlushFailure>> flushTelemetryTask(Client client,
                                                                           QList<NetworkTelemetrySample> samples)
{
    const ControlPlaneResult<void> uploaded = co_await uploadTelemetryTask(std::move(client), std::move(samples));
    // Reduces the failure to the name of its error type; the message and the details of the answer
    // do not reach the reporter.
    if (!uploaded)
        co_return std::unexpected(TelemetryFlushFailure{errorTypeName(uploaded.error())});
    co_return {};
}

QJsonObject deviceBody(const QString &deviceID)
{
    return QJsonObject{{QStringLiteral("device_id"), deviceID}};
}

} // namespace

QCoro::Task<ControlPlaneResult<QuillvaneClientPolicy>> Client::fetchClientPolicy() const
{
    // Sent without a bearer, so it also works before anyone has signed in.
    return fetchRecord<QuillvaneClientPolicy>(*this, ControlPlaneRequest::get(QStringLiteral("/v1/client-policy")));
}

QCoro::Task<ControlPlaneResult<bool>> Client::refreshConvertConfig(ConvertConfigStore store, const Clock &clock) const
{
    // The store is moved into the task, but only the address of `clock` is, so the caller must
    // keep the clock alive until the task has finished.
    return refreshConvertConfigTask(*this, std::move(store), &clock);
}

QCoro::Task<ControlPlaneResult<QList<LexiconSyncPack>>> Client::fetchLexiconSync(std::optional<QString> bearer) const
{
    // The bearer is optional here: without one no Authorization header is sent, and the service
    // decides what to answer.
    return fetchEnvelope<QList<LexiconSyncPack>>(
        *this, ControlPlaneRequest::get(QStringLiteral("/v1/lexicon/sync"), std::move(bearer)), readPacks<LexiconSyncPack>);
}

QCoro::Task<ControlPlaneResult<QList<LexiconCatalogItem>>> Client::fetchLanguagePackCatalog(std::optional<QString> bearer) const
{
    return fetchEnvelope<QList<LexiconCatalogItem>>(
        *this, ControlPlaneRequest::get(QStringLiteral("/v1/language-packs/catalog"), std::move(bearer)),
        readPacks<LexiconCatalogItem>);
}

QCoro::Task<ControlPlaneResult<void>> Client::purchaseLanguagePack(QString packId, QString bearer) const
{
    return purchaseTask(*this, std::move(packId), std::move(bearer));
}

QCoro::Task<ControlPlaneResult<LexiconSyncPack>> Client::downloadLanguagePack(QString packId, std::optional<QString> bearer) const
{
    return downloadTask(*this, std::move(packId), std::move(bearer));
}

QCoro::Task<ControlPlaneResult<QuillvaneDeviceCodeGrant>> Client::requestDeviceCode() const
{
    return fetchRecord<QuillvaneDeviceCodeGrant>(
        *this, ControlPlaneRequest::post(QStringLiteral("/api/auth/device/code"), std::nullopt,
                                         QJsonObject{{QStringLiteral("client_id"), deviceClientID()}}));
}

QCoro::Task<ControlPlaneResult<std::optional<QString>>> Client::pollDeviceToken(QString deviceCode, TextPicker texts) const
{
    return pollDeviceTokenTask(*this, std::move(deviceCode), std::move(texts));
}

QCoro::Task<ControlPlaneResult<BetterAuthUser>> Client::fetchCurrentSession(QString accessToken, TextPicker texts) const
{
    return fetchCurrentSessionTask(*this, std::move(accessToken), std::move(texts));
}

QCoro::Task<ControlPlaneResult<ManagedCredentialIssue>> Client::issueInferenceCredential(QString bearer, QString deviceID) const
{
    return fetchRecord<ManagedCredentialIssue>(
        *this, ControlPlaneRequest::post(QStringLiteral("/v1/inference-credentials"), std::move(bearer), deviceBody(deviceID)));
}

QCoro::Task<ControlPlaneResult<ManagedRefreshToken>> Client::issueRefreshToken(QString bearer, QString deviceID) const
{
    return fetchRecord<ManagedRefreshToken>(
        *this, ControlPlaneRequest::post(QStringLiteral("/v1/credential-refresh-token"), std::move(bearer), deviceBody(deviceID)));
}

QCoro::Task<ControlPlaneResult<QuillvaneWalletSummary>> Client::fetchWallet(QString bearer) const
{
    return fetchRecord<QuillvaneWalletSummary>(*this, ControlPlaneRequest::get(QStringLiteral("/v1/wallet"), std::move(bearer)));
}

QCoro::Task<ControlPlaneResult<void>> Client::revokeSession(QString bearer) const
{
    // Passes no object, unlike `deleteUser`, so this POST has neither a body nor a Content-Type.
    return sendIgnoringBody(*this, ControlPlaneRequest::post(QStringLiteral("/v1/session/revoke"), std::move(bearer)));
}

QCoro::Task<ControlPlaneResult<void>> Client::deleteUser(QString bearer) const
{
    // The explicit empty object makes the body "{}"; without it the request would go out with no
    // body.
    return sendIgnoringBody(*this, ControlPlaneRequest::post(QStringLiteral("/api/auth/delete-user"), std::move(bearer), QJsonObject{}));
}

QCoro::Task<ControlPlaneResult<void>> Client::uploadNetworkTelemetry(QList<NetworkTelemetrySample> samples) const
{
    return uploadTelemetryTask(*this, std::move(samples));
}

NetworkTelemetryFlush Client::networkTelemetryFlush() const
{
    // The lambda is no coroutine itself. It passes its client by value to the task, so a flush
    // under way does not depend on the lambda staying alive.
    return [client = *this](QList<NetworkTelemetrySample> samples) {
        return flushTelemetryTask(client, std::move(samples));
    };
}

} // namespace quill
