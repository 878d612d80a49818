#include "ProtectedConversionText.h"

#include "platform/text/Text.h"
#include "shared/engine/ConversionLog.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace quill {

namespace {

using Kind = ProtectedConversionText::Kind;
using Candidate = ProtectedConversionText::Candidate;

const QString kTokenPrefix = QStringLiteral("[[QUILLVANE_PROTECTED_");

// Priorities decide only between candidates of the same range.
constexpr int kSecretShapePriority = 5;
constexpr int kCodePriority = 3;
constexpr int kSecretAssignmentPriority = 2;
constexpr int kLinkPriority = 1;

// The three secret shapes, whole matches: a vendor API key ("sk-" and a word
// that does not end in a hyphen), a cloud API key ("AIza" and a word), and a
// PEM private-key block up to the first end line of the same label.
const std::array<Regex, 3> &secretShapePatterns()
{
    static const std::array<Regex, 3> patterns{
        Regex(QStringLiteral(R"re(\bsk-[A-Za-z0-9_-]*[A-Za-z0-9_]\b)re")),
        Regex(QStringLiteral(R"re(\bAIza[A-Za-z0-9_-]+\b)re")),
        Regex(QStringLiteral(
            R"re(-----BEGIN (PRIVATE KEY|ENCRYPTED PRIVATE KEY|RSA PRIVATE KEY|DSA PRIVATE KEY|EC PRIVATE KEY|OPENSSH PRIVATE KEY|PGP PRIVATE KEY BLOCK)-----[\s\S]*?-----END \1-----)re")),
    };
    return patterns;
}

// A secret word with its optional quotes, blanks and separator. The value is
// the rest of the line after the separator: the whole pattern continues with
// "([^\r\n]+)". An English word counts as a whole word or as whole
// components of an identifier joined by "_", "-" or "." (DB_PASSWORD,
// aws_secret_access_key, spring.datasource.password) when the separator
// follows the whole identifier; [^\W_] is a word character other than "_".
const Regex &secretAssignmentPrefixPattern()
{
    static const Regex pattern(
        QStringLiteral(
            R"re(["']?(?:(?:\b|(?<=_))(?:password|passwd|pwd|passcode|pin|api[ _-]?key|x[ _-]?api[ _-]?key|openai[ _-]?api[ _-]?key|anthropic[ _-]?api[ _-]?key|claude[ _-]?api[ _-]?key|gemini[ _-]?api[ _-]?key|google[ _-]?api[ _-]?key|access[ _-]?token|auth[ _-]?token|refresh[ _-]?token|client[ _-]?secret|authorization|private[ _-]?key|seed[ _-]?phrase|recovery[ _-]?phrase|mnemonic(?:[ _-]?phrase)?|wallet[ _-]?seed|secret|token)(?:[_.-]++[^\W_]++)*+|密码|口令|私钥|助记词|恢复短语)["']?\s*(?::|=|：))re"),
        Regex::caseInsensitive);
    return pattern;
}
// The longest word ("anthropic api key") with its opening quote starts at
// most this far before the first character of the identifier its last word
// ends in; the window search below relies on that bound.
constexpr qsizetype kLongestQuotedSecretWord = 19;

