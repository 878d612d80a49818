/*
 * Checks the protection of one text against properties that must hold for any input, and returns a
 * description of the first one broken, or nothing. The text is turned into a request text with
 * tokens in place of protected values; that result is restored, split and joined again, then
 * searched for secrets left outside the tokens. After that the fast detectors are compared with
 * plain patterns over the original text, and last the output validators judge the request text
 * against itself. No state is kept between calls except the two compiled patterns.
 */
#include "ProtectionOracle.h"

#include "shared/engine/ConversionOutputValidator.h"
#include "shared/engine/PolishOutputValidator.h"
#include "shared/engine/ProtectedConversionText.h"

#include <algorithm>

namespace quill::test {

namespace {

using Candidate = ProtectedConversionText::Candidate;

// The detectors' patterns as plain single expressions run over the whole
// text: slower (quadratic on some inputs) but with no search tricks, so they
// are the reference the detectors must agree with.
const Regex &plainSecretAssignmentPattern()
{
    // The one capturing group takes everything after the separator to the end of the line, spaces
    // included: "pin: 42" gives " 42". The look-behind for an underscore admits names such as
    // "my_token", where `\b` finds no boundary.
    static const Regex pattern(
        QStringLiteral(
            R"re(["']?(?:(?:\b|(?<=_))(?:password|passwd|pwd|passcode|pin|api[ _-]?key|x[ _-]?api[ _-]?key|openai[ _-]?api[ _-]?key|anthropic[ _-]?api[ _-]?key|claude[ _-]?api[ _-]?key|gemini[ _-]?api[ _-]?key|google[ _-]?api[ _-]?key|access[ _-]?token|auth[ _-]?token|refresh[ _-]?token|client[ _-]?secret|authorization|private[ _-]?key|seed[ _-]?phrase|recovery[ _-]?phrase|mnemonic(?:[ _-]?phrase)?|wallet[ _-]?seed|secret|token)(?:[_.-]+[^\W_]+)*|密码|口令|私钥|助记词|恢复短语)["']?\s*(?::|=|：)([^\r\n]+))re"),
        Regex::caseInsensitive);
    return pattern;
}

const Regex &plainLinkPattern()
{
    // A slash path needs at least one folder before its last part, so "/usr/bin" matches and
    // "/usr" does not. The look-behind keeps "and/or/not" from counting as a path.
    static const Regex pattern(
        QStringLiteral(
            R"re(https?://[^\s<>()\[\]{}"'，。！？；：,!?;]+|www\.[^\s<>()\[\]{}"'，。！？；：,!?;]+|[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}|(?<![A-Za-z0-9])(?:~|\.{1,2})?/(?:[^\s/，。！？；：,!?;]+/)+[^\s/，。！？；：,!?;]+|[A-Z]:\\(?:[^\s\\，。！？；：,!?;]+\\)+[^\s\\，。！？；：,!?;]+|(?<=\]\()[^)\r\n]+(?=\)))re"),
        Regex::caseInsensitive);
    return pattern;
}

std::optional<QString> assignmentDetectorFault(const QString &text)
{
    const auto plain = plainSecretAssignmentPattern().allMatches(text);
    const auto found = ProtectedConversionText::secretAssignmentCandidates(text);
    if (!plain || !found)
        return std::nullopt; // one of them ran out of its limits: nothing to compare
    QList<Candidate> expected;
    for (const RegexMatch &match : *plain) {
        const RegexRange value = match.groups.value(0);
        if (value.isValid() && value.length > 0)
            expected.append({value.start, value.length, ProtectedConversionText::Kind::secret, 2});
    }
    // Order counts as well as content, and the message gives only the two sizes, so "1 against 1"
    // means the same number of candidates with different contents.
    if (*found != expected)
        return QStringLiteral("secret assignments differ from the plain pattern's: %1 against %2")
            .arg(found->size())
            .arg(expected.size());
    return std::nullopt;
}

// A URL candidate may end before its match (trailing punctuation is left
// out), so only where each link starts and that it stays inside its match
// are compared.
std::optional<QString> linkDetectorFault(const QString &text)
{
    const auto plain = plainLinkPattern().allMatches(text);
    const auto found = ProtectedConversionText::linkCandidates(text);
    if (!plain || !found)
        return std::nullopt;
    // Equal sizes are also what makes indexing both lists with `i` below valid.
    if (found->size() != plain->size())
        return QStringLiteral("%1 links where the plain pattern finds %2").arg(found->size()).arg(plain->size());
    for (qsizetype i = 0; i < found->size(); ++i) {
        const RegexRange match = (*plain)[i].range;
        if ((*found)[i].location != match.start || (*found)[i].length > match.length)
            return QStringLiteral("link at %1 differs from the plain pattern's match").arg(match.start);
    }
    return std::nullopt;
}

