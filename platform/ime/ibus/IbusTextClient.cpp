#include "IbusTextClient.h"

#include "platform/ime/ibus/IbusKeyTranslation.h"
#include "platform/log/Loggers.h"
#include "platform/text/Text.h"

#include <QElapsedTimer>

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

void UnplacedContext::contentTypeChanged(guint purpose, guint hints)
{
    m_contentType = {purpose, hints};
    if (takesSecret())
        m_report.reset();
}

void UnplacedContext::surroundingTextReported(const QString &text, guint cursor, guint anchor)
{
    if (takesSecret())
        m_report.reset();
    else
        m_report = PassedReport::Report{text, cursor, anchor};
}

bool UnplacedContext::takesSecret() const
{
    return m_contentType && isSecurePurpose(purposeFor(m_contentType->first, m_contentType->second)) == true;
}

// Its purpose first: a password field stays one.
void UnplacedContext::applyTo(IbusTextClient &client) const
{
    if (m_capabilities)
        client.capabilitiesChanged(*m_capabilities);
    if (m_contentType)
        client.contentTypeChanged(m_contentType->first, m_contentType->second);
    if (m_report)
        client.surroundingTextReported(m_report->text, m_report->cursor, m_report->anchor);
    else
        client.requestSurroundingText();
}

IbusTextClient::IbusTextClient(QString path, Scheduler &scheduler)
    : m_scheduler(scheduler), m_path(std::move(path)), m_window(scheduler),
      m_selectionWaits(scheduler), m_freshAnswers(scheduler)
{
    // A view from before keys the field had yet to apply: asked again, it
    // answers once it applied them.
    m_window.setAskAgain([this] {
        if (m_freshAnswers.hasPending() || m_window.awaited())
            requestThisTurn();
    });
}

void IbusTextClient::setClientName(QString name)
{
    m_clientName = std::move(name);
    m_toolkit = quill::hostIdentifier(m_clientName).toolkit;
    m_window.setAnswersAfterKeys(answersAfterKeys() || isGnomeShell());
    askPrimaryAtFocus();
}

std::optional<QString> IbusTextClient::bundleIdentifier() const
{
    if (m_clientName.isEmpty() || m_clientName == QLatin1String(kFakeClientName))
        return std::nullopt;
    return m_clientName;
}

std::optional<QString> IbusTextClient::desktopApplicationName() const
{
    if (isGnomeShell())
        return m_accessibleApplication;
    // A window that lost the focus since says nothing of this client.
    if (!m_focusedWindow || !m_windows || m_windows->activeWindowId() != m_focusedWindow->id)
        return std::nullopt;
    return m_focusedWindow->instanceName;
}

std::optional<TextRange> IbusTextClient::selectedRange() const
{
    if (!m_window.current())
        return std::nullopt;
    return m_window.current()->selection();
}

std::optional<qint64> IbusTextClient::length() const
{
    if (!m_window.current())
        return std::nullopt;
    return m_window.current()->length();
}

std::optional<QString> IbusTextClient::substring(TextRange range) const
{
    if (!m_window.current())
        return std::nullopt;
    return m_window.current()->substring(range);
}

TextInsertResult IbusTextClient::insertText(const QString &text, std::optional<TextRange> range)
{
    if (!m_engine)
        return TextInsertResult::notFocused;
    // IBus carries text as a C string of UTF-8: a NUL would end it there,
    // after the range is gone, and half of a surrogate pair would arrive as
    // "?". The text is checked before anything is deleted.
    const QByteArray utf8 = text.toUtf8();
    if (utf8.contains('\0') || !QStringView(text).isValidUtf16())
        return TextInsertResult::textRefused;
    const std::optional<SurroundingEdit> edit = surroundingEditFor(m_window.current(), range);
    if (!edit)
        return TextInsertResult::rangeRefused;
    if (m_accessibleText) {
        // One write, read back over the bus: over the selection it showed, a
        // commit alone (the client has no report for a deletion around its
        // caret to follow); at a caret alone, the range around the caret,
        // deleted and committed over.
        AccessibleText &accessible = *m_accessibleText;
        const bool selection = accessible.shown.selectionStart != accessible.shown.selectionEnd;
        if (accessible.committed || (selection && edit->deleteCount > 0))
            return TextInsertResult::rangeRefused;
        accessible.committed = text;
        if (edit->deleteCount > 0)
            accessible.replaced = std::pair{accessible.shown.caret + edit->deleteOffset,
                                            accessible.shown.caret + edit->deleteOffset + edit->deleteCount};
    }
    if (edit->deleteCount > 0)
        ibus_engine_delete_surrounding_text(m_engine, gint(edit->deleteOffset), guint(edit->deleteCount));
    if (!utf8.isEmpty())
        ibus_engine_commit_text(m_engine, ibus_text_new_from_string(utf8.constData()));
    if (edit->deleteCount > 0 || !text.isEmpty())
        afterWrite();
    return TextInsertResult::sent;
}

