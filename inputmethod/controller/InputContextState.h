#pragma once

#include "inputmethod/capture/CapturedText.h"
#include "inputmethod/controller/TypingTracker.h"
#include "platform/ime/TextClient.h"

#include <optional>

namespace quill {

// The last caret rectangle found for a client and the selection it was
// found for; used when the client has no usable rectangle to give.
struct CaretCache {
    TextClientIdentity client;
    CaretRectangle rect;
    std::optional<TextRange> selection;

    bool operator==(const CaretCache &) const = default;
};

// What the controller of one input context remembers between events: the
// typing mirror, the paragraph the last conversion wrote, the caret cache and
// the snapshots taken when the action menu opened. One record per input
// context, owned with that context's controller, so nothing in it is ever
// seen from another context; an evicted context takes its record along.
class InputContextState {
public:
    TypingTracker typing;
    std::optional<CaretCache> caretCache;
    // Taken when the action menu opened, used by the action chosen in it.
    std::optional<CapturedText> menuSelectionCapture;
    std::optional<CapturedText> menuSentenceCapture;

    // The paragraph an earlier conversion wrote into `client`, if that is
    // the client it was written into.
    std::optional<AcceptedParagraphMark> acceptedParagraph(const TextClientIdentity &client) const;
    void markAcceptedParagraph(const TextClientIdentity &client, AcceptedParagraphMark mark);

    // The event or activation came from `client`: a new client gets a fresh
    // mirror and no caret cache.
    void synchronizeTypingClient(const TextClientIdentity &client);
    void clearMenuState();
    // The context lost the focus. A mark counts positions of the window the
    // client reported, which means nothing once the client reports another
    // field, so it goes; so does the caret cache.
    void focusLost();

private:
    struct Accepted {
        TextClientIdentity client;
        AcceptedParagraphMark mark;
    };
    std::optional<Accepted> m_accepted;
};

} // namespace quill