bool isAssignmentSeparator(QChar c)
{
    return c == u':' || c == u'=' || c == u'\uFF1A';
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool isIdentifierJoiner(char32_t c)
{
    return c == U'_' || c == U'.' || c == U'-';
}

// A character of an identifier's component: [^\W_].
bool isComponentCharacter(char32_t c)
{
    return c != U'_' && quill::text::isRegexWordCharacter(c);
}

// Every English secret word holds one of these, in some case.
constexpr std::array<QLatin1String, 10> kSecretWordCores{
    QLatin1String("pass"),   QLatin1String("pwd"),  QLatin1String("pin"),  QLatin1String("key"),
    QLatin1String("token"),  QLatin1String("secret"), QLatin1String("auth"), QLatin1String("seed"),
    QLatin1String("phrase"), QLatin1String("mnemonic")};

// Whether the secret-word pattern could match inside `window`. It cannot when
// the window holds no core of an English word and no character beyond ASCII
// that case folding or a Chinese word could match: CJK ideographs other than
// the first characters of the Chinese words are safe; anything else beyond
// ASCII is left to the pattern. Most separators in ordinary text ("https:",
// "10:30", "Note:") stop here, before the pattern runs.
bool mayHoldSecretWord(QStringView window)
{
    for (qsizetype i = 0; i < window.size(); ++i) {
        const char16_t c = window[i].unicode();
        if (c >= 0x80) {
            if (c < 0x4E00 || c > 0x9FFF || c == u'密' || c == u'口' || c == u'私' || c == u'助' || c == u'恢')
                return true;
            continue;
        }
        const char16_t lower = c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
        for (const QLatin1String core : kSecretWordCores)
            if (lower == core.front().unicode() && window.sliced(i).startsWith(core, Qt::CaseInsensitive))
                return true;
    }
    return false;
}

// The code point that ends just before `end` (an unpaired surrogate as itself).
char32_t codePointBefore(const QString &text, qsizetype end, qsizetype &start)
{
    start = end - 1;
    const QChar low = text[start];
    if (low.isLowSurrogate() && start > 0 && text[start - 1].isHighSurrogate()) {
        --start;
        return QChar::surrogateToUcs4(text[start], low);
    }
    return low.unicode();
}

// URLs, www hosts, e-mail addresses, Unix and Windows paths and Markdown link
// targets, one alternative each, tried in this order at every position.
//
// The e-mail alternative starts only where a run of its local-part characters
// starts (or where the previous match ended): a later start inside the same
// run fails exactly where the earlier one did, so skipping it changes no match
// and keeps long words and Base64 runs from costing quadratic time.
enum LinkNeed { needsAt = 1, needsDriveColon = 2, needsLinkBracket = 4 };
struct LinkAlternative {
    const char16_t *pattern;
    int need; // what the text must hold for the alternative to match at all
};
const LinkAlternative kLinkAlternatives[] = {
    {uR"re(https?://[^\s<>()\[\]{}"'，。！？；：,!?;]+)re", 0},
    {uR"re(www\.[^\s<>()\[\]{}"'，。！？；：,!?;]+)re", 0},
    {uR"re((?:(?<![A-Z0-9._%+-])|\G)[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,})re", needsAt},
    {uR"re((?<![A-Za-z0-9])(?:~|\.{1,2})?/(?:[^\s/，。！？；：,!?;]+/)+[^\s/，。！？；：,!?;]+)re", 0},
    {uR"re([A-Z]:\\(?:[^\s\\，。！？；：,!?;]+\\)+[^\s\\，。！？；：,!?;]+)re", needsDriveColon},
    {uR"re((?<=\]\()[^)\r\n]+(?=\)))re", needsLinkBracket},
};

// The link pattern without the alternatives whose needs the text does not
// meet: those can never match, so the matches stay the same, and the costly
// ones (they may start at almost any letter) run only when they can succeed.
const Regex &linkPattern(const QString &text)
{
    static const std::vector<Regex> variants = [] {
        std::vector<Regex> built;
        for (int present = 0; present <= (needsAt | needsDriveColon | needsLinkBracket); ++present) {
            QStringList alternatives;
            for (const LinkAlternative &alternative : kLinkAlternatives)
                if ((alternative.need & present) == alternative.need)
                    alternatives.append(QString::fromUtf16(alternative.pattern));
            built.emplace_back(alternatives.join(u'|'), Regex::caseInsensitive);
        }
        return built;
    }();
    int present = 0;
    if (text.contains(u'@'))
        present |= needsAt;
    if (text.contains(QStringLiteral(":\\")))
        present |= needsDriveColon;
    if (text.contains(QStringLiteral("](")))
        present |= needsLinkBracket;
    return variants[present];
}

// Maximal runs of one delimiter character.
struct Run {
    qsizetype start = 0;
    qsizetype length = 0;
};

std::vector<Run> delimiterRuns(const QString &text, QChar delimiter)
{
    std::vector<Run> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != delimiter) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && text[i] == delimiter)
            ++i;
        runs.push_back({start, i - start});
    }
    return runs;
}

