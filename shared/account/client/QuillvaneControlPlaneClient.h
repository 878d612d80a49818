#pragma once

#include "platform/bundle/BundleInfo.h"
#include "platform/clock/Clock.h"
#include "platform/http/HttpTransport.h"
#include "platform/locale/TextPicker.h"
#include "shared/account/client/ControlPlaneBodies.h"
#include "shared/account/client/ControlPlaneFailure.h"
#include "shared/account/client/ControlPlaneRequest.h"
#include "shared/records/ManagedInferenceCredential.h"
#include "shared/records/QuillvaneClientPlatform.h"
#include "shared/records/QuillvaneClientPolicy.h"
#include "shared/records/QuillvaneDeviceCodeGrant.h"
#include "shared/records/QuillvaneWalletSummary.h"
#include "shared/resources/lexicon/LexiconCatalogItem.h"
#include "shared/resources/lexicon/LexiconSyncPack.h"
#include "shared/resources/config/ConvertConfigStore.h"
#include "shared/telemetry/NetworkTelemetryReporter.h"
#include "shared/telemetry/NetworkTelemetrySample.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace quill {

// The client of the product's control-plane service: JSON over HTTPS with the
// client identification headers and an optional bearer. A plain value; copies
// share the session (the program's HTTP transport: no cookies ever, nothing
// on disk). It keeps no tokens, no cache and retries nothing: callers
// pass the bearer with each call and decide what to do with failures.
//
// Every operation builds its request and handles the answer on the calling
// (main) thread and awaits only the network. Each operation works on its own
// copy of the client, so the value it was called on may go away meanwhile.
struct QuillvaneControlPlaneClient {
    // The program's services build the client a program uses (platform macos,
    // the control-plane origin, the program's transport and information file).
    QuillvaneControlPlaneClient(HttpTransport &session, QUrl baseURL, std::function<BundleInfo()> bundleInfo)
        : baseURL(std::move(baseURL)), session(&session), bundleInfo(std::move(bundleInfo))
    {
    }

    QuillvaneClientPlatform platform = QuillvaneClientPlatform::macos;
    // The service's origin (scheme and host, no path).
    QUrl baseURL;
    // Not owned; never null.
    HttpTransport *session;
    // The running program's information file, read anew for every request
    // (its "CFBundleVersion" is the build number sent).
    std::function<BundleInfo()> bundleInfo;
    // A request fails after this long without progress.
    std::chrono::milliseconds requestTimeout{60'000};

    // ---- common layer ----

    // "X-Client-Build": the build number written without sign or leading
    // zeros; `invalidBuild` unless "CFBundleVersion" is text holding a
    // base-10 integer of at least 1.
    std::expected<QString, QuillvaneControlPlaneError> buildNumber() const;
    static std::expected<QString, QuillvaneControlPlaneError> buildNumber(const BundleInfo &info);

    // The request `send` would send. Fails (nothing to send) with
    // `invalidResponse` when the path does not form a URL and with
    // `invalidBuild` for a bad build number.
    ControlPlaneResult<HttpRequest> buildRequest(const ControlPlaneRequest &request) const;

    // Builds and sends one request and returns the answer whatever its status.
    QCoro::Task<ControlPlaneResult<HttpResponse>> send(const ControlPlaneRequest &request) const;

    // Passes 200-299; anything else becomes `server(status, code, message)`
    // from the service's error body ("http_<status>" when it names no code).
    static std::expected<void, QuillvaneControlPlaneError> validate(const HttpResponse &response);

    // ---- endpoints ----

    QCoro::Task<ControlPlaneResult<QuillvaneClientPolicy>> fetchClientPolicy() const;
    // Checks for a new configuration document (at most every 30 s by `clock`)
    // and stores it through the application-side store; true when a new one
    // was stored.
    QCoro::Task<ControlPlaneResult<bool>> refreshConvertConfig(ConvertConfigStore store, const Clock &clock) const;
    QCoro::Task<ControlPlaneResult<QList<LexiconSyncPack>>> fetchLexiconSync(std::optional<QString> bearer) const;
    QCoro::Task<ControlPlaneResult<QList<LexiconCatalogItem>>> fetchLanguagePackCatalog(std::optional<QString> bearer) const;
    QCoro::Task<ControlPlaneResult<void>> purchaseLanguagePack(QString packId, QString bearer) const;
    QCoro::Task<ControlPlaneResult<LexiconSyncPack>> downloadLanguagePack(QString packId, std::optional<QString> bearer) const;
    QCoro::Task<ControlPlaneResult<QuillvaneDeviceCodeGrant>> requestDeviceCode() const;
    // One poll of the device authorisation: the access token once granted,
    // absent while pending. `texts` picks the language of the errors it
    // raises itself.
    QCoro::Task<ControlPlaneResult<std::optional<QString>>> pollDeviceToken(QString deviceCode, TextPicker texts) const;
    // The signed-in user's e-mail and identifier. A 2xx body without a user
    // is reported as an expired session (401).
    QCoro::Task<ControlPlaneResult<BetterAuthUser>> fetchCurrentSession(QString accessToken, TextPicker texts) const;
    QCoro::Task<ControlPlaneResult<ManagedCredentialIssue>> issueInferenceCredential(QString bearer, QString deviceID) const;
    QCoro::Task<ControlPlaneResult<ManagedRefreshToken>> issueRefreshToken(QString bearer, QString deviceID) const;
    QCoro::Task<ControlPlaneResult<QuillvaneWalletSummary>> fetchWallet(QString bearer) const;
    QCoro::Task<ControlPlaneResult<void>> revokeSession(QString bearer) const;
    QCoro::Task<ControlPlaneResult<void>> deleteUser(QString bearer) const;
    QCoro::Task<ControlPlaneResult<void>> uploadNetworkTelemetry(QList<NetworkTelemetrySample> samples) const;
    // `uploadNetworkTelemetry` of a copy of this client, as the network
    // telemetry reporter's flush operation.
    NetworkTelemetryFlush networkTelemetryFlush() const;

    // "quillvane-" followed by the platform, the device-code client id.
    QString deviceClientID() const;
};

} // namespace quill
