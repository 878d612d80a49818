#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/text/Regex.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace quill {

// A text with every span that must reach the model untouched, or must not
// reach it at all, replaced by an opaque token: secret-looking values, code,
// URLs, e-mail addresses, paths and link targets. The model copies the tokens;
// restore puts the spans back.
//
// Tokens read "[[QUILLVANE_PROTECTED_<nonce>_<KIND>_<index>]]": one nonce for
// the whole text, chosen so that no token can be mistaken for text already
// there; the index counts the spans in text order from 0.
struct ProtectedConversionText {
    enum class Kind { code, secret, url, email, path, link };

    struct Entry {
        QString token;
        QString value; // the span as it stood in the input
        bool operator==(const Entry &) const = default;
    };

    // A span one detector found, in UTF-16 units of the input. The priority
    // decides only between candidates of the same range.
    struct Candidate {
        qsizetype location = 0;
        qsizetype length = 0;
        Kind kind = Kind::code;
        int priority = 0;
        qsizetype end() const { return location + length; }
        bool operator==(const Candidate &) const = default;
    };

    QString requestText;
    // True when any secret-looking span was found, even one that another span
    // won over (a key inside a code span).
    bool containsSensitiveContent = false;
    QList<Entry> entries; // the last span in the text first

    bool operator==(const ProtectedConversionText &) const = default;

    // Protects `text`. `otherText` (another string of the same prompt, such as
    // the protected context) only steers the choice of the nonce. Fails only
    // when a detector ran out of its pattern limits: such a text is not safe
    // to send, so there is no partial result.
    static std::expected<ProtectedConversionText, RegexError> make(const QString &text, const QString &otherText = {});

    // `text` with every token replaced by its value; nothing when a token is
    // missing or occurs more than once.
    std::optional<QString> restore(const QString &text) const;
    // The request text cut at its tokens into entries + 1 pieces in text
    // order; the whole request text alone when a token cannot be found.
    QStringList sourceFragments() const;
    // The pieces joined with the tokens between them, in text order; nothing
    // on a missing token or when there are not entries + 1 pieces.
    std::optional<QString> reassemble(const QStringList &fragments) const;

    static QString token(qsizetype nonce, Kind kind, qsizetype index);

    // The detectors, in the order protection runs them, and the resolution of
    // their candidates into the accepted spans (disjoint, in text order).
    static QList<Candidate> codeSpanCandidates(const QString &text, QChar delimiter, qsizetype minimumRun);
    static RegexResult<QList<Candidate>> secretPatternCandidates(const QString &text);
    static RegexResult<QList<Candidate>> secretAssignmentCandidates(const QString &text);
    static RegexResult<QList<Candidate>> linkCandidates(const QString &text);
    static QList<Candidate> resolveCandidates(QList<Candidate> candidates);
};

inline constexpr EnumTable<ProtectedConversionText::Kind, 6> kProtectedKindCases{{
    {ProtectedConversionText::Kind::code, u"CODE"},
    {ProtectedConversionText::Kind::secret, u"SECRET"},
    {ProtectedConversionText::Kind::url, u"URL"},
    {ProtectedConversionText::Kind::email, u"EMAIL"},
    {ProtectedConversionText::Kind::path, u"PATH"},
    {ProtectedConversionText::Kind::link, u"LINK"},
}};
constexpr const auto &enumCases(ProtectedConversionText::Kind) { return kProtectedKindCases; }

} // namespace quill