bool isUrlTrailingPunctuation(QChar c)
{
    return QStringView(u".,;:!?").contains(c);
}

// Sorts a link match into URL (trailing punctuation left outside), e-mail
// address, path or bare link target; a URL of nothing but punctuation is
// dropped.
std::optional<Candidate> classifyLink(const QString &text, RegexRange range)
{
    const QString lowered = text.mid(range.start, range.length).toLower();
    Candidate candidate{range.start, range.length, Kind::link, kLinkPriority};
    if (lowered.startsWith(u"http://") || lowered.startsWith(u"https://") || lowered.startsWith(u"www.")) {
        while (candidate.length > 0 && isUrlTrailingPunctuation(text[candidate.end() - 1]))
            --candidate.length;
        if (candidate.length == 0)
            return std::nullopt;
        candidate.kind = Kind::url;
    } else if (lowered.contains(u'@')) {
        candidate.kind = Kind::email;
    } else if (lowered.contains(u'/') || lowered.contains(u'\\')) {
        candidate.kind = Kind::path;
    }
    return candidate;
}

// The smallest n such that neither text holds the prefix, n and "_". Only
// canonical decimals right after a prefix can block a number, and at most one
// number per prefix occurrence, so the answer is found in one pass.
qsizetype chooseNonce(const QString &text, const QString &otherText)
{
    std::vector<qsizetype> taken;
    for (const QString *source : {&text, &otherText}) {
        for (qsizetype at = source->indexOf(kTokenPrefix); at >= 0; at = source->indexOf(kTokenPrefix, at + 1)) {
            qsizetype i = at + kTokenPrefix.size();
            const qsizetype digitsStart = i;
            while (i < source->size() && (*source)[i] >= u'0' && (*source)[i] <= u'9')
                ++i;
            const qsizetype digits = i - digitsStart;
            if (digits == 0 || digits > 18 || i >= source->size() || (*source)[i] != u'_')
                continue;
            if (digits > 1 && (*source)[digitsStart] == u'0')
                continue;
            taken.push_back(source->mid(digitsStart, digits).toLongLong());
        }
    }
    std::sort(taken.begin(), taken.end());
    qsizetype nonce = 0;
    for (const qsizetype n : taken) {
        if (n == nonce)
            ++nonce;
        else if (n > nonce)
            break;
    }
    return nonce;
}

// Where each entry's token first occurs in `text` and how often, found in one
// pass over the token prefix: every occurrence of a token starts with it, and
// no token is the start of another.
struct TokenHits {
    QList<qsizetype> first; // per entry; -1 when missing
    QList<qsizetype> count;
};

TokenHits findTokens(const QList<ProtectedConversionText::Entry> &entries, const QString &text)
{
    TokenHits hits{QList<qsizetype>(entries.size(), -1), QList<qsizetype>(entries.size(), 0)};
    QHash<QStringView, qsizetype> entryOf;
    QList<qsizetype> lengths;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entryOf.insert(entries[i].token, i);
        if (!lengths.contains(entries[i].token.size()))
            lengths.append(entries[i].token.size());
    }
    const QStringView view(text);
    for (qsizetype at = view.indexOf(kTokenPrefix); at >= 0 && !entries.isEmpty();
         at = view.indexOf(kTokenPrefix, at + 1)) {
        for (const qsizetype length : std::as_const(lengths)) {
            if (at + length > view.size())
                continue;
            const auto entry = entryOf.constFind(view.sliced(at, length));
            if (entry == entryOf.constEnd())
                continue;
            if (hits.count[*entry]++ == 0)
                hits.first[*entry] = at;
            break;
        }
    }
    return hits;
}