// The accepted spans as ranges of the original text, in text order, found
// from where the tokens stand in the request text.
QList<Candidate> spansInText(const ProtectedConversionText &p)
{
    QList<Candidate> spans;
    // How much longer the original is than the request text up to the current token. With tokens
    // of 4 units at 5 and 20, the first standing for 10 units, the first span starts at 5, the
    // shift becomes 6 and the second span starts at 26.
    qsizetype shift = 0;
    QList<std::pair<qsizetype, const ProtectedConversionText::Entry *>> order;
    for (const auto &entry : p.entries)
        order.append({p.requestText.indexOf(entry.token), &entry});
    // The shift adds up the tokens to the left, so they must be visited by position, whatever
    // order the entries have.
    std::sort(order.begin(), order.end());
    for (const auto &[at, entry] : order) {
        spans.append({at + shift, entry->value.size()});
        shift += entry->value.size() - entry->token.size();
    }
    return spans;
}

std::optional<QString> secretOutsideTokens(const QString &text, const ProtectedConversionText &p)
{
    // A detector that gives no result adds no secrets here, so this check covers only what the
    // detectors did find.
    QList<Candidate> secrets = ProtectedConversionText::secretPatternCandidates(text).value_or(QList<Candidate>{});
    secrets.append(ProtectedConversionText::secretAssignmentCandidates(text).value_or(QList<Candidate>{}));
    const QList<Candidate> spans = spansInText(p);
    for (const Candidate &secret : secrets) {
        // One span has to hold the whole secret: a secret at 10 to 20 is hidden by a span of 8 to
        // 22, but not by two spans that meet at 15.
        const bool hidden = std::any_of(spans.begin(), spans.end(), [&](const Candidate &span) {
            return span.location <= secret.location && secret.end() <= span.end();
        });
        if (!hidden)
            return QStringLiteral("secret at %1 (%2 units) outside every token").arg(secret.location).arg(secret.length);
    }
    return std::nullopt;
}

// Checks that compare two texts never fail on one text against itself; only
// the ones that judge the output alone may.
std::optional<QString> selfValidationFault(const QString &request)
{
    using Conversion = ConversionOutputValidator::Failure;
    const QList<InputLanguage> languages{InputLanguage::english};
    for (const Conversion failure : ConversionOutputValidator::validate(request, request, languages, {}))
        if (failure != Conversion::empty && failure != Conversion::metaExplanation)
            return "conversion check " + rawValue(failure) + " fails on the request text itself";
    using Polish = PolishOutputValidator::Failure;
    // The loop goes through the whole list, as the one above does, because an excused failure may
    // stand ahead of one that counts.
    for (const Polish failure : PolishOutputValidator::validate(request, request))
        if (failure != Polish::empty && failure != Polish::metaExplanation)
            return "polish check " + rawValue(failure) + " fails on the request text itself";
    return std::nullopt;
}

} // namespace

std::optional<QString> protectionFault(const QString &text, const QString &otherText)
{
    // Without a protected text there is nothing to check, and the detectors are not compared
    // either; an empty result therefore does not show that anything was protected.
    const auto made = ProtectedConversionText::make(text, otherText);
    if (!made)
        return std::nullopt;
    const ProtectedConversionText &p = *made;
    if (p.restore(p.requestText) != text)
        return QStringLiteral("restoring the request text does not give the text back");
    // A second copy of the first token is added to an otherwise good request text, and `restore`
    // must then refuse with an empty optional.
    if (!p.entries.isEmpty() && p.restore(p.requestText + p.entries.first().token))
        return QStringLiteral("a repeated token was restored");
    // Tokens separate the fragments, so two tokens give three fragments, and a token at either
    // edge of the text still has a fragment beside it.
    const QStringList fragments = p.sourceFragments();
    if (fragments.size() != p.entries.size() + 1)
        return QStringLiteral("%1 fragments for %2 tokens").arg(fragments.size()).arg(p.entries.size());
    if (p.reassemble(fragments) != p.requestText)
        return QStringLiteral("joining the fragments does not give the request text back");
    // Comes after the round trip: `spansInText` works out positions from the lengths of values and
    // tokens, which means something only if swapping them gives the original text.
    if (const auto fault = secretOutsideTokens(text, p))
        return fault;
    if (const auto fault = assignmentDetectorFault(text))
        return fault;
    if (const auto fault = linkDetectorFault(text))
        return fault;
    return selfValidationFault(p.requestText);
}

} // namespace quill::test
