#!/usr/bin/python3
"""The Wayland acceptance run, inside tests/acceptance/wayland/session.sh:
real GTK 3, GTK 4 and Qt 6 windows in GNOME Shell, keys sent through mutter's
remote-desktop interface, a loopback OpenAI-compatible service, and the
installed input method as IBus runs it. Prints one table row per application
and case, and exits non-zero when any attempt was not exact.

Environment: QUILL_ACCEPTANCE_SETTINGS (the settings tool), QUILL_LOG_FILE
(the engine's log), QUILL_ATTEMPTS (attempts per case, default 5),
QUILL_APPS (default "gtk3 gtk4 qt6")."""
import json
import os
import re
import sqlite3
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from gi.repository import Gio, GLib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = "ni hao"
CONVERTED = "你好"
EXPLANATION = "Chinese (pinyin): hello."

# Linux input event codes of the keys the run presses.
KEYS = {c: code for c, code in zip("abcdefghijklmnopqrstuvwxyz",
                                   [30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20,
                                    22, 47, 17, 45, 21, 44])}
KEYS.update({" ": 57, "3": 4})
CAPS, ALT, RETURN, SUPER, SPACE, SHIFT, ESCAPE = 58, 56, 28, 125, 57, 42, 1
END, LEFT = 107, 105
# The engine's log line of an action that captured nothing.
NOTHING_CAPTURED = r" actionStatus status=3$"


class Service(BaseHTTPRequestHandler):
    """Chat Completions and Responses: converts to CONVERTED, explains with
    EXPLANATION, and counts the model requests."""
    requests = []

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8", "replace")
        explain = "Text explainer" in body or "文本解释器" in body
        Service.requests.append("explain" if explain else "convert")
        text = EXPLANATION if explain else CONVERTED
        if self.path.endswith("/responses"):
            answer = {"id": "resp_1", "object": "response", "status": "completed",
                      "output": [{"type": "message", "role": "assistant",
                                  "content": [{"type": "output_text", "text": text}]}],
                      "usage": {"input_tokens": 11, "output_tokens": 7}}
        else:
            answer = {"id": "chatcmpl-1", "object": "chat.completion",
                      "choices": [{"index": 0, "message": {"role": "assistant", "content": text},
                                   "finish_reason": "stop"}],
                      "usage": {"prompt_tokens": 11, "completion_tokens": 7, "total_tokens": 18}}
        data = json.dumps(answer).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Desktop:
    """GNOME Shell over the session bus: keys through a remote-desktop
    session, and what the shell knows (unsafe mode's Eval)."""

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        path = self.call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                         "org.gnome.Mutter.RemoteDesktop", "CreateSession", None, "(o)")[0]
        self.session = path
        self.call("org.gnome.Mutter.RemoteDesktop", path, "org.gnome.Mutter.RemoteDesktop.Session", "Start")
        # The seat has a keyboard from the first key of the session's virtual
        # one on: windows opened after it get the keyboard focus.
        self.tap(SHIFT, pause=0.3)

    def call(self, name, path, interface, method, args=None, reply=None):
        result = self.bus.call_sync(name, path, interface, method, args,
                                    GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)
        return result.unpack() if result else None

    def key(self, code, pressed):
        self.call("org.gnome.Mutter.RemoteDesktop", self.session, "org.gnome.Mutter.RemoteDesktop.Session",
                  "NotifyKeyboardKeycode", GLib.Variant("(ub)", (code, pressed)))

    def tap(self, *codes, pause=0.03):
        for code in codes:
            self.key(code, True)
            time.sleep(0.01)
        for code in reversed(codes):
            self.key(code, False)
            time.sleep(0.01)
        time.sleep(pause)

    def type(self, text):
        for c in text:
            self.tap(KEYS[c])

    def eval(self, script):
        ok, value = self.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                              GLib.Variant("(s)", (script,)), "(bs)")
        return json.loads(value) if ok and value else None

    def current_source(self):
        return self.eval("imports.ui.status.keyboard.getInputSourceManager().currentSource.id")

    def applied_options(self):
        """The keyboard options GNOME Shell last gave the keymap (a key
        pressed after this reads is pressed under them)."""
        return self.eval("(() => { const k = imports.misc.keyboardManager.getKeyboardManager()._currentKeymap;"
                         " return k ? k.options : ''; })()") or ""

    def focus_frame(self):
        return self.eval("(() => { const w = global.display.focus_window; if (!w) return null;"
                         " const r = w.get_frame_rect(); return [r.x, r.y, r.width, r.height]; })()")

    def monitor(self):
        return self.eval("(() => { const r = global.display.get_monitor_geometry(0);"
                         " return [r.x, r.y, r.width, r.height]; })()")