bool IbusTextClient::postKeyPair(quint16 keyCode, quint32 modifierFlags)
{
    if (!m_engine)
        return false;
    const SyntheticKeyProfile profile = syntheticKeyProfile();
    const std::optional<IbusKey> press = ibusKeyPress(keyCode, modifierFlags);
    if (profile == SyntheticKeyProfile::none || !press)
        return false;
    // Forwarded keys reach the client marked with IBus's forward flag, which
    // is how they are recognised should they come back to us.
    ibus_engine_forward_key_event(m_engine, press->keyval, press->keycode, press->state);
    if (profile == SyntheticKeyProfile::pressAndRelease)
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
    // XIM clients (xterm through the daemon's XIM server) report their spot,
    // a point on the caret's baseline without a size: a caret one pixel
    // square there, which panels can stand beside.
    if (area.width == 0 && area.height == 0)
        return CaretRectangle::fromReported(QRect(area.x, area.y, 1, 1), m_caretRelativeToWindow);
    return CaretRectangle::fromReported(QRect(area.x, area.y, area.width, area.height), m_caretRelativeToWindow);
}

// libibus keeps one content type per engine, which still holds the previous
// field's for a while after a focus change: only what this context declared
// since its focus-in counts.
std::optional<InputPurpose> IbusTextClient::inputPurpose() const
{
    return m_secure.purpose;
}

std::optional<bool> IbusTextClient::isSecureField() const
{
    return m_secure.isSecure();
}

// Every wait asks anew: a client with nothing new answers nothing, so asking
// costs nothing.
TextChangeWait IbusTextClient::textChanged(std::chrono::milliseconds deadline)
{
    TextChangeWait wait = m_window.nextReport(deadline);
    if (m_engine && m_accessibleText && m_accessibility) {
        m_accessibleRead.cancel();
        readAccessibleTextBack({m_accessibleText->focus, m_window.stamp(), int(deadline / kAccessibleSettle)});
        requestSurroundingText();
    } else if (!m_engine || m_surroundingWithdrawn)
        m_window.cancelWaits();
    else
        requestSurroundingText();
    return wait;
}

// GTK's entries and Firefox report the caret alone, whatever is selected;
// their accessible text tells the selection. Text views and Qt report theirs.
std::optional<TextChangeWait> IbusTextClient::revealUnreportedSelection(std::chrono::milliseconds deadline)
{
    const std::optional<SurroundingText> &window = m_window.current();
    if (m_engine && m_accessibility && !window)
        return revealAccessibleSelection(deadline);
    if (!m_engine || !window || window->length() == 0 || window->selection().length > 0
        || (m_toolkit != HostToolkit::gtk3 && m_toolkit != HostToolkit::gtk4))
        return std::nullopt;
    const std::optional<AccessibleFocus> focus = m_accessibility ? accessibleFocusOfThisField() : std::nullopt;
    // The application is not on the accessibility bus (started without its
    // bridge, a desktop without the bus): the PRIMARY selection tells.
    if (!focus)
        return revealPrimarySelection(*window, deadline);
    // The reading ends by its deadline, answered or not; the wait ends with it.
    TextChangeWait wait = m_selectionWaits.wait(2 * deadline);
    QElapsedTimer asked;
    asked.start();
    // Far enough either side to read the report's whole text, wherever the
    // field's caret went since it reported.
    const qint64 reach = text::codePointCount(window->text());
    m_accessibility->readSelection(
        *focus, {reach, reach}, deadline,
        [self = std::weak_ptr<IbusTextClient *>(m_self), serial = m_focusSerial, seen = *window,
         asked](const std::optional<AccessibleTextSelection> &accessible) {
            if (const std::shared_ptr<IbusTextClient *> client = self.lock())
                (*client)->selectionRead(serial, seen, accessible, asked.nsecsElapsed() / 1000);
        });
    return wait;
}

// An entry that holds a selection owns the PRIMARY selection, which holds
// the selected text: where its application holds none, nothing is selected
// in it; where its text stands at the report's cursor on exactly one side,
// that is the selection. Otherwise (the text elsewhere, or on both sides; no
// answer; no display to ask) the report may hide a selection.
std::optional<TextChangeWait> IbusTextClient::revealPrimarySelection(const SurroundingText &seen,
                                                                     std::chrono::milliseconds deadline)
{
    if (!m_desktopWindows)
        return std::nullopt;
    TextChangeWait wait = m_selectionWaits.wait(2 * deadline);
    QElapsedTimer asked;
    asked.start();
    m_desktopWindows->readPrimarySelection(
        deadline, [self = std::weak_ptr<IbusTextClient *>(m_self), serial = m_focusSerial, seen,
                   asked](const std::optional<PrimarySelection> &primary) {
            if (const std::shared_ptr<IbusTextClient *> client = self.lock())
                (*client)->primaryRead(serial, seen, primary, asked.nsecsElapsed() / 1000);
        });
    return wait;
}