// Where each entry's token first occurs, or nothing when one is missing.
std::optional<QList<qsizetype>> tokenPositions(const QList<ProtectedConversionText::Entry> &entries,
                                                const QString &text)
{
    TokenHits hits = findTokens(entries, text);
    if (hits.first.contains(-1))
        return std::nullopt;
    return hits.first;
}

// Entry indices sorted by their token's position.
QList<qsizetype> textOrder(const QList<qsizetype> &positions)
{
    QList<qsizetype> order(positions.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return positions[a] < positions[b]; });
    return order;
}

// Runs one detector and passes its candidates on, or logs why it could not
// finish.
bool collect(const RegexResult<QList<Candidate>> &found, const QString &detector, qsizetype length,
             QList<Candidate> &candidates)
{
    if (!found) {
        logRegexLimit(detector, found.error(), length);
        return false;
    }
    candidates.append(*found);
    return true;
}

} // namespace

// Code spans: an opening run of the delimiter closed by the next run of
// exactly the same length; runs shorter than three may not cross a line
// break. Each opening run finds its closing run through an index of runs by
// length, so unclosed openers cost no rescan of the rest of the text.
QList<Candidate> ProtectedConversionText::codeSpanCandidates(const QString &text, QChar delimiter, qsizetype minimumRun)
{
    const std::vector<Run> runs = delimiterRuns(text, delimiter);
    QHash<qsizetype, std::vector<std::size_t>> runsByLength;
    for (std::size_t r = 0; r < runs.size(); ++r)
        runsByLength[runs[r].length].push_back(r);
    std::vector<qsizetype> lineBreaks;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\n' || text[i] == u'\r')
            lineBreaks.push_back(i);
    const auto lineBreakBetween = [&](qsizetype from, qsizetype to) {
        const auto next = std::lower_bound(lineBreaks.begin(), lineBreaks.end(), from);
        return next != lineBreaks.end() && *next < to;
    };

    QList<Candidate> candidates;
    qsizetype scanFrom = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Run &open = runs[r];
        if (open.start < scanFrom || open.length < minimumRun)
            continue;
        const std::vector<std::size_t> &sameLength = runsByLength[open.length];
        const auto closing = std::upper_bound(sameLength.begin(), sameLength.end(), r);
        if (closing == sameLength.end())
            continue;
        const Run &close = runs[*closing];
        const qsizetype openEnd = open.start + open.length;
        if (open.length < 3 && lineBreakBetween(openEnd, close.start))
            continue;
        candidates.append({open.start, close.start + close.length - open.start, Kind::code, kCodePriority});
        scanFrom = close.start + close.length;
    }
    return candidates;
}

RegexResult<QList<Candidate>> ProtectedConversionText::secretPatternCandidates(const QString &text)
{
    QList<Candidate> candidates;
    for (const Regex &pattern : secretShapePatterns()) {
        const auto matches = pattern.allMatches(text);
        if (!matches)
            return std::unexpected(matches.error());
        for (const RegexMatch &match : *matches)
            candidates.append({match.range.start, match.range.length, Kind::secret, kSecretShapePriority});
    }
    return candidates;
}

