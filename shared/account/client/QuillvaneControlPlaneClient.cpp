/*
 * Turns the description of a call into a complete HTTP request, sends it and sorts out the answer.
 * Sending starts with the build step, which resolves the path against the origin and adds the
 * identification headers; a failed build ends the call before the transport is touched. The answer
 * comes back whatever its status, and callers run the separate validation step when a status
 * outside 2xx should become an error.
 */
#include "QuillvaneControlPlaneClient.h"

#include <QJsonDocument>

namespace quill {

namespace {

const QString kBuildKey = QStringLiteral("CFBundleVersion");

QCoro::Task<ControlPlaneResult<HttpResponse>> sendBuilt(HttpTransport *session, ControlPlaneResult<HttpRequest> built)
{
    if (!built)
        co_return std::unexpected(built.error());
    HttpResult result = co_await session->send(std::move(*built));
    if (!result.response)
        co_return std::unexpected(result.response.error());
    // Keeps to three-digit statuses: 99 or 1000 becomes `invalidResponse`, while 404 or 500 still
    // passes as an answer.
    if (result.response->status < 100 || result.response->status > 999)
        co_return std::unexpected(QuillvaneControlPlaneError::invalidResponse());
    co_return std::move(*result.response);
}

} // namespace

std::expected<QString, QuillvaneControlPlaneError> QuillvaneControlPlaneClient::buildNumber() const
{
    return buildNumber(bundleInfo ? bundleInfo() : BundleInfo());
}

std::expected<QString, QuillvaneControlPlaneError> QuillvaneControlPlaneClient::buildNumber(const BundleInfo &info)
{
    const auto invalid = std::unexpected(QuillvaneControlPlaneError::invalidBuild());
    const std::optional<QJsonValue> value = info.value(kBuildKey);
    if (!value || !value->isString())
        return invalid;
    const QString text = value->toString();
    qsizetype start = 0;
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        start = 1;
    if (start == text.size())
        return invalid;
    // Checked by hand because `toLongLong` skips surrounding blanks: " 42" would convert, but has
    // to fail here.
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return invalid;
    }
    bool fits = false;
    // Digits beyond the 64-bit range leave `fits` false. "-5" passes the digit check and then
    // fails on `number < 1`, while "+0042" comes out as "42".
    const qint64 number = text.toLongLong(&fits, 10);
    if (!fits || number < 1)
        return invalid;
    return QString::number(number);
}

ControlPlaneResult<HttpRequest> QuillvaneControlPlaneClient::buildRequest(const ControlPlaneRequest &wanted) const
{
    const QUrl relative(wanted.path, QUrl::StrictMode);
    const QUrl url = baseURL.resolved(relative);
    if (!relative.isValid() || !url.isValid() || url.isRelative())
        return std::unexpected(QuillvaneControlPlaneError::invalidResponse());

    HttpRequest request;
    request.url = url;
    request.method = wanted.method;
    request.timeout = requestTimeout;

    const auto build = buildNumber();
    if (!build)
        return std::unexpected(build.error());
    request.headers.set("X-Client-Platform", rawValue(platform).toUtf8());
    request.headers.set("X-Client-Build", build->toUtf8());
    request.headers.set("X-API-Version", "2");
    request.headers.set("X-Client-Channel", "stable");
    request.headers.set("Accept", "application/json");
    if (wanted.bearer)
        request.headers.set("Authorization", "Bearer " + wanted.bearer->toUtf8());
    for (const HttpHeader &field : wanted.headers)
        request.headers.set(field.name, field.value);

    if (wanted.body) {
        request.headers.set("Content-Type", "application/json");
        request.body = *wanted.body;
    }
    return request;
}

// A plain function, not a coroutine, so `this` and `request` are used only until it returns. The
// task carries the built request and the transport pointer, and the transport must therefore live
// until the task ends.
QCoro::Task<ControlPlaneResult<HttpResponse>> QuillvaneControlPlaneClient::send(const ControlPlaneRequest &request) const
{
    // Built here, on the caller's thread; only the wait happens in the task.
    return sendBuilt(session, buildRequest(request));
}

std::expected<void, QuillvaneControlPlaneError> QuillvaneControlPlaneClient::validate(const HttpResponse &response)
{
    if (response.isSuccess())
        return {};
    // Stays at its defaults when the body is no JSON object or does not decode. A 502 with an HTML
    // page is then reported under the code "http_502".
    ServerErrorBody body;
    if (const auto object = json::parseObject(response.body)) {
        if (auto decoded = ServerErrorBody::fromJson(*object))
            body = std::move(*decoded);
    }
    QString code = body.code.value_or(QStringLiteral("http_") + QString::number(response.status));
    return std::unexpected(QuillvaneControlPlaneError::server(response.status, std::move(code), body.message));
}

QString QuillvaneControlPlaneClient::deviceClientID() const
{
    return QStringLiteral("quillvane-") + rawValue(platform);
}

} // namespace quill