void IbusTextClient::primaryRead(quint64 focusSerial, const SurroundingText &seen,
                                 const std::optional<PrimarySelection> &primary, qint64 elapsedMicros)
{
    if (focusSerial != m_focusSerial)
        return;
    // A selection taken before the field got the focus is another widget's
    // (or one this field held then and may have lost): nothing is selected.
    const bool beforeFocus = primary && primary->heldByActiveApplication && primary->text
                             && !primaryTakenSinceFocus(*primary);
    const bool none = (primary && !primary->heldByActiveApplication) || beforeFocus;
    const std::optional<SurroundingText> now =
        primary && primary->text && !beforeFocus ? selectionFromPrimary(seen, *primary->text) : std::nullopt;
    const bool shown = showUnreportedSelection(seen, now, none, FieldViewSource::primary);
    logs::inputMethodServer().info(
        QStringLiteral("unreportedSelection"),
        {{QStringLiteral("source"), QStringLiteral("primary")},
         {QStringLiteral("result"), shown        ? QStringLiteral("shown")
                                    : beforeFocus ? QStringLiteral("beforeFocus")
                                    : none       ? QStringLiteral("none")
                                    : primary    ? QStringLiteral("untied")
                                                 : QStringLiteral("unanswered")},
         {QStringLiteral("elapsedMicros"), QString::number(elapsedMicros)},
         {QStringLiteral("selectionLength"), primary && primary->text ? QString::number(primary->text->size()) : QString()}});
    endSelectionWaits(shown);
}

// A key that changed nothing (End at the end, Ctrl+C, a mnemonic) brings no
// report, and nor does a field that gets the focus back unchanged (Qt's
// module tells nothing when the focus moves between the widgets of one
// window): the daemon passes no report equal to the one it last passed the
// engine, whichever context sent that one. GTK reports its text before each
// key it passes on, the trigger too: where nothing came, its text was as
// that last report, when it sent the trigger. Qt answers a question once it
// has applied the keys passed before it, and GNOME Shell passes on each
// change the application makes: where they stay silent until `deadline`, so
// is the field. Either way the report stands only where it came from this
// very field and no write of ours reached the field since, and the ledger
// weighs it against the keys passed since it (a report from before keys
// that changed the field is late); any other silence (another field's
// report, a write) tells nothing. A GTK report that was late is asked
// again, until an answer shows every key or the deadline: GTK answers from
// the field as it stands, having applied the keys whose answers it has.
std::optional<TextChangeWait> IbusTextClient::reportAfresh(std::chrono::milliseconds deadline)
{
    if (!m_engine || !m_passed || m_surroundingWithdrawn || m_secure.isSecure() == true)
        return std::nullopt;
    const FreshQuestion question{m_focusSerial, m_window.stamp(), m_passed->count};
    if (reportsBeforeEveryKey()) {
        // The field reported before it applied the keys passed before the
        // trigger: asked once they are out, it answers after them.
        const bool late = m_window.awaitsNewerView();
        // Nothing to bring back (a client that reports no text, like
        // Chromium, or none since our write, like Firefox; another field's
        // report): the caller asks elsewhere.
        if (!late && !lastPassedIsOwn()) {
            logSilence(false);
            return std::nullopt;
        }
        TextChangeWait wait = m_freshAnswers.wait(deadline);
        if (!late)
            silentAnswer(question);
        if (!m_window.current()) {
            requestThisTurn();
            const std::optional<AccessibleFocus> focus = m_accessibility ? accessibleFocusOfThisField() : std::nullopt;
            if (focus)
                confirmOverAccessibility(*focus, m_window.stamp(), int(deadline / kAccessibleSettle));
        }
        return wait;
    }
    if (!answersAfterKeys() && !isGnomeShell())
        return std::nullopt;
    // Longer than the silence, which decides first.
    TextChangeWait wait = m_freshAnswers.wait(2 * deadline);
    requestSurroundingText();
    m_silentAnswer.cancel();
    m_silentAnswer = m_scheduler.postAfter(deadline, [this, question] { silentAnswer(question); });
    return wait;
}

// The report the daemon last passed the engine is this field's, and no write
// of ours went to the field since it arrived. Whether it still shows the
// field after the keys passed since is the ledger's to weigh: a report from
// before keys that changed the field is late.
bool IbusTextClient::lastPassedIsOwn() const
{
    const std::optional<PassedReport::Kept> &kept = m_passed->kept;
    return kept && kept->path == m_path && kept->stamp.writes == m_window.stamp().writes;
}

