#pragma once

#include "platform/cancel/CancellationToken.h"
#include "platform/http/HttpTransport.h"
#include "platform/json/Json.h"
#include "shared/engine/OpenAIClientError.h"
#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"

#include <QCoroTask>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <expected>
#include <optional>

namespace quill {

using ModelCatalogResult = std::expected<QStringList, AIClientFailure>;

// Asks an own-key service which models it offers: one GET of "/models" next
// to the configured base URL, with the key as bearer. The answer is the list
// of model ids, unique and sorted. A value holding a copy of the settings;
// nothing is cached or retried, and nothing is logged.
class OpenAIModelCatalogClient {
public:
    static constexpr std::chrono::seconds kRequestTimeout{30};

    OpenAIModelCatalogClient(AISettings settings, SettingsContext context, HttpTransport &session);

    // The list's address for the effective base URL; none when it does not parse.
    std::optional<QUrl> modelsURL() const;
    // The key is checked before the URL; a blank key sends nothing. The
    // transport refuses anything but https, or http to a loopback host,
    // before sending, since the request carries the key.
    QCoro::Task<ModelCatalogResult> fetchModelIDs(CancellationToken cancellation = {}) const;

private:
    static QCoro::Task<ModelCatalogResult> fetch(OpenAIModelCatalogClient client, CancellationToken cancellation);

    AISettings m_settings;
    SettingsContext m_context;
    HttpTransport *m_session;
};

// The list's address for a base URL: blanks and "/" cut from both ends, one
// trailing "/chat/completions" or "/responses" removed (case-sensitive), then
// "/models", parsed without escaping anything.
std::optional<QUrl> modelsURLForBaseURL(const QString &baseURL);

// The ids of a list body {"data": [{"id": ...}, ...]}: empty ids dropped (not
// trimmed), duplicates removed, sorted by code point after canonical
// composition. A missing "data" or an element without a text "id" fails.
json::Decoded<QStringList> decodeModelIDs(const QByteArray &body);

} // namespace quill
