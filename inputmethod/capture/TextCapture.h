#pragma once

#include "inputmethod/capture/CapturedText.h"
#include "inputmethod/controller/InputContextState.h"
#include "inputmethod/controller/TextAction.h"
#include "inputmethod/geometry/DesktopCoordinates.h"
#include "inputmethod/geometry/ScreenGeometry.h"
#include "inputmethod/hostpolicy/HostCapabilitySnapshot.h"
#include "inputmethod/hostpolicy/HostPolicyStore.h"
#include "platform/ime/TextClient.h"

#include <QList>
#include <QString>

#include <optional>

namespace quill {

// The read side of the controller for one input context: reads of the
// focused field, the paragraph probes, the host snapshot, the capture
// strategies and the capture of an action's text. Made for one action (or
// one replacement) over the context's client and state record; it keeps
// nothing of its own.
//
// The field is the window of text the client reported (usually the current
// line or paragraph): a read outside it answers nothing, and a client that
// reported none reads as a field with the caret at 0, length 0 and nothing
// readable. Positions count UTF-16 units of that window.
class TextCapture {
public:
    // The most a paragraph read asks for at once.
    static constexpr qint64 kReadWindow = 4096;

    TextCapture(TextClient &client, InputContextState &state, const HostPolicyStore &policies);

    // ---- Reads ----
    // The selection (the caret as an empty one), (0, 0) without a window.
    TextRange selection() const;
    // The window's length, 0 without a window.
    qint64 length() const;
    // The text of `range`, only when the client answers exactly that many units.
    std::optional<QString> readClientText(TextRange range) const;
    // The paragraph around the caret: the newline-bounded part of the window
    // that holds it, read in pieces of at most kReadWindow units.
    ParagraphCaptureResult probeParagraph() const;
    // The same without a usable length: reads forwards in halving pieces
    // until the client answers nothing more.
    ParagraphCaptureResult paragraphBounds(qint64 location) const;
    // What the field allows, for `selection` as the caller just read it.
    HostCapabilitySnapshot makeHostCapabilitySnapshot(TextRange selection) const;

    // ---- Strategies ----
    // The sentence around the caret (polish and explain without a selection).
    std::optional<CapturedText> captureSentence() const;
    // The typing mirror, standing right before the collapsed caret.
    std::optional<CapturedText> captureTypedBuffer(TextRange selection) const;
    // The typing mirror, proven against the paragraph text that ends at the caret.
    std::optional<CapturedText> captureCaretAdjacentTypedBuffer(TextRange selection, const CapturedText &paragraph) const;
    // After a paragraph an earlier conversion wrote, only what was appended.
    CapturedText captureParagraphSuffix(const CapturedText &paragraph) const;
    // Records the evidence a later write can rest on when the caret sits at
    // the target's end: the mirror, else the selection.
    CapturedText checkCaretAtTargetEnd(const CapturedText &capture) const;

    // ---- An action's text ----
    // Polish and explain take the selection, else the sentence, else the
    // mirror; convert follows the host's capture plan. Nothing at all is read
    // from a secure field.
    std::optional<CapturedText> captureText(TextAction action) const;
    // The caret's rectangle in desktop coordinates, for the current selection
    // and then `extraRange`; falls back to the context's caret cache while the
    // selection has not moved. Updates the cache.
    std::optional<CaretRectangle> resolveCaretRect(std::optional<TextRange> extraRange, const ScreenGeometry &screens,
                                                   const DesktopCoordinates &desktop);

private:
    std::optional<CapturedText> captureParagraphAttempt(const HostCapabilitySnapshot &snapshot, TextRange selection,
                                                        HostConvertReason reason) const;
    std::optional<CapturedText> captureForConvert() const;
    std::optional<CapturedText> captureForPolishOrExplain(TextAction action) const;
    std::optional<qint64> paragraphStart(qint64 location) const;
    ParagraphCaptureResult readParagraph(TextRange paragraph) const;
    QString surfaceKey() const;

    TextClient &m_client;
    InputContextState &m_state;
    const HostPolicyStore &m_policies;
};

// The final capture of a raw one: the target without the white space (and,
// with `peelMarkdownPrefix`, the quote, list and heading markers) around it,
// which go to the preserved prefix and suffix. Nothing when no target remains.
std::optional<CapturedText> makeCapturedText(const CapturedText &raw, const QString &scope, bool peelMarkdownPrefix);

// Appends the character positions at which to ask for the caret rectangle
// of `range`: its location, its last character, the character before it.
void caretRectCandidateIndices(std::optional<TextRange> range, QList<qint64> &candidates);

} // namespace quill
