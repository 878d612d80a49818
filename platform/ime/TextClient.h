#pragma once

#include "platform/ime/CandidateWindow.h"
#include "platform/ime/FieldLedger.h"
#include "platform/ime/HostIdentifier.h"
#include "platform/ime/InputPurpose.h"
#include "platform/ime/SyntheticKeyProfile.h"
#include "platform/ime/SecureField.h"
#include "platform/ime/TextChangeWaiters.h"
#include "platform/ime/TextRange.h"

#include <QHashFunctions>
#include <QRect>
#include <QString>

#include <chrono>
#include <optional>

namespace quill {

// Which client a text client is. Two identities are equal exactly when they
// name the same client; holding one keeps nothing alive.
struct TextClientIdentity {
    QString value;
    bool operator==(const TextClientIdentity &) const = default;
};

inline size_t qHash(const TextClientIdentity &identity, size_t seed = 0) noexcept
{
    return qHash(identity.value, seed);
}

// The caret's rectangle in screen coordinates, as the client reports it.
// Some clients report sizes no caret has; those are passed on as given and
// flagged, so that callers place nothing against them. A client in a native
// Wayland window knows only where the caret is in its window, whose place on
// the screen no client knows: that rectangle is flagged too, and nothing is
// placed beside it as if it were on the screen.
struct CaretRectangle {
    // Taller or wider than any line of text is drawn.
    static constexpr int kMaxPlausibleSize = 192;

    QRect rect;
    bool implausibleSize = false;
    bool relativeToWindow = false;

    static CaretRectangle fromReported(QRect rect, bool relativeToWindow = false);
    bool operator==(const CaretRectangle &) const = default;
};

enum class TextInsertResult {
    sent,
    // The client cannot replace that range (away from the caret, outside
    // what it reports, or no text reported at all).
    rangeRefused,
    // The client does not have the focus: whatever the framework delivers now
    // would land in another field.
    notFocused,
    // The text holds U+0000, which the framework carries as the end of the
    // text (the field would lose the rest), or half of a surrogate pair,
    // which its UTF-8 cannot carry (the field would get "?"). Nothing was
    // deleted.
    textRefused,
};

// The focused text field as the input method sees it: a document of UTF-16
// units with a selection, that can be read, written and sent keys.
// Reads that cannot be answered give nothing. Main thread only.
class TextClient {
public:
    virtual ~TextClient() = default;

    virtual TextClientIdentity identity() const = 0;
    // The name the client gives itself ("gtk3-im:gedit"), if any.
    virtual std::optional<QString> bundleIdentifier() const = 0;
    // For clients that do not name their application: the name the desktop
    // gives the application that has the focus (see hostIdentifier), while
    // that still holds.
    virtual std::optional<QString> desktopApplicationName() const { return std::nullopt; }
    HostIdentifier hostIdentifier() const { return host().identifier; }
    // hostIdentifier().surfaceKey()
    QString surfaceKey() const { return host().surfaceKey; }

    // The selection, or the caret as an empty selection.
    virtual std::optional<TextRange> selectedRange() const = 0;
    virtual std::optional<qint64> length() const = 0;
    // The text of `range`; nothing when any part of it cannot be read.
    virtual std::optional<QString> substring(TextRange range) const = 0;
    // Text being composed; this input method composes nothing.
    std::optional<TextRange> markedRange() const { return std::nullopt; }

    // Replaces `range` with `text`; an absent range stands for the selection
    // (an insertion at the caret when nothing is selected).
    virtual TextInsertResult insertText(const QString &text, std::optional<TextRange> range) = 0;
    // Sends a press and a release of a virtual key with modifier flags to the
    // client, marked as ours (as its toolkit takes them: see
    // syntheticKeyProfile). False when the client cannot take that key.
    virtual bool postKeyPair(quint16 keyCode, quint32 modifierFlags) = 0;
    SyntheticKeyProfile syntheticKeyProfile() const { return quill::syntheticKeyProfile(hostIdentifier()); }

    virtual std::optional<CaretRectangle> caretRectangle() const = 0;
    // Nothing when the client declared no purpose since it gained the focus.
    virtual std::optional<InputPurpose> inputPurpose() const = 0;
    // Whether the field takes a secret (SecureFieldEvidence); nothing when
    // nothing tells. Nothing of a secure field is ever kept or read.
    virtual std::optional<bool> isSecureField() const { return isSecurePurpose(inputPurpose()); }

    // The client's next report of its document, for reading back a write.
    virtual TextChangeWait textChanged(std::chrono::milliseconds deadline) = 0;
    // The client reports its text (it did since it gained the focus): its
    // text is written by deleting around the caret and committing, never by
    // keys. A client that reports none (terminals, XIM) takes only keys and
    // commits at the caret.
    virtual bool offersText() const = 0;
    // A key of the user's went on to the client, which applies it after we
    // answer: the ledger weighs what the client shows next against it.
    virtual void keyPassed(const InputEvent &event) = 0;
    // The client reset its input context (a click, a caret key applied, the
    // application's own change). True where a caret key passed on explains it.
    virtual bool resetReceived() = 0;
    // What the field holds now, and what the views of it so far were.
    virtual const FieldLedger &ledger() const = 0;
    // Where the client's report shows the caret alone but its toolkit may
    // hold a selection it does not report (the IBus modules of GTK entries
    // and of Firefox), asks the desktop's accessibility bus without waiting
    // for it. The wait ends true once reads show the selection it named,
    // tied to the report for certain; false where it could not be, or at
    // `deadline`. Where the client reports no text at all (Chromium; Firefox
    // after a write), the selection the bus shows stands alone, once certain
    // (which may take longer than `deadline`), or else the caret alone: reads
    // then show it with the text around it, the client takes one write over
    // the selection (or over a range that holds or touches the caret), and
    // reads the field back from the bus. Where the application
    // is not on the bus, a GTK field's selection is looked for in the
    // desktop's PRIMARY selection. Nothing where there is nothing to ask.
    virtual std::optional<TextChangeWait> revealUnreportedSelection(std::chrono::milliseconds deadline)
    {
        (void)deadline;
        return std::nullopt;
    }

    // Reads see the field as its accessibility bus showed it (the client
    // reports no text of its own): a write there deletes only where the
    // application is known to take deletions around its caret.
    virtual bool readsOverAccessibility() const { return false; }

    // Asks the client again for its text, where its report may no longer
    // show the field the user types in (keys went to it since, or its
    // toolkit moved the focus between its own widgets without a word). The
    // wait ends true once reads show the field as it answered, or as it last
    // reported where it stays silent (the keys since changed nothing); false
    // where no answer could be told. Nothing where the client cannot be
    // asked so.
    virtual std::optional<TextChangeWait> reportAfresh(std::chrono::milliseconds deadline)
    {
        (void)deadline;
        return std::nullopt;
    }

    // The framework's candidate list at this field's caret; nothing where
    // the framework offers none.
    virtual CandidateWindow *candidateWindow() { return nullptr; }

    // Ends once what this process told the client's framework so far (the
    // answer to a key above all) has left the process: the framework writes
    // it from a thread of its own. True once written; false where that could
    // not be told, or at `deadline`.
    virtual TextChangeWait answersSent(std::chrono::milliseconds deadline) = 0;

private:
    // Worked out again only when a name it comes from changed: a trigger
    // asks for it several times inside its key call.
    struct Host {
        std::optional<QString> clientName;
        std::optional<QString> desktopName;
        HostIdentifier identifier;
        QString surfaceKey;
    };
    const Host &host() const;

    mutable std::optional<Host> m_host;
};

} // namespace quill