void IbusTextClient::logSilence(bool own) const
{
    logs::inputMethodServer().info(QStringLiteral("surroundingTextSilent"),
                                   {{QStringLiteral("answer"), own ? QStringLiteral("lastPassed") : QStringLiteral("none")}});
}

void IbusTextClient::silentAnswer(FreshQuestion question)
{
    // Answered, or the field moved on since the question (a key, a write, a
    // report, a focus change): the silence says nothing.
    const bool silent = question.focusSerial == m_focusSerial && question.stamp == m_window.stamp()
                        && question.passedReports == m_passed->count && !m_window.current();
    const bool own = lastPassedIsOwn();
    if (silent)
        logSilence(own);
    // GTK's report before the trigger went unsaid, equal to the last one;
    // Qt and GNOME Shell answer after the keys passed before the question.
    if (silent && own && reportsBeforeEveryKey()) {
        const PassedReport::Report answer = m_passed->kept->report;
        surroundingTextReported(answer.text, answer.cursor, answer.anchor);
    } else if (silent && own) {
        m_window.answeredBySilence();
    }
    // GTK's question stays open while its answers are late (it is asked
    // again, until the wait's deadline); Qt's ends with its deadline here.
    if (m_window.current())
        m_freshAnswers.notifyChanged();
    else if (!reportsBeforeEveryKey() || !m_window.awaitsNewerView())
        m_freshAnswers.cancelAll();
}

void IbusTextClient::confirmOverAccessibility(AccessibleFocus focus, FieldLedger::Stamp asked, int readsLeft)
{
    const std::optional<SurroundingText> &latest = m_window.latest();
    const qint64 reach = latest ? text::codePointCount(latest->text()) + 1 : kAccessibleContext;
    m_accessibility->readSelection(
        focus, {reach, reach}, kAccessibleSelectionDeadline,
        [self = std::weak_ptr<IbusTextClient *>(m_self), serial = m_focusSerial, focus, asked,
         readsLeft](const std::optional<AccessibleTextSelection> &accessible) {
            const std::shared_ptr<IbusTextClient *> alive = self.lock();
            if (!alive || (*alive)->m_focusSerial != serial || !(*alive)->m_freshAnswers.hasPending())
                return;
            IbusTextClient &client = **alive;
            const std::optional<SurroundingText> read = accessible ? accessibleWindow(*accessible) : std::nullopt;
            const bool confirmed = read && client.m_window.confirmByRead(*read, asked);
            logs::inputMethodServer().info(QStringLiteral("lateReportChecked"),
                                           {{QStringLiteral("source"), QStringLiteral("accessibility")},
                                            {QStringLiteral("result"), confirmed ? QStringLiteral("current")
                                                                                 : QStringLiteral("notYet")}});
            if (confirmed) {
                client.m_freshAnswers.notifyChanged();
            } else if (readsLeft > 1 && client.m_window.stamp() == asked) {
                client.m_accessibleRead = client.m_scheduler.postAfter(kAccessibleSettle, [&client, focus, asked, readsLeft] {
                    client.confirmOverAccessibility(focus, asked, readsLeft - 1);
                });
            }
        });
}

std::optional<AccessibleFocus> IbusTextClient::accessibleFocusOfThisField() const
{
    std::optional<AccessibleFocus> focus = m_secure.readableFocus();
    if (!focus || focus->busName.isEmpty())
        return std::nullopt;
    return focus;
}

void IbusTextClient::selectionRead(quint64 focusSerial, const SurroundingText &seen,
                                   const std::optional<AccessibleTextSelection> &accessible, qint64 elapsedMicros)
{
    if (focusSerial != m_focusSerial)
        return;
    const bool none = accessible && caretTiedToReport(seen, *accessible);
    // Tied to the report, or else, where the report is older than the field
    // (it applied keys since), the field as the bus shows it now.
    std::optional<SurroundingText> now = accessible && !none ? selectionTiedToReport(seen, *accessible) : std::nullopt;
    const bool tied = now.has_value();
    if (accessible && !none && !now)
        now = reportWithObjectSelection(seen, *accessible);
    const bool shown = showUnreportedSelection(seen, now, none, FieldViewSource::accessibility);
    logs::inputMethodServer().info(
        QStringLiteral("unreportedSelection"),
        {{QStringLiteral("result"), shown && tied ? QStringLiteral("shown")
                                    : shown       ? QStringLiteral("newerThanReport")
                                    : none        ? QStringLiteral("none")
                                    : accessible  ? QStringLiteral("untied")
                                                  : QStringLiteral("unanswered")},
         {QStringLiteral("elapsedMicros"), QString::number(elapsedMicros)},
         {QStringLiteral("caret"), accessible ? QString::number(accessible->caret) : QString()},
         {QStringLiteral("selectionStart"), accessible ? QString::number(accessible->selectionStart) : QString()},
         {QStringLiteral("selectionEnd"), accessible ? QString::number(accessible->selectionEnd) : QString()},
         {QStringLiteral("reportedCursor"), QString::number(seen.cursor())}});
    endSelectionWaits(shown);
}

