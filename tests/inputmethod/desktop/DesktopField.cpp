/*
 * Starts real applications (our own GTK and Qt windows, xterm, two browsers, gedit) with a private
 * IBus daemon as input method and puts the text field of each behind one interface.
 * DesktopField::open picks the class for a kind, launches the program and returns it only once its
 * window was found. Our own windows answer one-line commands over a pipe; xterm's line comes back
 * in a file, a browser's field in its window title, gedit's text in the file it saves. XKeyboard
 * sends the keys through the X server, so the field's window must get the focus before they are
 * typed.
 */
#include "DesktopField.h"

#include "tests/support/keyboard/PrivateXServer.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

namespace quill::test {

namespace {

using namespace std::chrono_literals;

// The header holds the connection as a void pointer, which keeps Xlib's headers out of every file
// that includes it; this cast is the one way back to the real type.
Display *display(void *handle)
{
    return static_cast<Display *>(handle);
}

// The applications run without the sanitizers' leak report (a toolkit's
// own allocations at exit are not ours to judge) and with IBus as their
// input method.
QProcessEnvironment applicationEnvironment(const QString &ibusAddress)
{
    // Starting from the test's own environment keeps DISPLAY, so the applications come up on the
    // same X server that XKeyboard sends its keys to.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("IBUS_ADDRESS"), ibusAddress);
    environment.insert(QStringLiteral("GTK_IM_MODULE"), QStringLiteral("ibus"));
    // XMODIFIERS is what XIM clients such as xterm read; the GTK windows go by GTK_IM_MODULE
    // instead.
    environment.insert(QStringLiteral("XMODIFIERS"), QStringLiteral("@im=ibus"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // Values meant for the test process itself must not leak into the applications. QtField puts
    // both variables back with values of its own.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("QT_IM_MODULE"));
    return environment;
}

// An application of ours that takes commands on standard input.
class CommandedField : public DesktopField {
public:
    // Asks first, then closes the pipe so that the application also sees the end of its input, and
    // kills it only after three seconds. The last wait reaps the killed process before m_process
    // is destroyed.
    ~CommandedField() override
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    unsigned long window() const override { return m_window; }

    // Launches the program and reads its first line, which must be "ready " followed by the window
    // id in decimal: "ready 4194307" gives m_window 4194307. No command may be sent before that
    // line was taken, or it would be read as the answer to the command.
    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        // Standard output carries the answers and stays with us, while errors go straight to the
        // test's own error output, where they cannot mix with an answer.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(10'000))
            return false;
        const std::optional<QByteArray> ready = answer();
        if (!ready || !ready->startsWith("ready "))
            return false;
        m_window = ready->mid(6).toULong();
        return true;
    }

    // Sends one command and returns the application's one-line answer.
    std::optional<QByteArray> command(const QByteArray &line)
    {
        // The protocol is strictly one line out, one line back. A command whose answer is not read
        // here would shift every later answer by one.
        m_process.write(line + '\n');
        return answer();
    }

    // "point <x> <y>", as the applications answer it.
    static std::optional<QPoint> parsePoint(const std::optional<QByteArray> &reply)
    {
        // A missing reply becomes an empty list, so the size check below covers it too: "point 120
        // 48" gives the point (120, 48), anything without exactly three parts gives nothing.
        const QList<QByteArray> parts = reply ? reply->split(' ') : QList<QByteArray>();
        if (parts.size() != 3 || parts[0] != "point")
            return std::nullopt;
        return QPoint(parts[1].toInt(), parts[2].toInt());
    }
    static std::optional<QString> parseFocused(const std::optional<QByteArray> &reply)
    {
        if (!reply || !reply->startsWith("focused "))
            return std::nullopt;
        // The prefix is eight characters long, so "focused entry" gives "entry". An empty name
        // gives nothing at all: answer() trims the line, the trailing space goes with it, and the
        // prefix no longer matches.
        return QString::fromUtf8(reply->mid(8));
    }

    // Expects "text <hex of the UTF-8 text> <start> <end>": "text 6869 2 2" is "hi" with the caret
    // behind it. An empty field still has four parts if its two spaces stand side by side, because
    // split() keeps empty parts.
    static std::optional<FieldContents> parse(const std::optional<QByteArray> &reply)
    {
        if (!reply || !reply->startsWith("text "))
            return std::nullopt;
        const QList<QByteArray> parts = reply->split(' ');
        if (parts.size() != 4)
            return std::nullopt;
        return FieldContents{QString::fromUtf8(QByteArray::fromHex(parts[1])), parts[2].toInt(), parts[3].toInt()};
    }

protected:
    // Taken from the ready line in start(). It is open to subclasses because QtField replaces it
    // with the answer to its "window" command.
    unsigned long m_window = 0;

private:
    // Waits for a whole line, in steps of at most 50 ms so that the 15 s limit and the death of
    // the process are both noticed soon. Since canReadLine() is asked first, a line that arrived
    // before the application ended is still returned. Nothing comes back on a timeout or an exit,
    // and the callers' comparisons with "ok" are then false.
    std::optional<QByteArray> answer()
    {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!m_process.canReadLine()) {
            if (std::chrono::steady_clock::now() > deadline || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            m_process.waitForReadyRead(50);
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
};

// A GTK 3 or GTK 4 window of ours with a single entry or text view. The version picks the program
// and the widget is its only argument, so the commands need not name a target as QtField's do.
class GtkField final : public CommandedField {
public:
    GtkField(int version, bool textView, bool accessible = true)
        : m_version(version), m_textView(textView), m_accessible(accessible)
    {
    }

    bool open(const QString &ibusAddress)
    {
        const QString program =
            m_version == 3 ? QStringLiteral(QUILL_GTK3_FIELD_APP) : QStringLiteral(QUILL_GTK4_FIELD_APP);
        QProcessEnvironment environment = applicationEnvironment(ibusAddress);
        // GTK 4 draws with the CPU under Xvfb.
        environment.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        // Has to be in the environment before the start, since the toolkit decides about the
        // bridge as it initialises; it cannot be switched for a running field.
        if (!m_accessible)
            environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        return start(program, {m_textView ? QStringLiteral("textview") : QStringLiteral("entry")}, environment);
    }

    QString name() const override
    {
        // The first arg() fills the version, the second the two remaining places at once: version
        // 3, an entry and no bridge give "GTK 3 entry without the accessibility bridge".
        return QStringLiteral("GTK %1 %2%3")
            .arg(m_version)
            .arg(m_textView ? u"text view" : u"entry", m_accessible ? u"" : u" without the accessibility bridge");
    }
    bool multiline() const override { return m_textView; }
    bool reordersQuickKeys() const override { return m_version == 4; }
    // Text travels as hex, so that its spaces and line breaks cannot break the one-line protocol:
    // "a b" is sent as "set 612062".
    bool set(const QString &text) override { return command("set " + text.toUtf8().toHex()) == "ok"; }
    bool setClipboard(const QString &text) override { return command("clipboard " + text.toUtf8().toHex()) == "ok"; }
    bool busyFor(std::chrono::milliseconds duration) override
    {
        return command("busy " + QByteArray::number(qint64(duration.count()))) == "ok";
    }
    std::optional<FieldContents> read() override { return parse(command("get")); }
    std::optional<QPoint> pointPastText() override { return parsePoint(command("point")); }
    std::optional<QString> focusedWidget() override { return parseFocused(command("focused")); }
    std::optional<bool> menuOpen() override
    {
        // The answer counts for version 3 only, "menu 1" being open. For GTK 4 the result is
        // nothing rather than false, so that a caller can tell "no menu bar" from "menu closed".
        const std::optional<QByteArray> reply = command("menu");
        if (m_version != 3 || !reply || !reply->startsWith("menu "))
            return std::nullopt;
        return reply->endsWith('1');
    }

private:
    int m_version;
    bool m_textView;
    bool m_accessible = true;
};

// A Qt window of ours that holds both a line edit and a text edit. Most commands therefore carry
// m_target, "plain" or "edit", and open() ends by giving that widget the focus within the window.
class QtField final : public CommandedField {
public:
    explicit QtField(bool textEdit) : m_target(textEdit ? "edit" : "plain") { }

    // Writes the daemon's address file first, then starts the application with XDG_CONFIG_HOME
    // pointing at it, then asks for the window and focuses the target. The file must be complete
    // before the start, because the input context looks for it while the application comes up.
    bool open(const QString &ibusAddress)
    {
        QProcessEnvironment environment = applicationEnvironment(ibusAddress);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("ibus"));
        // Qt finds the daemon only through the address file of the display.
        const QString displayNumber = environment.value(QStringLiteral("DISPLAY")).section(u':', 1).section(u'.', 0, 0);
        // The file's name contains the machine's id, which lies in one of two places depending on
        // the system. With DISPLAY ":99.0" the display number above is "99", and the file is named
        // "<id>-unix-99".
        QFile machineId(QStringLiteral("/etc/machine-id"));
        if (!machineId.open(QIODevice::ReadOnly)) {
            machineId.setFileName(QStringLiteral("/var/lib/dbus/machine-id"));
            machineId.open(QIODevice::ReadOnly);
        }
        const QString id = QString::fromLatin1(machineId.readAll().trimmed());
        QDir(m_config.path()).mkpath(QStringLiteral("ibus/bus"));
        QFile file(m_config.filePath(QStringLiteral("ibus/bus/%1-unix-%2").arg(id, displayNumber)));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The process id is this test's own and not the daemon's: a process that surely lives
        // while the field is being opened.
        file.write("IBUS_ADDRESS=" + ibusAddress.toUtf8() + "\nIBUS_DAEMON_PID=" + QByteArray::number(getpid()) + '\n');
        // Closing flushes the buffered line to the disk; the application could otherwise find an
        // empty file.
        file.close();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        if (!start(QStringLiteral(QUILL_QT_FIELD_APP), {}, environment))
            return false;
        const std::optional<QByteArray> window = command("window");
        if (!window || !window->startsWith("window "))
            return false;
        m_window = window->mid(7).toULong();
        return command("focus " + m_target) == "ok";
    }

    QString name() const override { return m_target == "edit" ? QStringLiteral("Qt 6 text edit") : QStringLiteral("Qt 6 line edit"); }
    bool multiline() const override { return m_target == "edit"; }
    bool set(const QString &text) override { return command("set " + m_target + ' ' + text.toUtf8().toHex()) == "ok"; }
    // The dash fills the place where the other commands name their target, as the clipboard
    // belongs to no widget.
    bool setClipboard(const QString &text) override { return command("clipboard - " + text.toUtf8().toHex()) == "ok"; }
    bool busyFor(std::chrono::milliseconds duration) override
    {
        return command("busy " + QByteArray::number(qint64(duration.count()))) == "ok";
    }
    std::optional<FieldContents> read() override { return parse(command("get " + m_target)); }
    std::optional<QPoint> pointPastText() override { return parsePoint(command("point " + m_target)); }
    // The line edit is named "plain" in its window, the text edit "edit".
    std::optional<QString> focusedWidget() override
    {
        // Maps the target's own name to "field", which callers expect from every application. With
        // the target "edit", the answer "edit" becomes "field" while "plain" stays "plain", and a
        // missing answer stays missing.
        const std::optional<QString> focused = parseFocused(command("focused"));
        return focused == QString::fromLatin1(m_target) ? std::optional(QStringLiteral("field")) : focused;
    }

private:
    QByteArray m_target;
    QTemporaryDir m_config;
};

// xterm over XIM (the daemon's own XIM server): a shell that reads one line
// and writes it to a file once Return ends it.
class XtermField final : public DesktopField {
public:
    explicit XtermField(QString ibusAddress) : m_ibusAddress(std::move(ibusAddress)) { }
    ~XtermField() override { close(); }

    // Serves as the first opening as well as each later one. The shell ends with its line, so
    // every attempt needs a new terminal and with it a new window id.
    bool reopen() override
    {
        close();
        // Both files are signals as well as data. Left over from the last run, they would end the
        // waits here and in read() at once and give the old window id and the old line.
        QFile::remove(m_files.filePath(QStringLiteral("wid")));
        QFile::remove(m_files.filePath(QStringLiteral("out")));
        m_process.setProcessEnvironment(applicationEnvironment(m_ibusAddress));
        // The "sh" after the script becomes $0 and the directory $1. An empty IFS and -r keep
        // blanks at the ends of the line and backslashes as typed. The line goes to out.part and
        // is then renamed, so that "out" never exists half written.
        m_process.start(QStringLiteral("xterm"),
                        {QStringLiteral("-u8"), QStringLiteral("-geometry"), QStringLiteral("60x4+0+0"),
                         QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("printf %s \"$WINDOWID\" > \"$1/wid\"; IFS= read -r line; "
                                        "printf %s \"$line\" > \"$1/out.part\"; mv \"$1/out.part\" \"$1/out\""),
                         QStringLiteral("sh"), m_files.path()});
        if (!m_process.waitForStarted(20'000))
            return false;
        QFile wid(m_files.filePath(QStringLiteral("wid")));
        // Existence is not enough here: the shell's redirection creates the file empty before
        // printf fills it.
        if (!waitUntil([&wid] { return wid.exists() && wid.size() > 0; }, 20s) || !wid.open(QIODevice::ReadOnly))
            return false;
        m_window = wid.readAll().trimmed().toULong();
        return m_window != 0;
    }

    QString name() const override { return QStringLiteral("xterm"); }
    bool reopensWindow() const override { return true; }
    bool editable() const override { return false; }
    unsigned long window() const override { return m_window; }
    // Nothing can be put into a terminal's line from outside, but a fresh one is empty already, so
    // only a request for empty text succeeds.
    bool set(const QString &text) override { return text.isEmpty(); }
    // Blocks until the shell has written its line, so Return must have been sent before; without
    // it this gives nothing after 20 s. The caret is not known and is reported at the end of the
    // text.
    std::optional<FieldContents> read() override
    {
        QFile out(m_files.filePath(QStringLiteral("out")));
        if (!waitUntil([&out] { return out.exists(); }, 20s) || !out.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QString text = QString::fromUtf8(out.readAll());
        return FieldContents{text, int(text.size()), int(text.size())};
    }

private:
    void close()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    QString m_ibusAddress;
    QTemporaryDir m_files;
    QProcess m_process;
    unsigned long m_window = 0;
};

// A window's title, as the window manager would show it.
QString titleOf(Display *display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QString title;
    // The length is counted in units of four bytes, so 4096 allows a title of 16384 bytes. As the
    // browser's title carries the field's text in hex, two digits a byte, this also bounds the
    // text that can be read from a page.
    if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &items, &after, &data)
            == Success
        && data) {
        title = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(items));
        XFree(data);
    }
    if (title.isEmpty()) {
        char *name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = QString::fromUtf8(name);
            XFree(name);
        }
    }
    return title;
}

// The top-level window whose title `matches` (no window manager: the
// application's windows are the root window's children).
Window topLevelWindow(Display *display, const std::function<bool(const QString &)> &matches)
{
    Window rootReturn = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    // The server lists the children from the bottom of the stack to the top, so of several
    // matching windows the lowest one is returned. The list belongs to us and must be freed; 0
    // means that none matched.
    if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            if (matches(titleOf(display, children[i])))
                found = children[i];
        }
        XFree(children);
    }
    return found;
}

// A page with an input, a textarea and a password field, opened from a
// local file; the field named by the address's fragment has the focus. The
// page shows that field in its title, which the window manager's name of
// the browser's window carries: "Q:<hex of the UTF-8 value>:<start>:<end>:<focus>"
// (a password field: its length only), where the focus is "field" while the
// field has it, else the focused element's id ("page" for none).
constexpr char kPage[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Q:</title></head><body>
<input id="input" style="width:420px"><br>
<textarea id="textarea" rows="4" cols="48"></textarea><br>
<input id="password" type="password">
<script>
const field = document.getElementById(location.hash.slice(1) || 'input');
const hex = s => Array.from(new TextEncoder().encode(s)).map(b => b.toString(16).padStart(2, '0')).join('');
function show() {
  const value = field.type === 'password' ? String(field.value.length) : hex(field.value);
  const active = document.activeElement;
  const focus = active === field ? 'field' : (active && active.id) || 'page';
  document.title = 'Q:' + value + ':' + field.selectionStart + ':' + field.selectionEnd + ':' + focus;
}
field.focus();
for (const event of ['input', 'keyup', 'select', 'selectionchange', 'focusin']) document.addEventListener(event, show);
setInterval(show, 50);
show();
</script></body></html>
)";

// The desktop's accessibility switched on (tests/run-on-desktop.sh).
bool accessibilityOn()
{
    // Any value but "1" counts as off, an unset variable included.
    return qgetenv("QUILL_DESKTOP_ACCESSIBILITY") == "1";
}

// Firefox ESR or Chromium on the page, its IBus module talking to the
// private daemon.
class BrowserField final : public DesktopField {
public:
    // The page is written once, here, and lives as long as the field, so that openAfresh() can
    // load it again in a new process.
    BrowserField(bool chromium, QString target, QString ibusAddress)
        : m_chromium(chromium), m_target(std::move(target)), m_ibusAddress(std::move(ibusAddress)),
          m_display(XOpenDisplay(nullptr))
    {
        QFile page(m_files.filePath(QStringLiteral("page.html")));
        if (page.open(QIODevice::WriteOnly))
            page.write(kPage);
    }
    ~BrowserField() override
    {
        close();
        if (m_display)
            XCloseDisplay(m_display);
    }

