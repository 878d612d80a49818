/*
 * Classes, splits and locates host text from the values handed in; the only lasting state is a few
 * constant tables and patterns built on first use. Splitting moves two offsets inwards over the
 * text, past Markdown markers if asked and then past white space, and cuts the pieces at those
 * offsets, so they join up again to the source. The functions that reason about a caret take
 * optional locations and answer with nothing, or with invalid, when one they need is unknown.
 */
#include "TextCapturePolicy.h"

#include "platform/text/Regex.h"
#include "platform/text/Text.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <array>

namespace quill::TextCapturePolicy {

namespace {

// Quote markers, a list item with an optional task box, a heading: each peeled
// at most once, in this order.
const std::array<Regex, 3> &markdownPrefixPatterns()
{
    static const std::array<Regex, 3> patterns{
        Regex(QStringLiteral(R"(^[ \t]*(?:>[ \t]*)+)")),
        Regex(QStringLiteral(R"(^[ \t]*(?:[-+*]|\d+[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)")),
        Regex(QStringLiteral(R"(^[ \t]*#{1,6}[ \t]+)")),
    };
    return patterns;
}

// Each marker starts, after blanks and tabs, with one of these ASCII
// characters or a digit (Unicode's, which may be outside ASCII): a paragraph
// that starts otherwise, as nearly all do, is spared the patterns.
bool mayStartWithMarker(QStringView text)
{
    for (const QChar unit : text) {
        if (unit == u' ' || unit == u'\t')
            continue;
        return unit.unicode() >= 0x80 || QStringView(u">-+*#0123456789").contains(unit);
    }
    // Empty or all-blank text ends here: each pattern needs a marker character, so none could
    // match.
    return false;
}

// The envelope trims per UTF-16 unit: a surrogate unit is never white space,
// so it stops the trim and a target never starts or ends inside a pair.
bool isTrimmedUnit(QChar unit)
{
    return text::isWhitespaceOrNewline(unit.unicode());
}

// Walks grapheme boundaries and puts each cluster in front of the earlier ones, so a surrogate
// pair or a letter with its combining marks keeps its inner order. Reversing unit by unit would
// break both.
QString reversedByCharacters(const QString &text)
{
    QString reversed;
    reversed.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        reversed.prepend(QStringView(text).mid(start, end - start));
        start = end;
    }
    return reversed;
}

} // namespace

const QSet<QString> &browserBundleIdentifiers()
{
    // Chromium-based browsers stay out: over IBus they report no surrounding
    // text and ignore delete-surrounding, so their learned record decides.
    static const QSet<QString> identifiers{QStringLiteral("firefox")};
    return identifiers;
}

const QSet<QString> &terminalBundleIdentifiers()
{
    static const QSet<QString> identifiers{
        QStringLiteral("gnome-terminal"), QStringLiteral("konsole"),      QStringLiteral("code"),
        QStringLiteral("unknown:xim"),    QStringLiteral("unknown:glfw"),
    };
    return identifiers;
}

bool isTerminalLikeHost(const QString &surfaceKey, bool terminalContentPurpose)
{
    return terminalContentPurpose || terminalBundleIdentifiers().contains(surfaceKey);
}

std::optional<CaptureEnvelope> captureEnvelope(const QString &text, bool peelMarkdownPrefix)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    if (peelMarkdownPrefix && mayStartWithMarker(text)) {
        // The patterns are anchored with ^, so each one runs on what the earlier ones left, and
        // start adds up the peeled lengths. For "> - [ ] buy milk " the quote takes 2 units and
        // the list item with its box 6, which leaves start at 8.
        for (const Regex &pattern : markdownPrefixPatterns()) {
            if (!pattern.isValid())
                continue;
            // A match that gives no answer peels nothing, like a pattern that does not compile.
            const RegexResult<std::optional<RegexMatch>> match = pattern.firstMatch(text.mid(start));
            if (match && *match && (*match)->range.start == 0)
                start += (*match)->range.length;
        }
    }
    // Trimming goes on from the peeled offset, so blanks after a marker join the prefix. In the
    // example above the target becomes "buy milk" at {8, 8}, with a suffix of one space.
    while (start < end && isTrimmedUnit(text[start]))
        ++start;
    while (end > start && isTrimmedUnit(text[end - 1]))
        --end;
    if (start == end)
        return std::nullopt;
    return CaptureEnvelope{
        .sourceText = text,
        .conversionTarget = text.mid(start, end - start),
        .conversionTargetRelativeRange = {start, end - start},
        .preservedPrefix = text.left(start),
        .preservedSuffix = text.mid(end),
    };
}

