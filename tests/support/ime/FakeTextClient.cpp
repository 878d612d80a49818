#include "FakeTextClient.h"

#include "platform/ime/InputEvent.h"

#include <algorithm>

namespace quill::test {

namespace {

QString describe(std::optional<TextRange> range)
{
    return range ? QStringLiteral("%1:%2").arg(range->location).arg(range->length) : QStringLiteral("selection");
}

} // namespace

FakeTextClient::FakeTextClient(Scheduler &scheduler, QString identity)
    : m_scheduler(scheduler), m_identity(std::move(identity)), m_waiters(scheduler)
{
}

void FakeTextClient::setDocument(const QString &text, qint64 cursor, std::optional<qint64> anchor)
{
    m_document = SurroundingText::fromUtf16(text, cursor, anchor.value_or(cursor));
    Q_ASSERT(m_document);
    m_waiters.notifyChanged();
}

void FakeTextClient::clearDocument()
{
    m_document.reset();
}

void FakeTextClient::setWriteMode(WriteMode mode, std::chrono::milliseconds delay)
{
    m_writeMode = mode;
    m_writeDelay = delay;
}

std::optional<QString> FakeTextClient::bundleIdentifier() const
{
    record(QStringLiteral("bundleIdentifier"));
    return m_bundleIdentifier;
}

std::optional<TextRange> FakeTextClient::selectedRange() const
{
    record(QStringLiteral("selectedRange"));
    return m_document ? std::optional(m_document->selection()) : std::nullopt;
}

std::optional<qint64> FakeTextClient::length() const
{
    record(QStringLiteral("length"));
    if (m_reportedLength)
        return m_reportedLength;
    return m_document ? std::optional(m_document->length()) : std::nullopt;
}

std::optional<QString> FakeTextClient::substring(TextRange range) const
{
    record(QStringLiteral("substring(%1)").arg(describe(range)));
    std::optional<QString> text = m_document ? m_document->substring(range) : std::nullopt;
    if (!text)
        return std::nullopt;
    switch (m_readMode) {
    case ReadMode::exact: return text;
    case ReadMode::shortByOne: return text->chopped(std::min<qsizetype>(1, text->size()));
    case ReadMode::nothing: return std::nullopt;
    case ReadMode::reversed: std::reverse(text->begin(), text->end()); return text;
    }
    return text;
}

TextInsertResult FakeTextClient::insertText(const QString &text, std::optional<TextRange> range)
{
    record(QStringLiteral("insertText(%1,%2)").arg(text.size()).arg(describe(range)));
    if (!m_focused)
        return TextInsertResult::notFocused;
    const std::optional<SurroundingEdit> edit = surroundingEditFor(m_document, range);
    if (!edit)
        return TextInsertResult::rangeRefused;
    switch (m_writeMode) {
    case WriteMode::apply: applyWrite(*edit, text); break;
    case WriteMode::ignore: break;
    case WriteMode::delay: m_scheduler.postAfter(m_writeDelay, [this, edit = *edit, text] { applyWrite(edit, text); }); break;
    }
    return TextInsertResult::sent;
}

bool FakeTextClient::postKeyPair(quint16 keyCode, quint32 modifierFlags)
{
    record(QStringLiteral("postKeyPair(%1,0x%2)").arg(keyCode).arg(modifierFlags, 0, 16));
    if (!m_focused || !m_acceptsKeys)
        return false;
    applyKey(keyCode, modifierFlags);
    return true;
}

std::optional<CaretRectangle> FakeTextClient::caretRectangle() const
{
    record(QStringLiteral("caretRectangle"));
    return m_caret ? std::optional(CaretRectangle::fromReported(*m_caret)) : std::nullopt;
}

std::optional<InputPurpose> FakeTextClient::inputPurpose() const
{
    record(QStringLiteral("inputPurpose"));
    return m_purpose;
}

TextChangeWait FakeTextClient::textChanged(std::chrono::milliseconds deadline)
{
    record(QStringLiteral("textChanged(%1)").arg(deadline.count()));
    return m_waiters.wait(deadline);
}

void FakeTextClient::applyWrite(SurroundingEdit edit, const QString &text)
{
    if (!m_document)
        return;
    m_document = m_document->afterDeletion(edit).afterCommit(text);
    reportLater();
}

// A client reports an edit after the call that made it, as the IBus client
// does: a read-back awaited right after a write still sees the report.
void FakeTextClient::reportLater()
{
    m_scheduler.postAfter(std::chrono::milliseconds::zero(), [alive = std::weak_ptr(m_alive), this] {
        if (alive.lock())
            m_waiters.notifyChanged();
    });
}

// What a text field does with the keys the input method sends: BackSpace
// deletes the selection or the character before the caret; the arrows move
// the caret (with Shift, its selection end).
void FakeTextClient::applyKey(quint16 keyCode, quint32 modifierFlags)
{
    if (!m_document)
        return;
    const SurroundingText &document = *m_document;
    const QString &text = document.text();
    const auto previous = [&](qint64 position) {
        return position - (position >= 2 && text.at(position - 1).isLowSurrogate() && text.at(position - 2).isHighSurrogate() ? 2 : 1);
    };
    const auto next = [&](qint64 position) {
        return position + (position + 1 < text.size() && text.at(position).isHighSurrogate() && text.at(position + 1).isLowSurrogate() ? 2 : 1);
    };
    const qint64 cursor = document.cursor();
    const bool extend = modifierFlags & ModifierFlag::shift;
    std::optional<SurroundingText> after;
    if (keyCode == VirtualKey::deleteBackward && document.selection().length > 0)
        after = document.afterCommit(QString());
    else if (keyCode == VirtualKey::deleteBackward && cursor > 0)
        after = document.afterDeletion({-1, 1});
    else if (keyCode == VirtualKey::leftArrow && cursor > 0)
        after = SurroundingText::fromUtf16(text, previous(cursor), extend ? document.anchor() : previous(cursor));
    else if (keyCode == VirtualKey::rightArrow && cursor < text.size())
        after = SurroundingText::fromUtf16(text, next(cursor), extend ? document.anchor() : next(cursor));
    if (!after)
        return;
    m_document = after;
    reportLater();
}

} // namespace quill::test