    // Prepares a home and a profile of its own, starts the browser on the page and waits for the
    // page's window. The target goes in the address's fragment: "#textarea" makes the page's
    // script focus and report the textarea.
    bool open()
    {
        QProcessEnvironment environment = applicationEnvironment(m_ibusAddress);
        environment.insert(QStringLiteral("MOZ_ENABLE_WAYLAND"), QStringLiteral("0"));
        environment.insert(QStringLiteral("HOME"), m_files.filePath(QStringLiteral("home")));
        QDir(m_files.path()).mkpath(QStringLiteral("home"));
        // Must come before the preferences are written, since opening user.js for writing does not
        // create its directory. Firefox reads that file only as it starts.
        QDir(m_files.path()).mkpath(QStringLiteral("profile"));
        const QString url = QStringLiteral("file://") + m_files.filePath(QStringLiteral("page.html")) + u'#' + m_target;
        QStringList arguments;
        QString program;
        if (m_chromium) {
            program = QStringLiteral("chromium");
            // As root Chromium needs its sandbox off; nothing of the network.
            arguments = {QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                         QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                         QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                         QStringLiteral("--ozone-platform=x11"), QStringLiteral("--password-store=basic"),
                         QStringLiteral("--user-data-dir=") + m_files.filePath(QStringLiteral("profile")),
                         QStringLiteral("--window-position=0,0"), QStringLiteral("--window-size=800,500"), url};
            // Chromium exposes its pages on the accessibility bus only once it
            // sees an assistive technology (a screen reader) ask for them;
            // with accessibility on, the test desktop stands for one that has.
            if (accessibilityOn())
                arguments.prepend(QStringLiteral("--force-renderer-accessibility"));
        } else {
            program = QStringLiteral("firefox-esr");
            QFile prefs(m_files.filePath(QStringLiteral("profile/user.js")));
            if (prefs.open(QIODevice::WriteOnly))
                prefs.write(R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("app.update.auto", false);
)");
            // Keeps the start from being handed to a Firefox that is already running, in which
            // case m_process would end at once and own no window.
            arguments = {QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"),
                         m_files.filePath(QStringLiteral("profile")), url};
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Nothing here reads the browser's output, so it goes to a file beside the page instead of
        // piling up in m_process.
        m_process.setStandardOutputFile(m_files.filePath(QStringLiteral("browser.log")));
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(20'000))
            return false;
        // This matches as soon as the document is loaded, as its static title is "Q:" even before
        // the script has run. That is why a pause follows before the field is used.
        const auto pageTitle = [](const QString &title) { return title.startsWith(QStringLiteral("Q:")); };
        if (!waitUntil([&] { return (m_window = topLevelWindow(m_display, pageTitle)) != 0; }, 60s))
            return false;
        pauseFor(1500ms); // the page's script and the browser's input context
        return true;
    }

    QString name() const override
    {
        return (m_chromium ? QStringLiteral("Chromium ") : QStringLiteral("Firefox ESR ")) + m_target;
    }
    bool multiline() const override { return m_target == u"textarea"; }
    bool setByKeys() const override { return true; }
    // Chromium reports no text, Firefox none after our first write in a
    // window: their selection is read over the accessibility bus, which they
    // join only while the desktop's accessibility is on.
    bool selectionConvertsAlone() const override { return accessibilityOn(); }
    // Firefox is ended and started again on the same page and profile. The window id changes with
    // it, so callers must ask for window() and focus it anew.
    bool openAfresh() override
    {
        if (m_chromium)
            return false;
        close();
        return open();
    }
    bool secret() const override { return m_target == u"password"; }
    unsigned long window() const override { return m_window; }
    // Does nothing and reports success: setByKeys() tells the caller that the text has to be typed
    // and selected through the keyboard.
    bool set(const QString &) override { return true; }
    std::optional<FieldContents> read() override
    {
        // With "hi" in the field the parts are "Q", "6869", "2", "2" and "field". The page counts
        // its selection in UTF-16 units, as QString does, so the numbers are indices into the
        // text.
        const QStringList parts = titleParts();
        if (parts.size() < 4)
            return std::nullopt;
        // For a password the second part is a decimal length, not hex: "3" becomes three bullets,
        // which keeps the length and the selection right without showing the value.
        const QString text = secret() ? QString(parts[1].toInt(), u'•')
                                      : QString::fromUtf8(QByteArray::fromHex(parts[1].toLatin1()));
        return FieldContents{text, parts[2].toInt(), parts[3].toInt()};
    }
    // "field" for the field, else the id of the page's focused element.
    std::optional<QString> focusedWidget() override
    {
        const QStringList parts = titleParts();
        if (parts.size() < 5)
            return std::nullopt;
        return parts[4];
    }

private:
    void close()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The page's title, split at its colons; nothing where it is not the page's.
    QStringList titleParts()
    {
        pauseFor(150ms); // the page's title follows within 50 ms
        // The browser adds its own name after a space, and the page's part contains none before
        // it, so the first word is the whole record. An empty field, "Q::0:0:field", still splits
        // into five parts; the bare "Q:" of a page whose script has not run gives two and is
        // refused.
        const QStringList parts = titleOf(m_display, m_window).section(u' ', 0, 0).split(u':');
        return parts.size() >= 4 && parts[0] == u"Q" ? parts : QStringList();
    }

    bool m_chromium;
    QString m_target;
    QString m_ibusAddress;
    Display *m_display;
    QTemporaryDir m_files;
    QProcess m_process;
    Window m_window = 0;
};

// gedit (GTK 3; its view is a GtkSourceView, a text view) on a file of its
// own: set and selected by keys as a user does, read by saving the file
// (Control+S) and reading it.
class GeditField final : public DesktopField {
public:
    explicit GeditField(QString ibusAddress) : m_ibusAddress(std::move(ibusAddress)), m_display(XOpenDisplay(nullptr))
    {
    }
    ~GeditField() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        if (m_display)
            XCloseDisplay(m_display);
    }

    // Creates the file empty before the start, so that gedit opens an existing document whose name
    // in the title identifies the window.
    bool open()
    {
        QFile file(path());
        if (!m_display || !file.open(QIODevice::WriteOnly))
            return false;
        file.close();
        QProcessEnvironment environment = applicationEnvironment(m_ibusAddress);
        environment.insert(QStringLiteral("HOME"), m_files.filePath(QStringLiteral("home")));
        // Settings live in memory only, so the run neither depends on a user's gedit settings nor
        // changes them.
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        QDir(m_files.path()).mkpath(QStringLiteral("home"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_files.filePath(QStringLiteral("gedit.log")));
        // Runs gedit as a process of its own instead of passing the file to a running instance, so
        // that m_process is the one that owns the window.
        m_process.start(QStringLiteral("gedit"), {QStringLiteral("--standalone"), path()});
        if (!m_process.waitForStarted(20'000))
            return false;
        const auto ours = [](const QString &title) { return title.contains(QStringLiteral("quill-field")); };
        if (!waitUntil([&] { return (m_window = topLevelWindow(m_display, ours)) != 0; }, 30s))
            return false;
        pauseFor(1000ms); // the view and its input context
        return true;
    }

    QString name() const override { return QStringLiteral("gedit"); }
    bool multiline() const override { return true; }
    bool setByKeys() const override { return true; }
    bool readsByKeys() const override { return true; }
    unsigned long window() const override { return m_window; }
    bool set(const QString &) override { return true; }
    // Sends Control+S to whatever window has the input focus, so gedit's must have it. The saved
    // file holds no caret, so it is reported at the end of the text, wherever it really is.
    std::optional<FieldContents> read() override
    {
        // A changed document's title starts with "*" until it is saved.
        m_keys.tap("s", {QStringLiteral("Control_L")});
        if (!waitUntil([&] { return !titleOf(m_display, m_window).startsWith(u'*'); }, 5s))
            return std::nullopt;
        pauseFor(100ms);
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Only one line break is taken off: "hi" is saved as "hi\n" and read as "hi", while a text
        // that itself ends in a break is saved with two and keeps its own.
        QString text = QString::fromUtf8(file.readAll());
        // gedit ends the file with a line break of its own.
        if (text.endsWith(u'\n'))
            text.chop(1);
        return FieldContents{text, int(text.size()), int(text.size())};
    }

private:
    QString path() const { return m_files.filePath(QStringLiteral("quill-field.txt")); }

    QString m_ibusAddress;
    Display *m_display;
    QTemporaryDir m_files;
    QProcess m_process;
    XKeyboard m_keys;
    Window m_window = 0;
};

// Letters and digits are their own key symbol names, but punctuation has names such as "period"
// and needs a case here. A mark without one gives NoSymbol, so add it here before a test types it.
KeySym symbolOf(QChar character)
{
    switch (character.unicode()) {
    case u'\n': return XK_Return;
    case u' ': return XK_space;
    case u'.': return XK_period;
    case u',': return XK_comma;
    case u':': return XK_colon;
    default: return XStringToKeysym(QString(character).toLatin1().constData());
    }
}

} // namespace

// Makes the object first and opens it second. When opening fails, the object is destroyed on the
// way out, which also ends a process that had already started, and the caller gets null.
std::unique_ptr<DesktopField> DesktopField::open(Kind kind, const QString &ibusAddress)
{
    switch (kind) {
    case Kind::gtk3Entry:
    case Kind::gtk3EntryWithoutBridge:
    case Kind::gtk3TextView:
    case Kind::gtk4Entry: {
        auto field = std::make_unique<GtkField>(kind == Kind::gtk4Entry ? 4 : 3, kind == Kind::gtk3TextView,
                                                kind != Kind::gtk3EntryWithoutBridge);
        return field->open(ibusAddress) ? std::move(field) : nullptr;
    }
    case Kind::qtLineEdit:
    case Kind::qtTextEdit: {
        auto field = std::make_unique<QtField>(kind == Kind::qtTextEdit);
        return field->open(ibusAddress) ? std::move(field) : nullptr;
    }
    case Kind::xterm: {
        auto field = std::make_unique<XtermField>(ibusAddress);
        return field->reopen() ? std::move(field) : nullptr;
    }
    case Kind::firefoxInput:
    case Kind::firefoxTextarea:
    case Kind::firefoxPassword:
    case Kind::chromiumInput:
    case Kind::chromiumTextarea:
    case Kind::chromiumPassword: {
        // Relies on the order of Kind: the three Chromium kinds stand after the three Firefox
        // ones. A new browser kind must keep that order.
        const bool chromium = kind >= Kind::chromiumInput;
        const QString target = kind == Kind::firefoxInput || kind == Kind::chromiumInput ? QStringLiteral("input")
            : kind == Kind::firefoxTextarea || kind == Kind::chromiumTextarea            ? QStringLiteral("textarea")
                                                                                         : QStringLiteral("password");
        auto field = std::make_unique<BrowserField>(chromium, target, ibusAddress);
        return field->open() ? std::move(field) : nullptr;
    }
    case Kind::gedit: {
        auto field = std::make_unique<GeditField>(ibusAddress);
        return field->open() ? std::move(field) : nullptr;
    }
    }
    return nullptr;
}

// The handler holds for the whole process, so it also covers the connections that the browser and
// gedit fields open for themselves. With it, a request on a vanished window just reports failure,
// where Xlib's default handler would exit.
XKeyboard::XKeyboard() : m_display(XOpenDisplay(nullptr))
{
    // A window that went away (an application that crashed) is the test's
    // finding, not the end of the test process.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
}

XKeyboard::~XKeyboard()
{
    if (m_display)
        XCloseDisplay(display(m_display));
}

// Polls until the window is viewable, then raises it and gives it the focus. The wait's result is
// not used: after 20 s the request is made all the same, and focusedWindow() shows whether it
// took.
void XKeyboard::focus(unsigned long window)
{
    Display *d = display(m_display);
    // A window that does not show yet takes no focus (the request fails),
    // and a busy machine maps a new one late: as a user, once it shows.
    waitUntil(
        [&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable;
        },
        20s);
    XRaiseWindow(d, window);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    // Requests are buffered in the client; the sync sends them and returns once the server has
    // handled them. The pause then leaves the application time to react to its new focus.
    XSync(d, False);
    pauseFor(300ms);
}

// Can also be None or PointerRoot, when no particular window has the focus.
unsigned long XKeyboard::focusedWindow() const
{
    Window window = None;
    int revertTo = 0;
    XGetInputFocus(display(m_display), &window, &revertTo);
    return window;
}

// Sends one press and release per character and holds Shift where the key's first level is another
// symbol. On a US layout ":" shares its key with ";", so it needs Shift, while "a" does not. The
// capitals lock is not taken into account, so it should be off beforehand.
void XKeyboard::type(const QString &text)
{
    Display *d = display(m_display);
    for (const QChar character : text) {
        const KeySym symbol = symbolOf(character);
        const KeyCode code = XKeysymToKeycode(d, symbol);
        // The symbol on the key's second level needs Shift.
        const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != symbol;
        const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(d, shift, True, CurrentTime);
        // The last argument is a delay in milliseconds and not a time stamp; CurrentTime is 0, so
        // the event happens at once.
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(d, shift, False, CurrentTime);
        XSync(d, False);
        pauseFor(40ms);
    }
}

void XKeyboard::tap(const char *key, const QStringList &modifiers)
{
    tap(key, modifiers, 25ms);
}

void XKeyboard::tap(const char *key, const QStringList &modifiers, std::chrono::milliseconds after)
{
    tapCode(XKeysymToKeycode(display(m_display), XStringToKeysym(key)), modifiers, after);
}

void XKeyboard::capsKey(const QStringList &modifiers)
{
    // By key code: a keymap that silences the key gives it no Caps_Lock.
    constexpr KeyCode kCapsKeyCode = 66;
    tapCode(kCapsKeyCode, modifiers, 25ms);
}

// Presses the modifiers in order, taps the key and releases the modifiers in reverse, as nested
// keys are. The pauses let each change arrive by itself: one modifier and 25 ms afterwards take
// about 20 + 20 + 25 = 65 ms.
void XKeyboard::tapCode(unsigned char code, const QStringList &modifiers, std::chrono::milliseconds after)
{
    Display *d = display(m_display);
    QList<KeyCode> held;
    for (const QString &modifier : modifiers)
        held.append(XKeysymToKeycode(d, XStringToKeysym(modifier.toLatin1().constData())));
    for (const KeyCode modifier : held) {
        XTestFakeKeyEvent(d, modifier, True, CurrentTime);
        XSync(d, False);
        pauseFor(20ms);
    }
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        pauseFor(20ms);
        XTestFakeKeyEvent(d, *it, False, CurrentTime);
        XSync(d, False);
    }
    pauseFor(after);
}

// Takes screen coordinates, as pointPastText() gives them; -1 stands for the screen the pointer is
// on. The pointer stays there afterwards.
void XKeyboard::click(QPoint point)
{
    Display *d = display(m_display);
    // The server passes the motion on before the press, which carries the
    // pointer's place itself.
    XTestFakeMotionEvent(d, -1, point.x(), point.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    pauseFor(25ms);
}

bool XKeyboard::capsLocked() const
{
    XkbStateRec state{};
    // Tests the lock bit alone, as other locks may be on as well: with Num Lock and capitals both
    // locked the state is commonly 0x12, and 0x12 & 0x02 is not zero. A failed query counts as not
    // locked.
    return XkbGetState(display(m_display), XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask) != 0;
}

void XKeyboard::unlockCaps()
{
    Display *d = display(m_display);
    // The mask names the one modifier to change and 0 its new state, so 0x12 becomes 0x10 and Num
    // Lock stays as it was.
    XkbLockModifiers(d, XkbUseCoreKbd, LockMask, 0);
    XSync(d, False);
}

bool resetKeymap()
{
    return applyKeyboardOptions({}, {});
}

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    return spinUntil(done, timeout);
}

void pauseFor(std::chrono::milliseconds duration)
{
    // The condition never holds, so this runs for the full duration. Unlike a plain sleep, it
    // keeps serving this process's GLib loop meanwhile.
    spinUntil([] { return false; }, duration);
}

} // namespace quill::test
