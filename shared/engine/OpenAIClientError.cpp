/*
 * Reads a service's refusal, builds the engine's error values and renders failures as English
 * text. A response body first becomes an APIServiceError, either from its JSON envelope or as raw
 * text. The status and that error then decide whether a new credential is called for, and both can
 * be stored in an OpenAIClientError. Descriptions are produced on demand from the stored fields,
 * with service text cut to a fixed length at that point, so the error itself keeps the full text.
 */
#include "OpenAIClientError.h"

#include <QStringDecoder>

namespace quill {
namespace {

// All fields are read as optional, so an envelope may carry just some of them. The path is passed
// to the reader so that it knows where in the document this object sits.
json::Decoded<APIServiceError> decodeServiceError(const QJsonObject &object, const QString &path)
{
    json::ObjectReader reader(object, path);
    APIServiceError error;
    error.code = reader.optString(QStringLiteral("code"));
    error.message = reader.optString(QStringLiteral("message"));
    error.parameter = reader.optString(QStringLiteral("param"));
    error.requestID = reader.optString(QStringLiteral("request_id"));
    error.type = reader.optString(QStringLiteral("type"));
    return reader.finish(std::move(error));
}

// Gives nothing both when the body is not a JSON object and when its "error" record cannot be
// read; the caller then falls back to the raw text.
std::optional<APIServiceError> decodeEnvelope(const QByteArray &body)
{
    const json::Decoded<QJsonObject> object = json::parseObject(body);
    if (!object)
        return std::nullopt;
    json::ObjectReader reader(*object);
    APIServiceError error = reader.record<APIServiceError>(QStringLiteral("error"), decodeServiceError);
    // record() hands back a value in either case, so the reader's state has to be checked before
    // that value is used.
    if (!reader.ok())
        return std::nullopt;
    return error;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error; otherwise the decoder
    // would hold it back, waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens on conversion to QString, so the text must be stored as one before
    // hasError() can be asked.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// An empty string counts as absent, so a description gets no blank part between two separators.
bool isPresent(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QString unsafeOutputDescription(OpenAIClientError::UnsafeOutput what)
{
    using What = OpenAIClientError::UnsafeOutput;
    switch (what) {
    case What::reasoningMarkup:
        return QStringLiteral("The model returned internal reasoning markup instead of answer text.");
    case What::controlCharacter: return QStringLiteral("The model's answer holds a control character.");
    case What::deleteCharacter: return QStringLiteral("The model's answer holds a delete character (U+007F).");
    case What::noncharacter: return QStringLiteral("The model's answer holds a Unicode noncharacter.");
    case What::bidiControl:
        return QStringLiteral("The model's answer holds a bidirectional embedding, override or isolate control.");
    }
    // Reached only for a value outside the enumerators; there is no default, so a compiler can
    // point out an unhandled one.
    return {};
}

} // namespace

// Either the envelope's fields or rawBody is filled, not both. A body that is neither a readable
// envelope nor UTF-8 leaves all six fields unset.
APIServiceError parseAPIServiceError(const QByteArray &body)
{
    if (std::optional<APIServiceError> error = decodeEnvelope(body))
        return *error;
    APIServiceError error;
    error.rawBody = strictUtf8(body);
    return error;
}

// For 404 with code "no_model", message "Unknown model" and id "r1" the result is
// "OpenAI-compatible HTTP 404: no_model: Unknown model: request id: r1". An empty message also
// lets the raw body take its place. Each service text is bounded separately, so the whole can be
// longer than the limit for one.
QString httpStatusDescription(int status, const APIServiceError &error)
{
    QStringList parts{QStringLiteral("OpenAI-compatible HTTP ") + QString::number(status)};
    if (isPresent(error.code))
        parts.append(boundedServiceText(*error.code));
    if (isPresent(error.message))
        parts.append(boundedServiceText(*error.message));
    else if (isPresent(error.rawBody))
        parts.append(boundedServiceText(*error.rawBody));
    if (isPresent(error.requestID))
        parts.append(QStringLiteral("request id: ") + boundedServiceText(*error.requestID));
    return parts.join(QStringLiteral(": "));
}

// A substring search, so "BudgetExceeded" matches too. It runs on the full stored text, not the
// shortened form used in descriptions, so a mention late in a long body still counts.
bool mentionsBudget(const APIServiceError &error)
{
    QStringList present;
    for (const std::optional<QString> *field : {&error.message, &error.code, &error.rawBody}) {
        if (*field)
            present.append(**field);
    }
    // The space keeps a match from forming across two fields, as "bud" followed by "get" would.
    // With no field present the text is empty and the answer is false.
    return present.join(u' ').contains(QStringLiteral("budget"), Qt::CaseInsensitive);
}

// The 401 is settled before the text is looked at. Other statuses, such as 403 or 500, give false
// even if the budget is mentioned.
bool shouldRefreshManagedCredential(int status, const APIServiceError &error)
{
    if (status == 401)
        return true;
    if (status == 400 || status == 402 || status == 429)
        return mentionsBudget(error);
    return false;
}

// Like the other factories with arguments, this starts from of() and fills only the fields its
// kind uses. The rest keep their defaults, which matters because the defaulted equality compares
// every field.
OpenAIClientError OpenAIClientError::managedCredentialUnavailable(APIServiceError error)
{
    OpenAIClientError e = of(Kind::managedCredentialUnavailable);
    e.serviceError = std::move(error);
    return e;
}

OpenAIClientError OpenAIClientError::expiredAPIKey(QDateTime expiry)
{
    OpenAIClientError e = of(Kind::expiredAPIKey);
    e.expiry = std::move(expiry);
    return e;
}

OpenAIClientError OpenAIClientError::invalidBaseURL(QString baseURL)
{
    OpenAIClientError e = of(Kind::invalidBaseURL);
    e.baseURL = std::move(baseURL);
    return e;
}

// The status is stored as given, with no range check; presentation later sorts it into rows.
OpenAIClientError OpenAIClientError::httpStatus(int status, APIServiceError error)
{
    OpenAIClientError e = of(Kind::httpStatus);
    e.status = status;
    e.serviceError = std::move(error);
    return e;
}

OpenAIClientError OpenAIClientError::invalidConversion(QStringList names)
{
    OpenAIClientError e = of(Kind::invalidConversion);
    e.failureNames = std::move(names);
    return e;
}

OpenAIClientError OpenAIClientError::unsafeModelOutput(UnsafeOutput what)
{
    OpenAIClientError e = of(Kind::unsafeModelOutput);
    e.unsafeOutput = what;
    return e;
}

// Enough by itself for the kinds that carry no data: consentRequired, missingAPIKey and
// emptyResponse.
OpenAIClientError OpenAIClientError::of(Kind kind)
{
    OpenAIClientError e;
    e.kind = kind;
    return e;
}

// Reads only the fields that belong to the current kind, so an error whose kind was set by hand
// without them is described from default values.
QString OpenAIClientError::errorDescription() const
{
    switch (kind) {
    case Kind::managedCredentialUnavailable:
        // Always described as the 401 it stands for, whatever status came last.
        return QStringLiteral("The gateway rejected the managed access credential: ") +
               httpStatusDescription(401, serviceError);
    case Kind::expiredAPIKey:
        return QStringLiteral("API key expired at ") + json::formatInternetDate(expiry) +
               QStringLiteral(". Create a new text API key.");
    case Kind::invalidBaseURL:
        return QStringLiteral("Base URL is invalid: ") + baseURL;
    case Kind::httpStatus:
        return httpStatusDescription(status, serviceError);
    case Kind::invalidConversion:
        return QStringLiteral("The model output failed conversion validation: ") + failureNames.join(QStringLiteral(", ")) +
               u'.';
    case Kind::consentRequired:
        return QStringLiteral("AI data processing permission is required.");
    case Kind::missingAPIKey:
        return QStringLiteral("API key is missing.");
    case Kind::emptyResponse:
        return QStringLiteral("The model returned an empty message.");
    case Kind::unsafeModelOutput: return unsafeOutputDescription(unsafeOutput);
    }
    return {};
}

// The visitor needs an overload for each alternative, so a type added to AIClientFailure without
// one stops the build instead of going undescribed.
QString errorMessageText(const AIClientFailure &failure)
{
    struct Describe {
        QString operator()(const OpenAIClientError &e) const { return e.errorDescription(); }
        QString operator()(const HttpError &e) const { return e.description(); }
        QString operator()(const json::DecodeError &e) const
        {
            return QStringLiteral("The AI service's answer could not be read (%1).").arg(e.message());
        }
        QString operator()(const JsonEncodeError &e) const
        {
            return QStringLiteral("The request could not be written (%1).").arg(e.path);
        }
    };
    return std::visit(Describe{}, failure);
}

// Names are written out as literals, so log output stays the same across compilers, unlike names
// taken from typeid.
QString errorTypeName(const AIClientFailure &failure)
{
    struct Name {
        QString operator()(const OpenAIClientError &) const { return QStringLiteral("OpenAIClientError"); }
        QString operator()(const HttpError &) const { return QStringLiteral("HttpError"); }
        QString operator()(const json::DecodeError &) const { return QStringLiteral("DecodeError"); }
        QString operator()(const JsonEncodeError &) const { return QStringLiteral("JsonEncodeError"); }
    };
    return std::visit(Name{}, failure);
}

// Lengths are in UTF-16 units. Text of exactly 512 units is returned whole. With 600 units and a
// high surrogate at index 511, the cut moves back to 511 units, because its low half would fall
// outside.
QString boundedServiceText(const QString &text)
{
    // This early return also guarantees that the index used below lies inside the text.
    if (text.size() <= kMaxServiceTextLength)
        return text;
    qsizetype end = kMaxServiceTextLength;
    // Never split a surrogate pair.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.first(end);
}

} // namespace quill