bool IbusTextClient::showUnreportedSelection(const SurroundingText &seen, const std::optional<SurroundingText> &now,
                                             bool none, FieldViewSource source)
{
    const bool shown = now && m_window.showSelection(seen, *now, source);
    // What the field reported is what it returns to after a focus change, not
    // a selection it may not hold by then.
    if (shown && now->selection().length > 0)
        m_shownSelection = ShownSelection{seen, *now};
    // A selection or a caret that ties to nothing, or no answer in time: the
    // report no longer shows what a conversion would act on.
    if (!shown && !none && m_window.current() == seen)
        m_window.outdated();
    return shown;
}

void IbusTextClient::endSelectionWaits(bool shown)
{
    if (shown)
        m_selectionWaits.notifyChanged();
    else
        m_selectionWaits.cancelAll();
}

// Chromium reports no text, and Firefox none after our first write in a
// window: their accessible text alone tells the selection. Its tree follows
// the field a moment late, so a reading counts only once the next one,
// kAccessibleSettle later, shows the same, and no key, write or focus change
// came in between.
std::optional<TextChangeWait> IbusTextClient::revealAccessibleSelection(std::chrono::milliseconds deadline)
{
    const std::optional<AccessibleFocus> focus = accessibleFocusOfThisField();
    if (!focus)
        return std::nullopt;
    resetAccessibleText();
    const std::chrono::milliseconds waited = std::max(deadline, kAccessibleSelectionDeadline);
    TextChangeWait wait = m_selectionWaits.wait(waited);
    readAccessibleSelection({*focus, m_window.stamp(), int(waited / kAccessibleSettle)}, std::nullopt);
    return wait;
}

void IbusTextClient::readAccessibleSelection(AccessibleReading reading, std::optional<AccessibleTextSelection> previous)
{
    const AccessibleFocus focus = reading.focus;
    m_accessibility->readSelection(
        focus, {kAccessibleContext, kAccessibleContext}, kAccessibleSelectionDeadline,
        [self = std::weak_ptr<IbusTextClient *>(m_self), serial = m_focusSerial, reading,
         previous](const std::optional<AccessibleTextSelection> &accessible) {
            if (const std::shared_ptr<IbusTextClient *> client = self.lock())
                (*client)->accessibleSelectionRead(serial, reading, previous, accessible);
        });
}

void IbusTextClient::accessibleSelectionRead(quint64 focusSerial, AccessibleReading reading,
                                             const std::optional<AccessibleTextSelection> &previous,
                                             const std::optional<AccessibleTextSelection> &accessible)
{
    if (focusSerial != m_focusSerial)
        return;
    // Still unknown: no report, key or write came since the question.
    const bool current = m_window.stamp() == reading.stamp && !m_window.current();
    const bool settled = accessible && previous && *accessible == *previous;
    const std::optional<SurroundingText> window = settled ? accessibleWindow(*accessible) : std::nullopt;
    QString result;
    if (!accessible || !accessible->editableFocused || !current) {
        result = !accessible ? QStringLiteral("none") : !current ? QStringLiteral("changed") : QStringLiteral("notEditable");
        m_selectionWaits.cancelAll();
    } else if (!settled && reading.readsLeft > 1) {
        result = previous ? QStringLiteral("moved") : QStringLiteral("first");
        --reading.readsLeft;
        m_accessibleRead = m_scheduler.postAfter(kAccessibleSettle, [this, reading, accessible] {
            readAccessibleSelection(reading, accessible);
        });
    } else if (window && m_window.showRead(*window, reading.stamp)) {
        // A selection, or the caret alone with the text around it: what a
        // conversion acts on, as a report would show it.
        result = window->selection().length > 0 ? QStringLiteral("shown") : QStringLiteral("caret");
        m_accessibleText = AccessibleText{reading.focus, *accessible, std::nullopt, std::nullopt};
        m_selectionWaits.notifyChanged();
    } else {
        result = settled ? QStringLiteral("unplaced") : QStringLiteral("unsettled");
        m_selectionWaits.cancelAll();
    }
    logs::inputMethodServer().info(
        QStringLiteral("accessibleSelection"),
        {{QStringLiteral("result"), result},
         {QStringLiteral("caret"), accessible ? QString::number(accessible->caret) : QString()},
         {QStringLiteral("selectionStart"), accessible ? QString::number(accessible->selectionStart) : QString()},
         {QStringLiteral("selectionEnd"), accessible ? QString::number(accessible->selectionEnd) : QString()}});
}