// The value after a secret word and a separator, up to the end of the line.
// A prefix match ends at a separator and cannot hold another, so it starts
// after the previous one; before its separator stand blanks, an optional
// quote and the word, which ends in a word character: an identifier of
// components and joiners reaching back from there, with at most a quoted
// word's reach before it. So the prefix pattern runs in that window per
// separator instead of at every position of the text, with the same matches.
// Inside the window every attempt either fails within a word's length or
// reaches the separator, so the whole search stays linear.
RegexResult<QList<Candidate>> ProtectedConversionText::secretAssignmentCandidates(const QString &text)
{
    QList<Candidate> candidates;
    qsizetype consumed = 0;
    qsizetype afterPreviousSeparator = 0;
    for (qsizetype separator = 0; separator < text.size(); ++separator) {
        if (!isAssignmentSeparator(text[separator]))
            continue;
        const qsizetype windowFloor = std::max(consumed, afterPreviousSeparator);
        afterPreviousSeparator = separator + 1;
        if (separator < consumed)
            continue;
        qsizetype lineEnd = separator + 1;
        while (lineEnd < text.size() && text[lineEnd] != u'\n' && text[lineEnd] != u'\r')
            ++lineEnd;
        if (lineEnd == separator + 1)
            continue; // no value
        qsizetype wordEnd = separator;
        while (wordEnd > windowFloor && quill::text::isWhitespaceOrNewline(text[wordEnd - 1].unicode()))
            --wordEnd;
        if (wordEnd > windowFloor && isQuote(text[wordEnd - 1]))
            --wordEnd;
        qsizetype before = 0;
        if (wordEnd == windowFloor || !isComponentCharacter(codePointBefore(text, wordEnd, before)))
            continue; // every secret word ends in a word character
        qsizetype identifierStart = wordEnd;
        while (identifierStart > windowFloor) {
            const char32_t c = codePointBefore(text, identifierStart, before);
            if (!isComponentCharacter(c) && !isIdentifierJoiner(c))
                break;
            identifierStart = before;
        }
        const qsizetype from = std::max(windowFloor, identifierStart - kLongestQuotedSecretWord);
        if (!mayHoldSecretWord(QStringView(text).sliced(from, wordEnd - from)))
            continue;
        const auto prefix = secretAssignmentPrefixPattern().firstMatch(text, from, separator + 1);
        if (!prefix)
            return std::unexpected(prefix.error());
        if (!*prefix)
            continue;
        candidates.append({separator + 1, lineEnd - separator - 1, Kind::secret, kSecretAssignmentPriority});
        consumed = lineEnd;
    }
    return candidates;
}

RegexResult<QList<Candidate>> ProtectedConversionText::linkCandidates(const QString &text)
{
    const auto matches = linkPattern(text).allMatches(text);
    if (!matches)
        return std::unexpected(matches.error());
    QList<Candidate> candidates;
    for (const RegexMatch &match : *matches)
        if (const auto candidate = classifyLink(text, match.range))
            candidates.append(*candidate);
    return candidates;
}

// Leftmost, then longest, then highest priority wins; a candidate that shares
// a code unit with an accepted one is dropped. A secret that starts inside an
// accepted span and runs past it widens that span instead, as a secret, so no
// part of it is left in clear.
QList<Candidate> ProtectedConversionText::resolveCandidates(QList<Candidate> candidates)
{
    candidates.removeIf([](const Candidate &c) { return c.length <= 0; });
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.location != b.location)
            return a.location < b.location;
        if (a.length != b.length)
            return a.length > b.length;
        return a.priority > b.priority;
    });
    QList<Candidate> accepted;
    for (const Candidate &candidate : std::as_const(candidates)) {
        // Accepted spans are disjoint and sorted, and no candidate starts
        // before the last one: only the last can overlap.
        if (accepted.isEmpty() || candidate.location >= accepted.last().end()) {
            accepted.append(candidate);
            continue;
        }
        Candidate &last = accepted.last();
        if (candidate.kind == Kind::secret && candidate.end() > last.end()) {
            last.length = candidate.end() - last.location;
            last.kind = Kind::secret;
        }
    }
    return accepted;
}

QString ProtectedConversionText::token(qsizetype nonce, Kind kind, qsizetype index)
{
    return kTokenPrefix + QString::number(nonce) + u'_' + rawValue(kind) + u'_' + QString::number(index) + QStringLiteral("]]");
}

