/*
 * Ties what a context remembers to the client it came from, so that one client's paragraph mark or
 * caret is not used for another.
 */
#include "InputContextState.h"

#include "platform/log/Loggers.h"

namespace quill {

std::optional<AcceptedParagraphMark> InputContextState::acceptedParagraph(const TextClientIdentity &client) const
{
    // A mismatch only hides the mark: it stays stored until focusLost or a newer mark.
    if (!m_accepted || m_accepted->client != client)
        return std::nullopt;
    return m_accepted->mark;
}

void InputContextState::markAcceptedParagraph(const TextClientIdentity &client, AcceptedParagraphMark mark)
{
    // Logged before the move below, which may empty mark.text.
    logs::input().info(QStringLiteral("acceptedParagraphMarked"),
                       {{QStringLiteral("location"), QString::number(mark.rangeLocation)},
                        {QStringLiteral("length"), QString::number(mark.text.size())}});
    m_accepted = Accepted{client, std::move(mark)};
}

void InputContextState::synchronizeTypingClient(const TextClientIdentity &client)
{
    if (typing.synchronize(client))
        caretCache.reset();
}

void InputContextState::clearMenuState()
{
    menuSelectionCapture.reset();
    menuSentenceCapture.reset();
}

void InputContextState::focusLost()
{
    // The typing mirror is not touched here; the controller's forgetField resets it separately.
    m_accepted.reset();
    caretCache.reset();
}

} // namespace quill
