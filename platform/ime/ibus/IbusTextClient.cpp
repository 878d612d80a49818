#include "IbusTextClient.h"

#include "platform/ime/ibus/IbusKeyTranslation.h"

namespace quill {

namespace {

// The daemon's own stand-in context while no application has the focus.
constexpr char kFakeClientName[] = "fake";

std::optional<InputPurpose> purposeFor(guint purpose, guint hints)
{
    // A client that never declared a content type reads as a free-form field
    // without hints: we cannot tell the two apart, so neither counts.
    if (purpose == IBUS_INPUT_PURPOSE_FREE_FORM && hints == IBUS_INPUT_HINT_NONE)
        return std::nullopt;
    if (purpose > IBUS_INPUT_PURPOSE_TERMINAL)
        return std::nullopt;
    return static_cast<InputPurpose>(purpose);
}

} // namespace

static_assert(int(InputPurpose::password) == IBUS_INPUT_PURPOSE_PASSWORD
              && int(InputPurpose::terminal) == IBUS_INPUT_PURPOSE_TERMINAL);

IbusTextClient::IbusTextClient(QString path, Scheduler &scheduler) : m_path(std::move(path)), m_waiters(scheduler) {}

std::optional<QString> IbusTextClient::bundleIdentifier() const
{
    if (m_clientName.isEmpty() || m_clientName == QLatin1String(kFakeClientName))
        return std::nullopt;
    return m_clientName;
}

std::optional<TextRange> IbusTextClient::selectedRange() const
{
    if (!m_document)
        return std::nullopt;
    return m_document->selection();
}

std::optional<qint64> IbusTextClient::length() const
{
    if (!m_document)
        return std::nullopt;
    return m_document->length();
}

std::optional<QString> IbusTextClient::substring(TextRange range) const
{
    if (!m_document)
        return std::nullopt;
    return m_document->substring(range);
}

TextInsertResult IbusTextClient::insertText(const QString &text, std::optional<TextRange> range)
{
    if (!m_engine)
        return TextInsertResult::notFocused;
    const std::optional<SurroundingEdit> edit = surroundingEditFor(m_document, range);
    if (!edit)
        return TextInsertResult::rangeRefused;
    if (edit->deleteCount > 0)
        ibus_engine_delete_surrounding_text(m_engine, gint(edit->deleteOffset), guint(edit->deleteCount));
    if (!text.isEmpty())
        ibus_engine_commit_text(m_engine, ibus_text_new_from_string(text.toUtf8().constData()));
    if (edit->deleteCount > 0 || !text.isEmpty())
        afterWrite();
    return TextInsertResult::sent;
}

bool IbusTextClient::postKeyPair(quint16 keyCode, quint32 modifierFlags)
{
    if (!m_engine)
        return false;
    const KeyForwarding forwarding = keyForwarding(hostIdentifier(), keyCode);
    switch (forwarding) {
    case KeyForwarding::unsupported:
        return false;
    case KeyForwarding::deleteSurroundingText:
        ibus_engine_delete_surrounding_text(m_engine, -1, 1);
        afterWrite();
        return true;
    case KeyForwarding::pressOnly:
    case KeyForwarding::pressAndRelease:
        break;
    }
    const std::optional<IbusKey> press = ibusKeyPress(keyCode, modifierFlags);
    if (!press)
        return false;
    // Forwarded keys reach the client marked with IBus's forward flag, which
    // is how they are recognised should they come back to us.
    ibus_engine_forward_key_event(m_engine, press->keyval, press->keycode, press->state);
    if (forwarding == KeyForwarding::pressAndRelease)
        ibus_engine_forward_key_event(m_engine, press->keyval, press->keycode, press->state | IBUS_RELEASE_MASK);
    afterWrite();
    return true;
}

std::optional<CaretRectangle> IbusTextClient::caretRectangle() const
{
    if (!m_engine)
        return std::nullopt;
    // The daemon replays each context's own location at every focus change;
    // an all-zero area is the daemon's "none reported".
    const IBusRectangle &area = m_engine->cursor_area;
    if (area.x == 0 && area.y == 0 && area.width == 0 && area.height == 0)
        return std::nullopt;
    return CaretRectangle::fromReported(QRect(area.x, area.y, area.width, area.height));
}

std::optional<InputPurpose> IbusTextClient::inputPurpose() const
{
    if (!m_engine)
        return std::nullopt;
    guint purpose = 0;
    guint hints = 0;
    ibus_engine_get_content_type(m_engine, &purpose, &hints);
    return purposeFor(purpose, hints);
}

TextChangeWait IbusTextClient::textChanged(std::chrono::milliseconds deadline)
{
    TextChangeWait wait = m_waiters.wait(deadline);
    if (!m_engine || m_surroundingWithdrawn)
        m_waiters.cancelAll();
    else if (m_unansweredRequests == 0)
        requestSurroundingText();
    return wait;
}

void IbusTextClient::attach(IBusEngine *engine)
{
    dropDocument();
    m_engine = engine;
    m_unansweredRequests = 0;
    requestSurroundingText();
}

void IbusTextClient::detach()
{
    dropDocument();
    m_engine = nullptr;
    m_waiters.cancelAll();
}

void IbusTextClient::surroundingTextReported(IBusText *text, guint cursor, guint anchor)
{
    if (!m_engine || m_surroundingWithdrawn)
        return;
    // The client answers our requests in order, each after applying what we
    // sent before it: while a later request is unanswered, this report is
    // from before a later write.
    if (m_unansweredRequests > 1) {
        --m_unansweredRequests;
        return;
    }
    m_unansweredRequests = 0;
    const char *utf8 = text ? ibus_text_get_text(text) : nullptr;
    m_document = SurroundingText::fromCodePoints(QString::fromUtf8(utf8 ? utf8 : ""), cursor, anchor);
    m_waiters.notifyChanged();
}

void IbusTextClient::capabilitiesChanged(guint capabilities)
{
    if (capabilities & IBUS_CAP_SURROUNDING_TEXT)
        return;
    m_surroundingWithdrawn = true;
    dropDocument();
    m_waiters.cancelAll();
}

void IbusTextClient::dropDocument()
{
    m_document.reset();
}

// What we hold is from before the write; the client's next answer tells.
void IbusTextClient::afterWrite()
{
    dropDocument();
    requestSurroundingText();
}

// Clients send their text only after the engine asks, and again whenever it
// asks after that.
void IbusTextClient::requestSurroundingText()
{
    if (!m_engine || m_surroundingWithdrawn)
        return;
    ibus_engine_get_surrounding_text(m_engine, nullptr, nullptr, nullptr);
    m_unansweredRequests = std::min(m_unansweredRequests + 1, kMaxUnansweredRequests);
}

} // namespace quill
