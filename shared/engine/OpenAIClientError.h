#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/http/HttpError.h"
#include "platform/json/Json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace quill {

// What an OpenAI-compatible service said when it refused a request. The
// first five fields come from its error body {"error": {...}}; `rawBody` holds
// the whole body instead when that is not a readable error envelope.
struct APIServiceError {
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<QString> parameter; // "param"
    std::optional<QString> requestID; // "request_id"
    std::optional<QString> type;
    std::optional<QString> rawBody;

    bool operator==(const APIServiceError &) const = default;
};

// The service's error envelope, or the body as text (absent when the bytes
// are not UTF-8). Never fails.
APIServiceError parseAPIServiceError(const QByteArray &body);

// "OpenAI-compatible HTTP <status>", then the code, the message (else the raw
// body) and "request id: <id>" where present and not empty, joined by ": ".
QString httpStatusDescription(int status, const APIServiceError &error);

// Whether a refusal of the managed gateway calls for a new credential: any
// 401, and a 400, 402 or 429 that speaks of the budget.
bool shouldRefreshManagedCredential(int status, const APIServiceError &error);

// Whether the refusal's message, code or raw body mention "budget" (any case).
bool mentionsBudget(const APIServiceError &error);

// The conversion engine's own failures.
struct OpenAIClientError {
    enum class Kind {
        managedCredentialUnavailable, // serviceError
        expiredAPIKey,                // expiry
        invalidBaseURL,               // baseURL
        httpStatus,                   // status, serviceError
        invalidConversion,            // failureNames
        consentRequired,
        missingAPIKey,
        emptyResponse,
        unsafeModelOutput, // unsafeOutput
    };
    // What made an answer unfit for a field: reasoning markup left in it (or
    // a check for it that could not finish), or a character of a kind no
    // field must be given.
    enum class UnsafeOutput { reasoningMarkup, controlCharacter, deleteCharacter, noncharacter, bidiControl };

    Kind kind = Kind::emptyResponse;
    int status = 0;
    APIServiceError serviceError;
    QDateTime expiry;
    QString baseURL;
    QStringList failureNames;
    UnsafeOutput unsafeOutput = UnsafeOutput::reasoningMarkup;

    static OpenAIClientError managedCredentialUnavailable(APIServiceError error);
    static OpenAIClientError expiredAPIKey(QDateTime expiry);
    static OpenAIClientError invalidBaseURL(QString baseURL);
    static OpenAIClientError httpStatus(int status, APIServiceError error);
    static OpenAIClientError invalidConversion(QStringList names);
    static OpenAIClientError unsafeModelOutput(UnsafeOutput what);
    static OpenAIClientError of(Kind kind);

    // The English description, for logs and the technical detail.
    QString errorDescription() const;

    bool operator==(const OpenAIClientError &) const = default;
};

inline constexpr EnumTable<OpenAIClientError::Kind, 9> kOpenAIClientErrorKindCases{{
    {OpenAIClientError::Kind::managedCredentialUnavailable, u"managedCredentialUnavailable"},
    {OpenAIClientError::Kind::expiredAPIKey, u"expiredAPIKey"},
    {OpenAIClientError::Kind::invalidBaseURL, u"invalidBaseURL"},
    {OpenAIClientError::Kind::httpStatus, u"httpStatus"},
    {OpenAIClientError::Kind::invalidConversion, u"invalidConversion"},
    {OpenAIClientError::Kind::consentRequired, u"consentRequired"},
    {OpenAIClientError::Kind::missingAPIKey, u"missingAPIKey"},
    {OpenAIClientError::Kind::emptyResponse, u"emptyResponse"},
    {OpenAIClientError::Kind::unsafeModelOutput, u"unsafeModelOutput"},
}};
constexpr const auto &enumCases(OpenAIClientError::Kind) { return kOpenAIClientErrorKindCases; }

// The names the logs give each unsafe output.
inline constexpr EnumTable<OpenAIClientError::UnsafeOutput, 5> kUnsafeOutputCases{{
    {OpenAIClientError::UnsafeOutput::reasoningMarkup, u"reasoningTag"},
    {OpenAIClientError::UnsafeOutput::controlCharacter, u"controlCharacter"},
    {OpenAIClientError::UnsafeOutput::deleteCharacter, u"deleteCharacter"},
    {OpenAIClientError::UnsafeOutput::noncharacter, u"noncharacter"},
    {OpenAIClientError::UnsafeOutput::bidiControl, u"bidiControl"},
}};
constexpr const auto &enumCases(OpenAIClientError::UnsafeOutput) { return kUnsafeOutputCases; }

// What a completion fails with: the engine's own error, the transport's
// failure, an answer that did not decode or a request that could not be
// written, each passed on as it came.
using AIClientFailure = std::variant<OpenAIClientError, HttpError, json::DecodeError, JsonEncodeError>;

// The English text of a failure (its description).
QString errorMessageText(const AIClientFailure &failure);
// The name of the failure's type, for log lines that must not carry details.
QString errorTypeName(const AIClientFailure &failure);

// Service text that goes into a log line or a message is cut to this many
// characters, so a long or hostile body cannot flood either.
inline constexpr qsizetype kMaxServiceTextLength = 512;
QString boundedServiceText(const QString &text);

} // namespace quill
