#pragma once

// IBus before Qt: GLib's headers use names that Qt defines as macros.
#include <ibus.h>

namespace quill {

// Receives the calls the daemon makes on our engines. IBus may keep more
// than one engine object alive (one per activation of the input method), so
// every call names its engine.
class IbusEngineListener {
public:
    virtual ~IbusEngineListener() = default;
    virtual bool processKeyEvent(IBusEngine *engine, guint keyval, guint keycode, guint state) = 0;
    // A focus change that names the input context (its object path) and its
    // client. Older daemons, and the daemon before it knows our engine takes
    // these, send focus-in and focus-out without them: those arrive with a
    // null path.
    virtual void focusIn(IBusEngine *engine, const gchar *path, const gchar *client) = 0;
    virtual void focusOut(IBusEngine *engine, const gchar *path) = 0;
    virtual void enable(IBusEngine *engine) = 0;
    virtual void disable(IBusEngine *engine) = 0;
    virtual void reset(IBusEngine *engine) = 0;
    virtual void setSurroundingText(IBusEngine *engine, IBusText *text, guint cursor, guint anchor) = 0;
    virtual void setCapabilities(IBusEngine *engine, guint capabilities) = 0;
    // The IBus panel reports a click on an entry of our lookup table.
    virtual void candidateClicked(IBusEngine *engine, guint index) = 0;
    // The focused context's content purpose and hints (IBus sends them a
    // moment after the focus-in, when the client declared any).
    virtual void setContentType(IBusEngine *engine, guint purpose, guint hints) = 0;
    virtual void destroyed(IBusEngine *engine) = 0;
};

// A new engine object at `objectPath` that reports to `listener` until it is
// destroyed or detached. Floating reference, as the factory expects.
IBusEngine *createIbusEngine(const gchar *engineName, const gchar *objectPath, GDBusConnection *connection,
                             IbusEngineListener *listener);
// Stops the engine's calls to its listener (the listener is going away).
void detachIbusEngine(IBusEngine *engine);

} // namespace quill
