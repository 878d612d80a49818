#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include <ibus.h>

#include "platform/ime/AccessibilityFocusSource.h"
#include "platform/ime/FocusedWindow.h"
#include "platform/ime/FieldLedger.h"
#include "platform/ime/ibus/IbusCandidateWindow.h"
#include "platform/ime/TextClient.h"

namespace quill {

// One IBus input context (one text field of one application), named by its
// object path. The engine reaches only the context that has the focus, so
// the client reads, writes and sends keys only while it is attached to the
// engine focused on it; detached it answers nothing and refuses writes.
//
// The document is what the field's ledger (FieldLedger) shows of it now. It is dropped at every focus change
// and when the client withdraws surrounding text, so a read never answers
// from another field; after a write (text or key) it is unknown until the
// client reports again or stays silent, having nothing new. The daemon passes
// an engine no report equal to the last one it passed it, so a field that
// gets the focus back with its text unchanged says nothing: when no field
// reported anything in between (the consent alert's focus change), its last
// window stands again once it stays silent when asked.
// The window of a field that takes a secret is dropped the moment that is
// known, and none of its later windows is kept.
// How many reports the server had passed to engines, and to which engine the
// client was attached, when the client gained or lost the focus.
struct EngineReports {
    quint64 engineSerial = 0;
    quint64 reports = 0;
    bool operator==(const EngineReports &) const = default;
};

// The report the daemon last passed one engine, from whichever of its input
// contexts, and how many it has passed it: it passes that engine no report
// equal to this one again, whichever context sends it. Only a report a field
// of ours showed is kept here, with that field's context and its writes and
// passed keys then: none of a secret, none that no field took. Before the
// first, the daemon holds an empty text that no field sent.
struct PassedReport {
    struct Report {
        QString text;
        guint cursor = 0;
        guint anchor = 0;
    };
    struct Kept {
        Report report;
        QString path;
        FieldLedger::Stamp stamp;
    };
    quint64 count = 0;
    std::optional<Kept> kept;
};

class IbusTextClient;

// What the daemon sends of a context focused before the engine knows which
// one it is (the bare focus-in of a process's first engine), held until it
// is known. A password field's text is not held even that long.
class UnplacedContext {
public:
    void capabilitiesChanged(guint capabilities) { m_capabilities = capabilities; }
    void contentTypeChanged(guint purpose, guint hints);
    void surroundingTextReported(const QString &text, guint cursor, guint anchor);
    const std::optional<PassedReport::Report> &report() const { return m_report; }
    // Tells `client`, now known to be that context, what was held.
    void applyTo(IbusTextClient &client) const;

private:
    bool takesSecret() const;

    std::optional<guint> m_capabilities;
    std::optional<std::pair<guint, guint>> m_contentType;
    std::optional<PassedReport::Report> m_report;
};

class IbusTextClient final : public TextClient {
public:
    // Where the client reports no text at all, its selection is taken from
    // the accessibility bus only once two readings this far apart agree
    // (the application may still be bringing its accessible text up to the
    // last key), within the longer deadline.
    static constexpr std::chrono::milliseconds kAccessibleSettle{30};
    static constexpr std::chrono::milliseconds kAccessibleSelectionDeadline{200};
    // The characters before and after such a selection taken as its context.
    static constexpr qint64 kAccessibleContext = 2000;

    IbusTextClient(QString path, Scheduler &scheduler);
    ~IbusTextClient() override
    {
        m_turnRequest.cancel();
        m_accessibleRead.cancel();
        m_silentAnswer.cancel();
    }

    TextClientIdentity identity() const override { return {m_path}; }
    std::optional<QString> bundleIdentifier() const override;
    std::optional<QString> desktopApplicationName() const override;
    std::optional<TextRange> selectedRange() const override;
    std::optional<qint64> length() const override;
    std::optional<QString> substring(TextRange range) const override;
    TextInsertResult insertText(const QString &text, std::optional<TextRange> range) override;
    bool postKeyPair(quint16 keyCode, quint32 modifierFlags) override;
    std::optional<CaretRectangle> caretRectangle() const override;
    std::optional<InputPurpose> inputPurpose() const override;
    std::optional<bool> isSecureField() const override;
    TextChangeWait textChanged(std::chrono::milliseconds deadline) override;
    bool offersText() const override
    {
        return m_engine && ((!m_surroundingWithdrawn && m_window.offersText()) || m_accessibleText);
    }
    void keyPassed(const InputEvent &event) override;
    bool resetReceived() override { return m_window.resetReceived(); }
    const FieldLedger &ledger() const override { return m_window; }
    bool readsOverAccessibility() const override { return m_engine && m_accessibleText; }
    std::optional<TextChangeWait> revealUnreportedSelection(std::chrono::milliseconds deadline) override;
    std::optional<TextChangeWait> reportAfresh(std::chrono::milliseconds deadline) override;
    CandidateWindow *candidateWindow() override { return &m_candidates; }
    TextChangeWait answersSent(std::chrono::milliseconds deadline) override;