std::optional<QString> normalizeReversedReadback(const QString &paragraph, const QString &typingMirror,
                                                 std::optional<qint64> selectionLocation,
                                                 qint64 selectionLength,
                                                 std::optional<qint64> reportedLength)
{
    const QString mirror = text::trimmingWhitespaceAndNewlines(typingMirror);
    // The repair is tried only on an explicit length of 0, not an unknown one, with a collapsed
    // caret at 0 or 1 that lies before the end of the typed text. A paragraph already equal to the
    // typed text needs no repair.
    const bool applies = reportedLength == 0 && selectionLocation && *selectionLocation <= 1 && selectionLength == 0
                         && *selectionLocation < mirror.size() && !mirror.isEmpty() && paragraph != mirror;
    if (!applies)
        return std::nullopt;
    const QString reversed = reversedByCharacters(text::trimmingWhitespaceAndNewlines(paragraph));
    // A read-back of "olleh" reverses to "hello" and matches a typed "Hello"; the typed spelling
    // is what gets returned. Comparing only the end lets the host hold more text before it.
    if (text::lowercasedRoot(reversed).endsWith(text::lowercasedRoot(mirror)))
        return mirror;
    return std::nullopt;
}

std::optional<TextRange> typedBufferRangeBeforeCaret(const QString &typingMirror,
                                                     std::optional<qint64> caretLocation,
                                                     qint64 selectionLength, const QString &paragraphText,
                                                     std::optional<qint64> paragraphLocation,
                                                     qint64 paragraphLength)
{
    const qint64 typed = typingMirror.size();
    // The offsets below index into paragraphText, so its size must agree with the length of the
    // document range it came from.
    if (typingMirror.isEmpty() || !caretLocation || !paragraphLocation || selectionLength != 0
        || paragraphLength != paragraphText.size())
        return std::nullopt;
    const qint64 caret = *caretLocation;
    const qint64 caretInParagraph = caret - *paragraphLocation;
    // The whole typed text must fit between the paragraph start and the caret, which keeps the
    // offset passed to mid from going negative.
    if (caretInParagraph <= 0 || caretInParagraph > paragraphLength || caretInParagraph < typed)
        return std::nullopt;
    // With "say hello" at 10, the caret at 19 and "hello" typed, the caret is 9 units in, the
    // slice at 4 matches and the result is {14, 5}.
    if (QStringView(paragraphText).mid(caretInParagraph - typed, typed) != typingMirror)
        return std::nullopt;
    return TextRange{caret - typed, typed};
}

CaretDeletionState caretDeletionState(std::optional<qint64> caretLocation, qint64 selectionLength,
                                      std::optional<qint64> expectedLocation, qint64 deleteCount)
{
    if (!caretLocation || !expectedLocation || selectionLength != 0)
        return CaretDeletionState::invalid;
    const qint64 caret = *caretLocation;
    const qint64 expected = *expectedLocation;
    if (caret == expected)
        return CaretDeletionState::ready;
    // Deleting moves the caret down towards the expected location. With 5 expected and 3 deletes,
    // 6 to 8 are waiting, while 9 or 4 is invalid.
    if (caret > expected && caret - expected <= deleteCount)
        return CaretDeletionState::waiting;
    return CaretDeletionState::invalid;
}

bool containsUntrackableCharacters(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        char32_t codePoint = unit.unicode();
        // A valid pair is joined and its second half skipped, so the category is looked up for the
        // real character; a half left alone is rejected below.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            codePoint = QChar::surrogateToUcs4(unit, text[++i]);
        else if (unit.isSurrogate())
            return true;
        // Line feeds and tabs are control characters, and the zero-width joiner inside many emoji
        // is a format character, so text with one of these counts as untrackable.
        switch (QChar::category(codePoint)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_NotAssigned:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace quill::TextCapturePolicy