AccessibleTextSelection IbusTextClient::AccessibleText::target() const
{
    AccessibleTextSelection target = shown;
    if (replaced) {
        target.selectionStart = replaced->first;
        target.selectionEnd = replaced->second;
    }
    return target;
}

// The field read again over the accessibility bus, from where the reading
// that showed its selection began and as far as it reaches now: before our
// commit, to see it unchanged; after it, to see the commit in place of the
// selection (read again while the application has not caught up).
void IbusTextClient::readAccessibleTextBack(AccessibleReading reading)
{
    const AccessibleText &source = *m_accessibleText;
    const AccessibleTextSelection shown = source.target();
    const qint64 length = text::codePointCount(shown.text);
    const qint64 written = source.committed ? length - (shown.selectionEnd - shown.selectionStart)
                                                  + text::codePointCount(*source.committed)
                                            : length;
    m_accessibility->readText(
        reading.focus, shown.textStart, shown.textStart + std::max(length, written), kAccessibleSelectionDeadline,
        [self = std::weak_ptr<IbusTextClient *>(m_self), serial = m_focusSerial,
         reading](const std::optional<AccessibleTextSelection> &accessible) {
            if (const std::shared_ptr<IbusTextClient *> client = self.lock())
                (*client)->accessibleTextReadBack(serial, reading, accessible);
        });
}

void IbusTextClient::accessibleTextReadBack(quint64 focusSerial, AccessibleReading reading,
                                            const std::optional<AccessibleTextSelection> &accessible)
{
    if (focusSerial != m_focusSerial || !m_accessibleText || m_window.stamp() != reading.stamp)
        return;
    const AccessibleText &source = *m_accessibleText;
    const std::optional<SurroundingText> window = accessible ? accessibleWindow(*accessible) : std::nullopt;
    // Before our commit: the field as shown, or it changed by itself.
    if (!source.committed) {
        if (!accessible || judgeAccessibleWrite(source.shown, QString(), *accessible) == AccessibleWriteView::notYet) {
            if (const std::optional<SurroundingText> shown = accessibleWindow(source.shown))
                m_window.showRead(*shown, reading.stamp);
            return;
        }
        logs::inputMethodServer().info(QStringLiteral("accessibleText"), {{QStringLiteral("result"), QStringLiteral("changed")}});
        resetAccessibleText();
        m_window.outdated();
        return;
    }
    // Still as first read: the application has not caught up. Else judged
    // against the range written over (the selection, or the range at the caret).
    const AccessibleTextSelection target = source.target();
    const AccessibleWriteView view =
        !accessible || judgeAccessibleWrite(source.shown, *source.committed, *accessible) == AccessibleWriteView::notYet
            ? AccessibleWriteView::notYet
            : judgeAccessibleWrite(target, *source.committed, *accessible);
    // Other text shows as it is, for the write to be judged failed; text that
    // looks written with the caret or the rest of the field elsewhere tells
    // neither way, and is read again.
    const std::optional<SurroundingText> expected = accessibleWindow(target);
    const bool looksWritten = window && expected
                              && text::canonicallyEqual(window->text(), expected->afterCommit(*source.committed).text());
    const bool shows = view == AccessibleWriteView::written || (view == AccessibleWriteView::differs && window && !looksWritten);
    logs::inputMethodServer().info(
        QStringLiteral("accessibleReadBack"),
        {{QStringLiteral("view"), view == AccessibleWriteView::written ? QStringLiteral("written")
                                  : view == AccessibleWriteView::notYet ? QStringLiteral("notYet")
                                                                        : QStringLiteral("differs")},
         {QStringLiteral("readsLeft"), QString::number(reading.readsLeft)}});
    if (shows) {
        m_window.showRead(*window, reading.stamp);
    } else if (reading.readsLeft > 1) {
        --reading.readsLeft;
        m_accessibleRead = m_scheduler.postAfter(kAccessibleSettle, [this, reading] {
            if (m_accessibleText)
                readAccessibleTextBack(reading);
        });
    }
}

void IbusTextClient::resetAccessibleText()
{
    m_accessibleRead.cancel();
    m_accessibleText.reset();
}

void IbusTextClient::attach(IBusEngine *engine, EngineReports reports, std::shared_ptr<PassedReport> passed)
{
    resetAccessibleText();
    ++m_focusSerial;
    m_selectionWaits.cancelAll();
    m_freshAnswers.cancelAll();
    m_passed = std::move(passed);
    if (m_lastWindow && m_lastWindow->reports == reports)
        m_window.resume(m_lastWindow->window);
    else
        m_window.forget();
    m_lastWindow.reset();
    m_secure = {};
    m_focusedWindow.reset();
    m_accessibleApplication.reset();
    m_caretRelativeToWindow = false;
    m_engine = engine;
    m_candidates.attach(engine);
    requestSurroundingText();
    m_primaryAtFocus.reset();
    m_primaryAskedAtFocus = false;
    askPrimaryAtFocus();
}

