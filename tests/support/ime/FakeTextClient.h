#pragma once

#include "platform/ime/SurroundingText.h"
#include "platform/ime/TextClient.h"

#include <QStringList>

#include <chrono>

namespace quill::test {

// A text client for controller tests: a UTF-16 document with a caret and a
// selection that keeps the rules of the IBus client (ranges replaced only
// around the caret, nothing readable without a document, nothing written
// without the focus). It can be scripted to answer reads short, with
// nothing or reversed, and to ignore or delay writes; it records every call.
class FakeTextClient final : public TextClient {
public:
    enum class ReadMode { exact, shortByOne, nothing, reversed };
    enum class WriteMode { apply, ignore, delay };

    explicit FakeTextClient(Scheduler &scheduler, QString identity = QStringLiteral("fake-client"));

    // The host's side. Setting the document reports it, as a client does.
    void setDocument(const QString &text, qint64 cursor, std::optional<qint64> anchor = std::nullopt);
    // A client without surrounding text (a terminal, a browser that dropped it).
    void clearDocument();
    const std::optional<SurroundingText> &document() const { return m_document; }
    void setBundleIdentifier(std::optional<QString> name) { m_bundleIdentifier = std::move(name); }
    void setCaretRectangle(std::optional<QRect> rect) { m_caret = rect; }
    void setInputPurpose(std::optional<InputPurpose> purpose) { m_purpose = purpose; }
    void setFocused(bool focused) { m_focused = focused; }
    void setReadMode(ReadMode mode) { m_readMode = mode; }
    // A length the client reports whatever its document holds; nothing
    // restores the document's own.
    void setReportedLength(std::optional<qint64> length) { m_reportedLength = length; }
    void setWriteMode(WriteMode mode, std::chrono::milliseconds delay = {});
    // Keys the client ignores (GTK 4 drops forwarded keys).
    void setAcceptsKeys(bool accepts) { m_acceptsKeys = accepts; }
    // Every call of the TextClient interface, in order ("insertText(2,0:6)").
    const QStringList &calls() const { return m_calls; }

    TextClientIdentity identity() const override { return {m_identity}; }
    std::optional<QString> bundleIdentifier() const override;
    std::optional<TextRange> selectedRange() const override;
    std::optional<qint64> length() const override;
    std::optional<QString> substring(TextRange range) const override;
    TextInsertResult insertText(const QString &text, std::optional<TextRange> range) override;
    bool postKeyPair(quint16 keyCode, quint32 modifierFlags) override;
    std::optional<CaretRectangle> caretRectangle() const override;
    std::optional<InputPurpose> inputPurpose() const override;
    TextChangeWait textChanged(std::chrono::milliseconds deadline) override;

private:
    void record(QString call) const { m_calls.append(std::move(call)); }
    void applyWrite(SurroundingEdit edit, const QString &text);
    void applyKey(quint16 keyCode, quint32 modifierFlags);
    void reportLater();

    Scheduler &m_scheduler;
    QString m_identity;
    std::optional<SurroundingText> m_document;
    std::optional<QString> m_bundleIdentifier;
    std::optional<QRect> m_caret;
    std::optional<InputPurpose> m_purpose;
    bool m_focused = true;
    bool m_acceptsKeys = true;
    ReadMode m_readMode = ReadMode::exact;
    std::optional<qint64> m_reportedLength;
    WriteMode m_writeMode = WriteMode::apply;
    std::chrono::milliseconds m_writeDelay{};
    mutable QStringList m_calls;
    TextChangeWaiters m_waiters;
    std::shared_ptr<int> m_alive = std::make_shared<int>();
};

} // namespace quill::test