namespace {

// What the detectors found in one text: the spans that protection replaces,
// and whether any was secret-like.
struct Detected {
    QList<ProtectedConversionText::Candidate> accepted;
    bool sensitive = false;
};

RegexResult<Detected> detect(const QString &text)
{
    using Candidate = ProtectedConversionText::Candidate;
    QList<Candidate> candidates = ProtectedConversionText::codeSpanCandidates(text, u'`', 1);
    candidates.append(ProtectedConversionText::codeSpanCandidates(text, u'~', 3));
    const qsizetype length = text.size();
    const auto secretShapes = ProtectedConversionText::secretPatternCandidates(text);
    if (!collect(secretShapes, QStringLiteral("protection.secretPattern"), length, candidates))
        return std::unexpected(secretShapes.error());
    const auto assignments = ProtectedConversionText::secretAssignmentCandidates(text);
    if (!collect(assignments, QStringLiteral("protection.secretAssignment"), length, candidates))
        return std::unexpected(assignments.error());
    const auto links = ProtectedConversionText::linkCandidates(text);
    if (!collect(links, QStringLiteral("protection.link"), length, candidates))
        return std::unexpected(links.error());
    return Detected{ProtectedConversionText::resolveCandidates(std::move(candidates)),
                    !secretShapes->isEmpty() || !assignments->isEmpty()};
}

// The detectors over `text`, run once for the same text twice in a row: the
// input method asks whether a text holds secrets (for the lock badge) just
// before the conversion protects it. One text per thread is kept.
RegexResult<Detected> detectOnce(const QString &text)
{
    thread_local std::optional<std::pair<QString, Detected>> last;
    if (last && last->first == text)
        return last->second;
    RegexResult<Detected> detected = detect(text);
    if (detected)
        last.emplace(text, *detected);
    return detected;
}

} // namespace

std::expected<ProtectedConversionText, RegexError> ProtectedConversionText::make(const QString &text,
                                                                                 const QString &otherText)
{
    const RegexResult<Detected> detected = detectOnce(text);
    if (!detected)
        return std::unexpected(detected.error());

    ProtectedConversionText result;
    result.containsSensitiveContent = detected->sensitive;
    const QList<Candidate> &accepted = detected->accepted;
    if (accepted.isEmpty())
        return ProtectedConversionText{text, false, {}};

    const qsizetype nonce = chooseNonce(text, otherText);
    // Built front to back; the entries list the spans back to front.
    qsizetype copiedUpTo = 0;
    for (qsizetype index = 0; index < accepted.size(); ++index) {
        const Candidate &span = accepted[index];
        const QString spanToken = token(nonce, span.kind, index);
        result.requestText += QStringView(text).mid(copiedUpTo, span.location - copiedUpTo);
        result.requestText += spanToken;
        result.entries.prepend({spanToken, text.mid(span.location, span.length)});
        copiedUpTo = span.end();
    }
    result.requestText += QStringView(text).mid(copiedUpTo);
    return result;
}

std::optional<QString> ProtectedConversionText::restore(const QString &text) const
{
    const TokenHits hits = findTokens(entries, text);
    if (hits.count.contains(0) || std::any_of(hits.count.begin(), hits.count.end(), [](qsizetype n) { return n > 1; }))
        return std::nullopt;
    // Every token occurs exactly once: put all values in at once, so a value
    // never takes part in finding a later token.
    QString restored;
    qsizetype copiedUpTo = 0;
    for (const qsizetype i : textOrder(hits.first)) {
        restored += QStringView(text).mid(copiedUpTo, hits.first[i] - copiedUpTo);
        restored += entries[i].value;
        copiedUpTo = hits.first[i] + entries[i].token.size();
    }
    restored += QStringView(text).mid(copiedUpTo);
    return restored;
}

QStringList ProtectedConversionText::sourceFragments() const
{
    const auto positions = tokenPositions(entries, requestText);
    if (!positions)
        return {requestText};
    QStringList fragments;
    qsizetype from = 0;
    for (const qsizetype i : textOrder(*positions)) {
        fragments.append(requestText.mid(from, (*positions)[i] - from));
        from = (*positions)[i] + entries[i].token.size();
    }
    fragments.append(requestText.mid(from));
    return fragments;
}

std::optional<QString> ProtectedConversionText::reassemble(const QStringList &fragments) const
{
    const auto positions = tokenPositions(entries, requestText);
    if (!positions || fragments.size() != entries.size() + 1)
        return std::nullopt;
    QString joined = fragments.first();
    qsizetype next = 1;
    for (const qsizetype i : textOrder(*positions))
        joined += entries[i].token + fragments[next++];
    return joined;
}

} // namespace quill