// Once a focus, as soon as the client is known to be GTK's (a context the
// engine first hears of names itself only after its focus-in).
void IbusTextClient::askPrimaryAtFocus()
{
    if (!m_engine || !m_desktopWindows || !reportsBeforeEveryKey() || std::exchange(m_primaryAskedAtFocus, true))
        return;
    m_desktopWindows->readPrimaryTakenAt(
        kAccessibleSelectionDeadline,
        [self = std::weak_ptr<IbusTextClient *>(m_self), serial = m_focusSerial](const std::optional<PrimarySelection> &primary) {
            if (const std::shared_ptr<IbusTextClient *> client = self.lock(); client && (*client)->m_focusSerial == serial)
                (*client)->m_primaryAtFocus = primary;
        });
}

// Held by nobody at the focus change, or taken later than the selection
// held then, by whichever application (the server's time wraps after 49
// days).
bool IbusTextClient::primaryTakenSinceFocus(const PrimarySelection &primary) const
{
    if (!primary.takenAt || !m_primaryAtFocus)
        return false;
    const PrimarySelection &before = *m_primaryAtFocus;
    if (!before.heldByActiveApplication)
        return true;
    return before.takenAt && qint32(*primary.takenAt - *before.takenAt) > 0;
}

void IbusTextClient::detach(EngineReports reports)
{
    ++m_focusSerial;
    m_selectionWaits.cancelAll();
    m_freshAnswers.cancelAll();
    m_silentAnswer.cancel();
    // Only a window shown now: none after a write not yet answered, none of
    // a secret, none the client never reported (read over the accessibility
    // bus: its selection may be gone on return).
    m_lastWindow.reset();
    if (const std::optional<SurroundingText> &window = m_window.current(); window && !m_accessibleText)
        m_lastWindow = LastWindow{reports, m_shownSelection && m_shownSelection->shown == *window
                                               ? m_shownSelection->reported
                                               : *window};
    resetAccessibleText();
    m_shownSelection.reset();
    m_window.forget();
    m_turnRequest.cancel();
    m_turnRequestPosted = false;
    m_secure = {};
    m_focusedWindow.reset();
    m_accessibleApplication.reset();
    m_engine = nullptr;
    m_passed.reset();
    m_candidates.detach();
}

void IbusTextClient::surroundingTextReported(const QString &window, guint cursor, guint anchor)
{
    if (!m_engine || m_surroundingWithdrawn)
        return;
    // Qt passes its own UTF-16 positions where IBus expects code points, and
    // GNOME Shell the byte offsets of the Wayland protocol.
    const PositionUnit unit = m_toolkit == HostToolkit::qt ? PositionUnit::utf16 : PositionUnit::codePoints;
    m_secure.reported(window);
    logs::inputMethodServer().debug(QStringLiteral("surroundingTextReported"),
                                    {{QStringLiteral("cursor"), QString::number(cursor)},
                                     {QStringLiteral("anchor"), QString::number(anchor)},
                                     {QStringLiteral("length"), QString::number(window.size())}});
    // A secret is never kept, not even until the next check: the report
    // still answers its request, with nothing.
    if (m_secure.isSecure() == true) {
        m_window.reported(std::nullopt);
        return;
    }
    m_window.reported(m_toolkit == HostToolkit::gnomeShell ? SurroundingText::fromBytesOrCodePoints(window, cursor, anchor)
                                                           : SurroundingText::fromReported(window, cursor, anchor, unit));
    // A report that answers a request from before a write of ours is not
    // shown: it says nothing of the field now.
    if (m_window.current()) {
        m_passed->kept = PassedReport::Kept{{window, cursor, anchor}, m_path, m_window.stamp()};
        m_freshAnswers.notifyChanged();
    }
}

void IbusTextClient::capabilitiesChanged(guint capabilities)
{
    if (capabilities & IBUS_CAP_SURROUNDING_TEXT)
        return;
    m_surroundingWithdrawn = true;
    m_window.forget();
}

void IbusTextClient::contentTypeChanged(guint purpose, guint hints)
{
    m_secure.purpose = purposeFor(purpose, hints);
    dropIfSecure();
}

void IbusTextClient::accessibleFocusChanged(const AccessibleFocus &focus, std::optional<qint64> activeWindowProcessId)
{
    m_secure.accessibleFocusChanged(focus, activeWindowProcessId);
    dropIfSecure();
    // GNOME Shell relays whichever native Wayland application has the focus,
    // and the accessibility bus names it; a focus in the active X11 window
    // belongs to an application with a client of its own.
    if (isGnomeShell() && focus.processId != activeWindowProcessId)
        m_accessibleApplication =
            focus.applicationName.isEmpty() ? std::nullopt : std::optional<QString>(focus.applicationName);
}

