// The text actions of the AI client: convert (with the protected-fragment
// repair), polish and explain.
#include "OpenAIResponsesClient.h"

#include "platform/log/Loggers.h"
#include "platform/text/Text.h"
#include "shared/engine/ConversionLog.h"
#include "shared/engine/ConversionOutputValidator.h"
#include "shared/engine/PolishFlowRules.h"
#include "shared/engine/PolishOutputValidator.h"
#include "shared/engine/PromptAssembly.h"
#include "shared/engine/ProtectedFragmentPiece.h"

namespace quill {

namespace {

using ConversionFailure = ConversionOutputValidator::Failure;
using PolishFailure = PolishOutputValidator::Failure;

// Caps one request, not a whole action: a repair that converts three pieces may ask for up to 1024
// tokens three times.
constexpr qint64 kTextTokenLimit = 1024;
constexpr qint64 kExplainTokenLimit = 300;

// Convert requests (the repair's pieces too) allow no reasoning; polish and
// explain do. Every action asks for temperature 0.
CompletionRequest convertRequest(QString system, QString user, CancellationToken cancellation)
{
    // The values are matched to the fields of `CompletionRequest` by position, here and in the two
    // functions below, so a change to the field order there has to be followed in all three.
    return {std::move(system), std::move(user), 0.0, kTextTokenLimit, false, std::move(cancellation)};
}

CompletionRequest polishRequest(QString system, QString user, CancellationToken cancellation)
{
    return {std::move(system), std::move(user), 0.0, kTextTokenLimit, true, std::move(cancellation)};
}

CompletionRequest explainRequest(QString system, QString user, CancellationToken cancellation)
{
    return {std::move(system), std::move(user), 0.0, kExplainTokenLimit, true, std::move(cancellation)};
}

// Wrapped as `AIClientFailure` here, so that one value converts both to an action's outcome and to
// the result of `protect`.
std::unexpected<AIClientFailure> refused(QStringList names)
{
    return std::unexpected(AIClientFailure(OpenAIClientError::invalidConversion(std::move(names))));
}

// Keeps the validator's order. The prefix is left out for log lines, which name the action
// already, and given where the names go into a failure.
template<RawValueEnum Failure>
QStringList failureNames(const QList<Failure> &failures, const QString &prefix = {})
{
    QStringList names;
    for (Failure failure : failures)
        names.append(prefix + rawValue(failure));
    return names;
}

// The protection of a text that the detectors could not finish on: such a
// text must not leave, so the action ends with the original kept.
std::expected<ProtectedConversionText, AIClientFailure> protect(const QString &text, const QString &otherText,
                                                                const QString &action)
{
    RegexResult<ProtectedConversionText> made = ProtectedConversionText::make(text, otherText);
    // The prefix tells which action gave up: polish reports "polish.protectedContentDetection",
    // while convert passes an empty prefix and reports the bare name.
    if (!made)
        return refused({action + QStringLiteral("protectedContentDetection")});
    return std::move(*made);
}

// These keep the same check apart by action: a failed restore is "protectedContentRestore" in
// convert and "polish.protectedContentRestore" in polish.
const QString kPolishPrefix = QStringLiteral("polish.");
const QString kExplainPrefix = QStringLiteral("explain.");
const QString kFragmentPrefix = QStringLiteral("protectedFragment.");

TextActionResult modelAnswer(QString text, const ModelResponse &answer)
{
    // The closing 1 is the number of completions, so this fits only an action settled by a single
    // one. A retry inside `complete` is not counted.
    return {std::move(text), TextActionRoute::modelAnswer, answer.promptTokens, answer.completionTokens, 1};
}

} // namespace

// Each call makes a new store, but all of them work over the one pack cache in the services.
LexiconPackStore OpenAIResponsesClient::packStore() const
{
    const SettingsContext &context = m_services.context;
    return LexiconPackStore(context.suites, context.clock, m_services.packCache, context.configCache);
}

QCoro::Task<TextActionOutcome> OpenAIResponsesClient::convert(QString text, std::optional<QString> context,
                                                              CancellationToken cancellation) const
{
    // As in `complete`, the static coroutine owns its copy of the client and its arguments, so
    // nothing refers back to the caller during the awaits.
    return runConvert(*this, std::move(text), std::move(context), std::move(cancellation));
}

QCoro::Task<TextActionOutcome> OpenAIResponsesClient::polish(QString text, CancellationToken cancellation) const
{
    return runPolish(*this, std::move(text), std::move(cancellation));
}

QCoro::Task<TextActionOutcome> OpenAIResponsesClient::explain(QString text, std::optional<bool> preferChinese,
                                                              CancellationToken cancellation) const
{
    return runExplain(*this, std::move(text), preferChinese, std::move(cancellation));
}

// Tries the ways out that need no request first, then protects, sends and checks. A lost
// protection token leads to the fragment repair; other failures refuse the answer, with no second
// request.
QCoro::Task<TextActionOutcome> OpenAIResponsesClient::runConvert(OpenAIResponsesClient client, QString text,
                                                                 std::optional<QString> context,
                                                                 CancellationToken cancellation)
{
    if (text::isBlank(text))
        co_return TextActionResult::withoutRequest(text);

    const AISettings &settings = client.m_settings;
    const LexiconPackStore packs = client.packStore();
    // Looks up the text as given, before protection, because an entry could not match exactly once
    // tokens had replaced parts of it.
    if (std::optional<QString> local =
            packs.localExactConversion(text, context, enabledLanguageIds(settings.enabledLanguages))) {
        logs::conversion().notice(QStringLiteral("convert"),
                               {{QStringLiteral("conversionRoute"), QStringLiteral("localExact")}});
        co_return TextActionResult::withoutRequest(*local);
    }

    // The context is protected first, with the text steering its nonce; the
    // text's nonce then avoids the context's tokens.
    std::optional<QString> protectedContext;
    if (context) {
        // Only the context is trimmed; the text to convert is protected just as it came in.
        auto made = protect(text::trimmingWhitespaceAndNewlines(*context), text, {});
        if (!made)
            co_return std::unexpected(made.error());
        // The context's entries are dropped here, since its values are not restored later; its
        // request text is all that is needed.
        protectedContext = made->requestText;
    }
    const auto protectedText = protect(text, protectedContext.value_or(QString()), {});
    if (!protectedText)
        co_return std::unexpected(protectedText.error());
    // From here on this, not `text`, is the reference: the model saw tokens, so its answer can
    // only be compared with the tokenized text. It refers into `protectedText`, which stays in the
    // coroutine frame.
    const QString &source = protectedText->requestText;
    // A context of whitespace alone is trimmed to nothing, and the system prompt is then built as
    // if none had been given.
    const bool hasContext = protectedContext && !protectedContext->isEmpty();

    // One snapshot serves the prompt, the user message and the check. Read again after the await,
    // the configuration might have changed, and the answer would be checked against markers the
    // prompt did not use.
    const ConvertConfigDocument document = client.m_services.context.currentConfig();
    CompletionRequest request = convertRequest(convertSystemPrompt(document, packs, settings, hasContext, source),
                                               document.userMessage(source, protectedContext), cancellation);
    const CompletionResult answer = co_await client.complete(std::move(request));
    if (!answer)
        co_return std::unexpected(answer.error());

    const QList<ConversionFailure> failures =
        ConversionOutputValidator::validate(source, answer->text, settings.enabledLanguages, document.markers);
    // The mismatch decides even when other failures stand beside it, because the repair starts
    // over from the source and checks the whole again. With no entries there are no tokens to
    // split around, so the mismatch falls through to the refusal below.
    if (failures.contains(ConversionFailure::protectedTokenMismatch) && !protectedText->entries.isEmpty()) {
        logs::conversion().notice(QStringLiteral("convert"),
                               {{QStringLiteral("conversionRoute"), QStringLiteral("protectedFragmentRepair")},
                                {QStringLiteral("failures"), failureNames(failures).join(u',')}});
        // Only the token counts of the first answer are used there; its text is discarded.
        co_return co_await convertProtectedFragments(client, *protectedText, protectedContext, *answer,
                                                     std::move(cancellation));
    }
    if (!failures.isEmpty())
        co_return refused(failureNames(failures));

    // An unchanged answer is a success, not a failure. It is logged and goes on to the restore
    // like any other.
    if (answer->text == source) {
        logs::conversion().notice(QStringLiteral("convert"),
                               {{QStringLiteral("conversionResult"), QStringLiteral("success")},
                                {QStringLiteral("changed"), QStringLiteral("false")}});
    }
    // Only the text's values go back; the context served the request alone.
    std::optional<QString> restored = protectedText->restore(answer->text);
    // A restore that does not work out ends the action; no text with tokens still in it is
    // returned.
    if (!restored)
        co_return refused({QStringLiteral("protectedContentRestore")});
    co_return modelAnswer(std::move(*restored), *answer);
}

// Converts the pieces one after another, working from the protected source rather than the failed
// answer. One failed piece ends the repair, as a partly converted text is of no use. With four
// fragments of which one needs no conversion, the total is 1 + 3 = 4 completions.
QCoro::Task<TextActionOutcome> OpenAIResponsesClient::convertProtectedFragments(OpenAIResponsesClient client,
                                                                                ProtectedConversionText protectedText,
                                                                                std::optional<QString> context,
                                                                                ModelResponse firstAnswer,
                                                                                CancellationToken cancellation)
{
    const AISettings &settings = client.m_settings;
    const LexiconPackStore packs = client.packStore();
    const QString &source = protectedText.requestText;
    // The model reads the whole protected text, tokens included, but is
    // asked to convert one piece at a time.
    const QString repairContext = protectedFragmentRepairContext(context, source);

    // Starts with the counts of the answer that failed and a request count of 1, since that
    // completion was made as well.
    TextActionResult result{{}, TextActionRoute::repaired, firstAnswer.promptTokens, firstAnswer.completionTokens, 1};
    QStringList converted;
    // Each fragment adds exactly one entry to `converted`, in order, also when it is skipped.
    // `reassemble` relies on this to set the pieces around the right tokens.
    for (const QString &fragment : protectedText.sourceFragments()) {
        const ProtectedFragmentPiece piece = ProtectedFragmentPiece::split(fragment);
        if (!piece.needsConversion()) {
            converted.append(fragment);
            continue;
        }
        // Read again for each piece, yet used for both its prompt and its check, so a change of
        // configuration takes effect between pieces and not within one.
        const ConvertConfigDocument document = client.m_services.context.currentConfig();
        // The context flag is fixed to true: even without a context from the caller, the repair
        // context is built from the whole source.
        CompletionRequest request =
            convertRequest(convertSystemPrompt(document, packs, settings, true, piece.core),
                           document.userMessage(piece.core, repairContext), cancellation);
        const CompletionResult answer = co_await client.complete(std::move(request));
        if (!answer)
            co_return std::unexpected(answer.error());
        // Compared with the core that was sent, not with the whole source, since the answer covers
        // this piece alone.
        const QList<ConversionFailure> failures =
            ConversionOutputValidator::validate(piece.core, answer->text, settings.enabledLanguages, document.markers);
        if (!failures.isEmpty())
            co_return refused(failureNames(failures, kFragmentPrefix));
        // Puts the converted core back into what `split` had set aside around it.
        converted.append(piece.joined(answer->text));
        // The counts are optional, as a service may leave them out, hence the helper instead of a
        // plain addition.
        result.promptTokens = addTokenCounts(result.promptTokens, answer->promptTokens);
        result.completionTokens = addTokenCounts(result.completionTokens, answer->completionTokens);
        ++result.modelRequestCount;
    }

    const std::optional<QString> joined = protectedText.reassemble(converted);
    if (!joined)
        co_return refused({QStringLiteral("protectedFragmentReassembly")});
    // The joined text is checked as a whole against the source, because pieces that each passed
    // may still fail together, and tokens between pieces are only seen here.
    const ConvertConfigDocument document = client.m_services.context.currentConfig();
    const QList<ConversionFailure> failures =
        ConversionOutputValidator::validate(source, *joined, settings.enabledLanguages, document.markers);
    if (!failures.isEmpty())
        co_return refused(failureNames(failures, kFragmentPrefix));
    // Comes last, because the check above compares tokens, which are gone once the values are
    // back.
    std::optional<QString> restored = protectedText.restore(*joined);
    if (!restored)
        co_return refused({QStringLiteral("protectedContentRestore")});
    result.text = std::move(*restored);
    co_return result;
}

// Makes at most two completions. The second is asked to polish the same input again with the
// failures worked into its system prompt; the rejected answer itself is not passed on.
QCoro::Task<TextActionOutcome> OpenAIResponsesClient::runPolish(OpenAIResponsesClient client, QString text,
                                                                CancellationToken cancellation)
{
    if (text::isBlank(text))
        co_return TextActionResult::withoutRequest(text);
    const auto protectedText = protect(text, {}, kPolishPrefix);
    if (!protectedText)
        co_return std::unexpected(protectedText.error());
    const QString &input = protectedText->requestText;
    const LexiconPackStore packs = client.packStore();

    CompletionRequest request = polishRequest(
        polishSystemPrompt(client.m_services.context.currentConfig(), packs, std::nullopt, input), input, cancellation);
    const CompletionResult first = co_await client.complete(std::move(request));
    if (!first)
        co_return std::unexpected(first.error());
    // Applied before the check, so the validator judges the text that would be returned and does
    // not refuse what the fix has cured.
    QString answer = applyFullWidthCommaFix(first->text);
    const QList<PolishFailure> failures = PolishOutputValidator::validate(input, answer);

    // The text stays empty until the restore at the end, which serves the direct and the repaired
    // answer alike.
    TextActionResult result = modelAnswer({}, *first);
    if (!failures.isEmpty()) {
        const ConvertConfigDocument document = client.m_services.context.currentConfig();
        const QList<PolishFailure> repairable = repairablePolishFailures(failures, document);
        // One repairable failure is enough to try again. With two failures of which one is
        // repairable, the repair prompt names that one; with none repairable, the action ends here
        // and reports both.
        if (repairable.isEmpty())
            co_return refused(failureNames(failures, kPolishPrefix));
        logs::conversion().notice(QStringLiteral("polish"),
                               {{QStringLiteral("polishRoute"), QStringLiteral("repair")},
                                {QStringLiteral("failures"), failureNames(failures).join(u',')}});

        CompletionRequest repair =
            polishRequest(polishRepairPrompt(document, packs, repairable, std::nullopt, input), input, cancellation);
        const CompletionResult second = co_await client.complete(std::move(repair));
        if (!second)
            co_return std::unexpected(second.error());
        answer = applyFullWidthCommaFix(second->text);
        // Checks everything again, not just the failures the prompt named, since the new answer
        // may break another rule. Whatever remains is final.
        const QList<PolishFailure> remaining = PolishOutputValidator::validate(input, answer);
        if (!remaining.isEmpty())
            co_return refused(failureNames(remaining, kPolishPrefix));
        // Replaces the single-answer result: the route becomes `repaired`, and the counts cover
        // both completions, the rejected one included.
        result = {{},
                  TextActionRoute::repaired,
                  addTokenCounts(first->promptTokens, second->promptTokens),
                  addTokenCounts(first->completionTokens, second->completionTokens),
                  2};
    }

    std::optional<QString> restored = protectedText->restore(answer);
    if (!restored)
        co_return refused({kPolishPrefix + QStringLiteral("protectedContentRestore")});
    result.text = std::move(*restored);
    co_return result;
}

// The simplest of the three actions: protect, ask once, restore. It has no repair, so a failed
// completion ends it.
QCoro::Task<TextActionOutcome> OpenAIResponsesClient::runExplain(OpenAIResponsesClient client, QString text,
                                                                 std::optional<bool> preferChinese,
                                                                 CancellationToken cancellation)
{
    // Unlike convert and polish, which hand blank text back, this is a failure: returning the text
    // would pass it off as an explanation.
    if (text::isBlank(text))
        co_return std::unexpected(AIClientFailure(OpenAIClientError::of(OpenAIClientError::Kind::emptyResponse)));
    const auto protectedText = protect(text, {}, kExplainPrefix);
    if (!protectedText)
        co_return std::unexpected(protectedText.error());
    const QString &input = protectedText->requestText;

    // Tests whether a preference is present, not what it says: a `preferChinese` that holds false
    // still fixes the language and does not fall back to the interface's.
    const TextPicker texts = preferChinese ? TextPicker::fixed(*preferChinese) : client.m_services.context.texts();
    const QString interfaceLanguage = texts(kExplainInterfaceLanguage);
    // The cancellation token can be moved in, because this action sends no further request;
    // convert and polish pass copies, as a repair needs it again.
    CompletionRequest request =
        explainRequest(explainSystemPrompt(client.m_services.context.currentConfig(), client.packStore(),
                                           interfaceLanguage, std::nullopt, input),
                       input, std::move(cancellation));
    const CompletionResult answer = co_await client.complete(std::move(request));
    if (!answer)
        co_return std::unexpected(answer.error());

    // An explanation is shown, never written back: it is neither checked nor
    // comma-fixed, only its protected values go back.
    std::optional<QString> restored = protectedText->restore(answer->text);
    // Still refused when the values cannot go back, although nothing else about the answer is
    // checked in this function.
    if (!restored)
        co_return refused({kExplainPrefix + QStringLiteral("protectedContentRestore")});
    co_return modelAnswer(std::move(*restored), *answer);
}

} // namespace quill
