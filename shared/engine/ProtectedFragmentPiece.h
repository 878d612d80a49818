#pragma once

#include <QString>

#include <optional>

namespace quill {

// One piece of a protected text between two tokens, as the protected-fragment
// repair sends it: the core goes to the model, the white space around it
// (every character with the Unicode White_Space property, line breaks
// included) is put back around the answer as it was.
struct ProtectedFragmentPiece {
    QString leading;
    QString core;
    QString trailing;

    bool operator==(const ProtectedFragmentPiece &) const = default;

    static ProtectedFragmentPiece split(const QString &piece);
    // Whether the core is worth a request: it holds a letter, mark or digit
    // of any script (general categories L, M, N). Punctuation and white space
    // between two tokens stay as they are.
    bool needsConversion() const;
    QString joined(const QString &convertedCore) const { return leading + convertedCore + trailing; }
};

// The context every fragment request carries: the convert flow's protected
// context and the whole protected text, the empty ones left out, joined by
// one line feed. The model sees the tokens there but converts one piece.
QString protectedFragmentRepairContext(const std::optional<QString> &context, const QString &sourceText);

} // namespace quill