void IbusTextClient::activeWindowChanged(std::optional<qint64> activeWindowProcessId)
{
    m_secure.activeWindowChanged(activeWindowProcessId);
    dropIfSecure();
}

bool IbusTextClient::isGnomeShell() const
{
    return m_toolkit == HostToolkit::gnomeShell;
}

void IbusTextClient::setFocusedWindow(std::optional<FocusedWindow> window, FocusedWindowSource *windows)
{
    // No application's X11 window has the focus: a native Wayland window
    // does, and GNOME Shell's client alone knows where on the screen it is.
    m_caretRelativeToWindow = windows && windows->showsWaylandWindows() && !isGnomeShell()
        && !(window && window->processId);
    m_focusedWindow = std::move(window);
    m_windows = windows;
}

void IbusTextClient::dropIfSecure()
{
    if (m_secure.isSecure() != true)
        return;
    m_window.dropText();
    // What the daemon passed the engine since the focus-in came from this field.
    if (m_passed)
        m_passed->kept.reset();
}

void IbusTextClient::keyPassed(const InputEvent &event)
{
    m_window.keyPassed(event);
    const KeyEffect effect = keyEffect(event);
    if (effect != KeyEffect::changesNothing)
        resetAccessibleText();
    // A key that takes the focus from the field to a widget without text (Tab
    // to a button) changes none, and Qt's module tells the daemon of no focus
    // change: asked once the key's answer is out, it answers that widget's
    // empty text, so the daemon's copy is no longer the field's, and the
    // field's own report passes once it has the focus back. Other keys are
    // not asked after: Qt reports every change of its own accord.
    if ((effect == KeyEffect::mayMoveFocus || event.keyCode == VirtualKey::tab) && answersAfterKeys())
        requestThisTurn();
}

// Qt's module answers every question with its focused widget's text, after
// the keys passed before the question, and tells nothing of a focus change
// between the widgets of one window: it is asked after a key that may have
// made one. GTK answers from the field as it was before keys it has yet to
// apply, and GNOME Shell with mutter's last state: neither is asked after
// keys, and nor is a context the first engine heard of bare, whose toolkit
// is unknown until its next focus change.
bool IbusTextClient::answersAfterKeys() const
{
    return m_toolkit == HostToolkit::qt;
}

// GTK's module reports the field before it passes on a key of its own, as
// it stands then (keys it has yet to apply, it applies later without a
// word).
bool IbusTextClient::reportsBeforeEveryKey() const
{
    return m_toolkit == HostToolkit::gtk3 || m_toolkit == HostToolkit::gtk4;
}

// What we hold is from before the write. The writes of one turn of the event
// loop (BackSpaces and a commit, a deletion and a commit) are one batch, and
// one request after the batch asks for the text they leave.
void IbusTextClient::afterWrite()
{
    m_window.wrote();
    requestThisTurn();
}

void IbusTextClient::requestThisTurn()
{
    if (std::exchange(m_turnRequestPosted, true))
        return;
    m_turnRequest = m_scheduler.postAfter(std::chrono::milliseconds::zero(), [this] {
        m_turnRequestPosted = false;
        requestSurroundingText();
    });
}

// Clients send their text only after the engine asks, and again whenever it
// asks after that.
void IbusTextClient::requestSurroundingText()
{
    if (!m_engine || m_surroundingWithdrawn)
        return;
    ibus_engine_get_surrounding_text(m_engine, nullptr, nullptr, nullptr);
    m_window.requested();
}

// The flush ends once GDBus's thread has written every message queued
// before it on the engine's connection, the answer of the key being handled
// among them.
TextChangeWait IbusTextClient::answersSent(std::chrono::milliseconds deadline)
{
    // Its own waiters: a flush ends only the wait that asked for it.
    auto waiters = std::make_shared<TextChangeWaiters>(m_scheduler);
    TextChangeWait wait = waiters->wait(deadline);
    if (!m_engine) {
        waiters->cancelAll();
        return wait;
    }
    g_dbus_connection_flush(
        ibus_service_get_connection(IBUS_SERVICE(m_engine)), nullptr,
        [](GObject *connection, GAsyncResult *result, gpointer data) {
            const std::unique_ptr<std::shared_ptr<TextChangeWaiters>> flushed(
                static_cast<std::shared_ptr<TextChangeWaiters> *>(data));
            if (g_dbus_connection_flush_finish(G_DBUS_CONNECTION(connection), result, nullptr))
                (*flushed)->notifyChanged();
            else
                (*flushed)->cancelAll();
        },
        new std::shared_ptr<TextChangeWaiters>(std::move(waiters)));
    return wait;
}

} // namespace quill