class Field:
    def __init__(self, toolkit):
        env = dict(os.environ)
        env.pop("GTK_IM_MODULE", None)
        env.pop("QT_IM_MODULE", None)
        env.update({"GDK_BACKEND": "wayland", "QT_QPA_PLATFORM": "wayland"})
        if toolkit == "qt6":
            # Qt 6.4's Wayland client speaks no input-method protocol GNOME offers.
            env["QT_IM_MODULE"] = "ibus"
        self.toolkit = toolkit
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "field.py"), toolkit], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("ready"):
            raise RuntimeError("%s did not come up" % toolkit)

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().rstrip("\n")
        if not answer.startswith("ok"):
            raise RuntimeError("%s: %s answered %r" % (self.toolkit, line, answer))
        return answer[3:]

    def text(self, field="plain"):
        return json.loads(self.command("get " + field))

    def close(self):
        try:
            self.command("quit")
        except Exception:
            pass
        self.process.wait(10)


def log_lines(pattern):
    try:
        with open(os.environ["QUILL_LOG_FILE"], encoding="utf-8", errors="replace") as log:
            return [line for line in log if re.search(pattern, line)]
    except FileNotFoundError:
        return []


def wait_for(check, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    return check()


def classify(text, before, expected):
    if text == expected:
        return "exact"
    if text == before + SOURCE:
        return "left"
    if SOURCE in text and CONVERTED in text or text.count(CONVERTED) > 1:
        return "doubled"
    return "lost"


def new_counts():
    return {"exact": 0, "left": 0, "doubled": 0, "lost": 0}


def type_source(desktop, field, target):
    field.command("focus " + target)
    field.command("text %s " % target)
    time.sleep(0.3)
    desktop.type(SOURCE)
    wait_for(lambda: field.text(target) == SOURCE, 3)


def convert_attempts(desktop, field, attempts, trigger, keys_before=()):
    """Types SOURCE, taps `keys_before` one by one (keys that change nothing
    or move the caret) and presses the trigger; then types "ef" to show that
    no capitals latch was left on. Returns the counts and requests per press."""
    counts = new_counts()
    requests = 0
    for _ in range(attempts):
        type_source(desktop, field, "plain")
        for key in keys_before:
            desktop.tap(key)
        before = len(Service.requests)
        desktop.tap(*trigger)
        wait_for(lambda: field.text() != SOURCE, 6)
        time.sleep(0.4)
        desktop.type("ef")
        wait_for(lambda: field.text().lower().endswith("ef"), 3)
        time.sleep(0.2)
        requests += len(Service.requests) - before
        text = field.text()
        counts[classify(text, "", CONVERTED + "ef")] += 1
        if text != CONVERTED + "ef":
            print("  %s %s: %r" % (field.toolkit, "+".join(map(str, trigger)), text), file=sys.stderr)
    return counts, requests / attempts


def password_attempts(desktop, field, attempts):
    """In a password entry GNOME switches to the layout by itself: Caps Lock
    is Caps Lock there, and the entry is left untouched with no request. A
    second press puts the capitals latch back."""
    counts = new_counts()
    requests = 0
    for _ in range(attempts):
        type_source(desktop, field, "secret")
        before = len(Service.requests)
        started = len(log_lines(r" actionStarted "))
        nothing = len(log_lines(NOTHING_CAPTURED))
        desktop.tap(CAPS)
        # The Caps key has gone round once a key typed after it shows (a
        # capital: the key is Caps Lock here); an action it started ends with
        # a request or with nothing captured.
        desktop.type("x")
        went_round = wait_for(lambda: len(field.text("secret")) == len(SOURCE) + 1, 20)
        if len(log_lines(r" actionStarted ")) > started:
            wait_for(lambda: len(Service.requests) > before or len(log_lines(NOTHING_CAPTURED)) > nothing, 20)
        requests += len(Service.requests) - before
        text = field.text("secret")
        # Without the key typed after the Caps key.
        text = text[:-1] if went_round else text
        if not went_round:
            print("  %s password: the key after the Caps key never showed" % field.toolkit, file=sys.stderr)
        counts["exact" if went_round and text == SOURCE and len(Service.requests) == before
               else classify(text, "", None)] += 1
        desktop.tap(CAPS)
    field.command("focus plain")
    time.sleep(0.5)
    return counts, requests / attempts


def explain_attempt(desktop, field):
    """Alt+Caps, then the menu's third entry: the panel must stand inside the
    focused window, or, where the caret is known only relative to the
    window, centred on the screen."""
    field.command("focus plain")
    field.command("text plain ")
    time.sleep(0.3)
    desktop.type(SOURCE)
    wait_for(lambda: field.text() == SOURCE, 3)
    shown = len(log_lines(r"explanationPanel .*status=shown"))
    before = len(Service.requests)
    desktop.tap(ALT, CAPS)
    time.sleep(0.4)
    desktop.tap(KEYS["3"])
    line = wait_for(lambda: log_lines(r"explanationPanel .*status=shown")[shown:], 6)
    requests = len(Service.requests) - before
    desktop.tap(ESCAPE)
    if not line:
        return "lost", requests, "no panel"
    fields = dict(re.findall(r"(\w+)=(\S+)", line[-1]))
    x, y = float(fields["panelX"]), float(fields["panelY"])
    frame = desktop.focus_frame()
    monitor = desktop.monitor()
    inside = frame and frame[0] <= x < frame[0] + frame[2] + 360 and frame[1] <= y < frame[1] + frame[3] + 300
    centred = monitor and abs((x + 180) - (monitor[0] + monitor[2] / 2)) < 200
    where = "panel (%d, %d), window %s" % (x, y, frame)
    ok = (inside or centred) and field.text() == SOURCE
    return ("exact" if ok else "lost"), requests, where


def select_source(desktop, source):
    """Super+Space until `source` is the current input source."""
    for _ in range(3):
        current = desktop.current_source()
        if current == source:
            return True
        desktop.tap(SUPER, SPACE)
        wait_for(lambda: desktop.current_source() != current, 5)
    return desktop.current_source() == source


def lock_left_on_attempt(desktop, field):
    """Caps Lock turned on under the layout, then Quillvane selected: the
    Caps key still turns the latch off, and is the trigger again after.
    Returns the case's result and what the field read."""
    field.command("focus plain")
    field.command("text plain ")
    if not select_source(desktop, "us"):
        return "lost", "the layout was not selected"
    # The user's list back in the keymap: the key is Caps Lock.
    if not wait_for(lambda: "caps:none" not in desktop.applied_options().split(","), 10):
        return "lost", "the layout kept Quillvane's option"
    desktop.type("ab")
    desktop.tap(CAPS)
    desktop.type("cd")
    wait_for(lambda: field.text() == "abCD", 3)
    armed = len(log_lines(r"triggerArming status=armed key=capsLock"))
    if not select_source(desktop, "quillvane"):
        return "lost", "Quillvane was not selected"
    # Quillvane's option in force, as the user meets it.
    if not wait_for(lambda: "caps:none" in desktop.applied_options().split(","), 10):
        return "lost", "Quillvane's option never applied (%r)" % desktop.applied_options()
    desktop.type("ef")
    wait_for(lambda: len(field.text()) == 6, 3)
    # The first key showed the latch: the key is Caps Lock again once the
    # shell has applied the list (never, where the key stays silenced).
    wait_for(lambda: "caps:none" not in desktop.applied_options().split(","), 10)
    desktop.tap(CAPS)
    desktop.type("gh")
    wait_for(lambda: len(field.text()) == 8, 3)
    text = field.text()
    # A key without the latch gives the trigger back.
    rearmed = wait_for(lambda: len(log_lines(r"triggerArming status=armed key=capsLock")) > armed, 10)
    if text != "abCDEFgh" or not rearmed:
        return "lost", "%r, trigger %s" % (text, "armed again" if rearmed else "not armed again")
    return "exact", repr(text)


def main():
    attempts = int(os.environ.get("QUILL_ATTEMPTS", "5"))
    apps = os.environ.get("QUILL_APPS", "gtk3 gtk4 qt6").split()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Service)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d/v1" % server.server_address[1]
    subprocess.run([os.environ["QUILL_ACCEPTANCE_SETTINGS"], base, "acceptance-model", "sk-acceptance-key"],
                   check=True)
    desktop = Desktop()
    rows = []
    first = True
    for toolkit in apps:
        print("== %s" % toolkit, file=sys.stderr)
        field = Field(toolkit)
        try:
            time.sleep(1.0)
            if first:
                # Quillvane is the first source: selected at login.
                source = desktop.current_source()
                counts, per = convert_attempts(desktop, field, attempts, (CAPS,))
                rows.append((toolkit, "Caps Lock, first source (%s)" % source, attempts, counts, per))
                # Away to the layout and back, as a user switches.
                desktop.tap(SUPER, SPACE, pause=0.5)
                desktop.tap(SUPER, SPACE, pause=0.5)
                source = desktop.current_source()
                counts, per = convert_attempts(desktop, field, attempts, (CAPS,))
                rows.append((toolkit, "Caps Lock after a switch (%s)" % source, attempts, counts, per))
                first = False
            else:
                counts, per = convert_attempts(desktop, field, attempts, (CAPS,))
                rows.append((toolkit, "Caps Lock", attempts, counts, per))
            counts, per = convert_attempts(desktop, field, attempts, (ALT, RETURN))
            rows.append((toolkit, "Alt+Return", attempts, counts, per))
            # A key that changes nothing, and caret keys right before the
            # trigger: the text at the caret converts all the same.
            counts, per = convert_attempts(desktop, field, attempts, (CAPS,), (END,))
            rows.append((toolkit, "End at the end, then Caps Lock", attempts, counts, per))
            counts, per = convert_attempts(desktop, field, attempts, (CAPS,), (LEFT, LEFT, LEFT))
            rows.append((toolkit, "three Lefts, then Caps Lock", attempts, counts, per))
            counts, per = password_attempts(desktop, field, 2)
            rows.append((toolkit, "password entry, Caps Lock", 2, counts, per))
            result, requests, where = explain_attempt(desktop, field)
            counts = new_counts()
            counts[result] += 1
            rows.append((toolkit, "explain (%s)" % where, 1, counts, requests))
        finally:
            field.close()
    if "gtk3" in apps:
        # A latch left on as a new user leaves it: "ab", Caps, "cd" under the
        # layout, then Quillvane, "ef", Caps, "gh".
        field = Field("gtk3")
        try:
            result, what = lock_left_on_attempt(desktop, field)
            counts = new_counts()
            counts[result] += 1
            rows.append(("gtk3", "Caps Lock on under the layout, then Quillvane (%s)" % what, 1, counts, 0))
        finally:
            field.close()

    # GNOME Shell applies the option under Wayland: the Caps key is armed and
    # the option is never taken out as unapplied.
    caps_armed = len(log_lines(r"triggerArming status=armed key=capsLock"))
    not_applied = len(log_lines(r"mappingInstall status=notApplied"))
    failed_caps = caps_armed == 0 or not_applied > 0
    verified = len(log_lines(r"replacementVerification .*status=passed"))
    unverified = len(log_lines(r"replacementVerification .*status=unavailable"))
    print("| application | case | attempts | exact | left | doubled | lost | requests per press |")
    print("|---|---|---|---|---|---|---|---|")
    failed = False
    for toolkit, case, n, counts, per in rows:
        print("| %s | %s | %d | %d | %d | %d | %d | %.1f |" % (toolkit, case, n, counts["exact"], counts["left"],
                                                            counts["doubled"], counts["lost"], per))
        failed = failed or counts["exact"] != n
    print("\nwrites verified: %d, unverified: %d" % (verified, unverified))
    print("caps key armed: %d times, option taken out as unapplied: %d times" % (caps_armed, not_applied))
    print("learned host records: %s" % ", ".join(host_records()))
    server.shutdown()
    return 1 if failed or failed_caps else 0


def host_records():
    folder = os.path.join(os.environ.get("XDG_CONFIG_HOME", ""), "quillvane")
    keys = []
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if not name.endswith(".sqlite") and not name.endswith(".db"):
            continue
        try:
            with sqlite3.connect(os.path.join(folder, name)) as db:
                for table, in db.execute("select name from sqlite_master where type='table'"):
                    for row in db.execute("select * from %s" % table):
                        for value in row:
                            if isinstance(value, (bytes, str)) and b"surfaceKey" in (
                                    value if isinstance(value, bytes) else value.encode()):
                                text = value.decode() if isinstance(value, bytes) else value
                                try:
                                    keys += [r["surfaceKey"] for r in json.loads(text)]
                                except ValueError:
                                    pass
        except sqlite3.Error:
            pass
    return keys


if __name__ == "__main__":
    sys.exit(main())