    // Events of the server.
    void setClientName(QString name);
    // `passed` is what the daemon passed `engine` last: counted by the
    // server, kept by the client that took it.
    void attach(IBusEngine *engine, EngineReports reports, std::shared_ptr<PassedReport> passed);
    void detach(EngineReports reports);
    bool isAttachedTo(const IBusEngine *engine) const { return m_engine == engine; }
    void surroundingTextReported(const QString &window, guint cursor, guint anchor);
    void capabilitiesChanged(guint capabilities);
    void candidateClicked(guint index) { m_candidates.candidateClicked(index); }
    void contentTypeChanged(guint purpose, guint hints);
    // The desktop's accessibility focus moved (while this client has the
    // focus, or a moment before it got it), and `activeWindowProcessId` owns
    // the active window now. For GNOME Shell's client the focus also names
    // the application behind it.
    void accessibleFocusChanged(const AccessibleFocus &focus, std::optional<qint64> activeWindowProcessId);
    // The active window, read again while a password field's window may
    // still be about to become it.
    void activeWindowChanged(std::optional<qint64> activeWindowProcessId);
    // The window the client sat in when it gained the focus, read from
    // `windows`, which stays to tell whether it is still the focused one
    // (and whether the client sits in a native Wayland window instead).
    void setFocusedWindow(std::optional<FocusedWindow> window, FocusedWindowSource *windows);
    // Where the client reads a selection its report does not show; may be null.
    void setAccessibility(AccessibilityFocusSource *accessibility) { m_accessibility = accessibility; }
    // The desktop's windows, whose PRIMARY selection tells a selection where
    // the accessibility bus cannot; may be null.
    void setWindowSource(FocusedWindowSource *windows) { m_desktopWindows = windows; }
    // Asks the client to report its text.
    void requestSurroundingText();

private:
    void afterWrite();
    // One request at the end of this turn of the event loop, however many
    // writes and keys ask for it.
    void requestThisTurn();
    // Whether the client's answer to a question shows the keys passed before it.
    bool answersAfterKeys() const;
    // Whether the client reports its text with every key it passes on.
    bool reportsBeforeEveryKey() const;
    // Drops the window when the field turned out to take a secret.
    void dropIfSecure();
    // GNOME Shell's one client for every native Wayland application.
    bool isGnomeShell() const;
    // The accessibility focus, where it may be read as this client's field
    // (SecureFieldEvidence::readableFocus) and says where it answers.
    std::optional<AccessibleFocus> accessibleFocusOfThisField() const;
    std::optional<TextChangeWait> revealPrimarySelection(const SurroundingText &seen, std::chrono::milliseconds deadline);
    // PRIMARY belongs to the application, not to the field: it is asked as
    // the field gets the focus, and a selection counts only where it was
    // taken since.
    void askPrimaryAtFocus();
    bool primaryTakenSinceFocus(const PrimarySelection &primary) const;
    void primaryRead(quint64 focusSerial, const SurroundingText &seen, const std::optional<PrimarySelection> &primary,
                     qint64 elapsedMicros);
    // Shows `now` (the selection, or the field newer than `seen`) where
    // `seen` is still what reads see; else, unless `none` (nothing hidden),
    // the report no longer shows the field. Whether it was shown.
    bool showUnreportedSelection(const SurroundingText &seen, const std::optional<SurroundingText> &now, bool none,
                                 FieldViewSource source);
    void endSelectionWaits(bool shown);
    void selectionRead(quint64 focusSerial, const SurroundingText &seen,
                       const std::optional<AccessibleTextSelection> &accessible, qint64 elapsedMicros);
    // The field's text from the accessibility bus alone, where the client
    // reports none (below).
    struct AccessibleReading {
        AccessibleFocus focus;
        FieldLedger::Stamp stamp;
        int readsLeft = 0;
    };
    std::optional<TextChangeWait> revealAccessibleSelection(std::chrono::milliseconds deadline);
    void readAccessibleSelection(AccessibleReading reading, std::optional<AccessibleTextSelection> previous);
    void accessibleSelectionRead(quint64 focusSerial, AccessibleReading reading,
                                 const std::optional<AccessibleTextSelection> &previous,
                                 const std::optional<AccessibleTextSelection> &accessible);
    void readAccessibleTextBack(AccessibleReading reading);
    void accessibleTextReadBack(quint64 focusSerial, AccessibleReading reading,
                                const std::optional<AccessibleTextSelection> &accessible);
    void resetAccessibleText();
    // What a silence after reportAfresh's question says (below).
    struct FreshQuestion {
        quint64 focusSerial = 0;
        FieldLedger::Stamp stamp;
        quint64 passedReports = 0;
    };
    void silentAnswer(FreshQuestion question);
    // GTK does not answer a question while its report is late: the
    // accessibility bus, where the field is on it, tells whether it shows
    // every key passed, read again a moment later until `readsLeft` runs out.
    void confirmOverAccessibility(AccessibleFocus focus, FieldLedger::Stamp asked, int readsLeft);
    bool lastPassedIsOwn() const;
    void logSilence(bool own) const;

    Scheduler &m_scheduler;
    AccessibilityFocusSource *m_accessibility = nullptr;
    FocusedWindowSource *m_desktopWindows = nullptr;
    QString m_path;
    QString m_clientName;
    // The toolkit `m_clientName` names, read once: reports ask it at every key.
    QString m_toolkit;
    IBusEngine *m_engine = nullptr;
    std::shared_ptr<PassedReport> m_passed;
    FieldLedger m_window;
    // The window shown when the client lost the focus, for its return.
    struct LastWindow {
        EngineReports reports;
        SurroundingText window;
    };
    std::optional<LastWindow> m_lastWindow;
    // Everything below is of the current focus-in only.
    SecureFieldEvidence m_secure;
    std::optional<FocusedWindow> m_focusedWindow;
    FocusedWindowSource *m_windows = nullptr;
    // The application the accessibility bus says has the focus, for GNOME
    // Shell's client.
    std::optional<QString> m_accessibleApplication;
    // The client sits in a native Wayland window: its caret is where it is
    // in that window.
    bool m_caretRelativeToWindow = false;
    // The client stopped offering surrounding text; from then on it does not
    // honour deletions around the cursor either.
    bool m_surroundingWithdrawn = false;
    // The request that follows the writes and focus keys of one turn of the
    // event loop, once their answers are out.
    ScheduledWork m_turnRequest;
    bool m_turnRequestPosted = false;
    IbusCandidateWindow m_candidates;
    // Raised at every focus change (and at the end): a reading of the
    // selection that comes back later than that is dropped.
    quint64 m_focusSerial = 0;
    // PRIMARY as it stood when the field got the focus; nothing where that
    // is not known.
    std::optional<PrimarySelection> m_primaryAtFocus;
    bool m_primaryAskedAtFocus = false;
    TextChangeWaiters m_selectionWaits;
    // The report a selection the accessibility bus told was laid over, and
    // the window shown since: what the field reported is what it returns
    // to after a focus change, not a selection it may not hold by then.
    struct ShownSelection {
        SurroundingText reported;
        SurroundingText shown;
    };
    std::optional<ShownSelection> m_shownSelection;
    // Where the client reports no text (Chromium; Firefox after our first
    // write in a window): the selection or caret its accessibility bus
    // showed, read twice alike, until the next key or focus change, and what
    // we wrote since. It takes one write: a commit over the selection, or a
    // deletion around the caret and a commit, read back from the bus.
    struct AccessibleText {
        AccessibleFocus focus;
        AccessibleTextSelection shown;
        std::optional<QString> committed;
        // At a caret alone: the range deleted before the commit, in the
        // object's characters.
        std::optional<std::pair<qint64, qint64>> replaced;
        // What the write went over: the selection, or the range at the caret.
        AccessibleTextSelection target() const;
    };
    std::optional<AccessibleText> m_accessibleText;
    ScheduledWork m_accessibleRead;
    // reportAfresh's waits, and the look at its question's silence.
    TextChangeWaiters m_freshAnswers;
    ScheduledWork m_silentAnswer;
    // Answers of the accessibility bus reach the client only while it lives.
    std::shared_ptr<IbusTextClient *> m_self = std::make_shared<IbusTextClient *>(this);
};

} // namespace quill
