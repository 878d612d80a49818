/*
 * Bridges IBus's C object system to a C++ listener: a GObject subclass of IBusEngine whose class
 * functions pass the daemon's calls on to an IbusEngineListener. Each engine object carries its
 * own listener pointer, and a null one turns every call into a no-op. createIbusEngine sets the
 * pointer once construction is over; detachIbusEngine or the object's destruction clears it. Of
 * the class functions, destroy alone also runs the parent's version.
 */
#include "IbusEngine.h"

namespace {

// The parent must stay the first member: GObject treats a pointer to this struct and one to its
// IBusEngine as the same address, and the casts below rely on it. The listener is borrowed, never
// freed here.
struct QuillIbusEngine {
    IBusEngine parent;
    quill::IbusEngineListener *listener;
};

struct QuillIbusEngineClass {
    IBusEngineClass parent;
};

// Generates quill_ibus_engine_get_type and quill_ibus_engine_parent_class, and ties in the init
// and class_init functions below by their name prefix.
G_DEFINE_TYPE(QuillIbusEngine, quill_ibus_engine, IBUS_TYPE_ENGINE)

quill::IbusEngineListener *listenerOf(IBusEngine *engine)
{
    return reinterpret_cast<QuillIbusEngine *>(engine)->listener;
}

gboolean processKeyEvent(IBusEngine *engine, guint keyval, guint keycode, guint state)
{
    auto *listener = listenerOf(engine);
    // Without a listener the answer is FALSE, which tells IBus that the key was not handled, so it
    // still reaches the application.
    return listener && listener->processKeyEvent(engine, keyval, keycode, state);
}

void focusIn(IBusEngine *engine)
{
    if (auto *listener = listenerOf(engine))
        listener->focusIn(engine, nullptr, nullptr);
}

void focusInId(IBusEngine *engine, const gchar *path, const gchar *client)
{
    if (auto *listener = listenerOf(engine))
        listener->focusIn(engine, path, client);
}

void focusOut(IBusEngine *engine)
{
    if (auto *listener = listenerOf(engine))
        listener->focusOut(engine, nullptr);
}

void focusOutId(IBusEngine *engine, const gchar *path)
{
    if (auto *listener = listenerOf(engine))
        listener->focusOut(engine, path);
}

void enable(IBusEngine *engine)
{
    if (auto *listener = listenerOf(engine))
        listener->enable(engine);
}

void disable(IBusEngine *engine)
{
    if (auto *listener = listenerOf(engine))
        listener->disable(engine);
}

void reset(IBusEngine *engine)
{
    if (auto *listener = listenerOf(engine))
        listener->reset(engine);
}

// Not chained up: libibus would keep the text in a cache of its own that
// outlives focus changes, and another client could then read it.
void setSurroundingText(IBusEngine *engine, IBusText *text, guint cursor, guint anchor)
{
    if (auto *listener = listenerOf(engine))
        listener->setSurroundingText(engine, text, cursor, anchor);
}

void setCapabilities(IBusEngine *engine, guint capabilities)
{
    if (auto *listener = listenerOf(engine))
        listener->setCapabilities(engine, capabilities);
}

// The two unnamed arguments are the mouse button and the modifier state: a click counts the same
// whichever button made it.
void candidateClicked(IBusEngine *engine, guint index, guint, guint)
{
    if (auto *listener = listenerOf(engine))
        listener->candidateClicked(engine, index);
}

// Not chained up either: libibus's copy is one per engine and outlives the
// focus change, so it would answer with the previous field's purpose.
void setContentType(IBusEngine *engine, guint purpose, guint hints)
{
    if (auto *listener = listenerOf(engine))
        listener->setContentType(engine, purpose, hints);
}

void destroy(IBusObject *object)
{
    auto *engine = IBUS_ENGINE(object);
    if (auto *listener = listenerOf(engine))
        listener->destroyed(engine);
    // Cleared after the last report, so a call that still arrives during or after teardown finds
    // no listener, and destroyed() is not reported twice.
    reinterpret_cast<QuillIbusEngine *>(engine)->listener = nullptr;
    IBUS_OBJECT_CLASS(quill_ibus_engine_parent_class)->destroy(object);
}

void quill_ibus_engine_init(QuillIbusEngine *engine)
{
    engine->listener = nullptr;
}

void quill_ibus_engine_class_init(QuillIbusEngineClass *klass)
{
    IBUS_OBJECT_CLASS(klass)->destroy = destroy;
    IBusEngineClass *engine = IBUS_ENGINE_CLASS(klass);
    engine->process_key_event = processKeyEvent;
    engine->focus_in = focusIn;
    engine->focus_in_id = focusInId;
    engine->focus_out = focusOut;
    engine->focus_out_id = focusOutId;
    engine->enable = enable;
    engine->disable = disable;
    engine->reset = reset;
    engine->set_surrounding_text = setSurroundingText;
    engine->set_capabilities = setCapabilities;
    engine->candidate_clicked = candidateClicked;
    engine->set_content_type = setContentType;
}

} // namespace

namespace quill {

IBusEngine *createIbusEngine(const gchar *engineName, const gchar *objectPath, GDBusConnection *connection,
                             IbusEngineListener *listener)
{
    // "has-focus-id" makes the daemon name the input context and client at
    // every focus change instead of sending bare focus-in and focus-out.
    auto *engine = static_cast<QuillIbusEngine *>(g_object_new(quill_ibus_engine_get_type(), "engine-name", engineName,
                                                               "object-path", objectPath, "connection", connection,
                                                               "has-focus-id", TRUE, nullptr));
    // g_object_new has already run the init function, so calls made during construction found a
    // null listener and were dropped.
    engine->listener = listener;
    return &engine->parent;
}

// The engine object lives on, leaving keys unhandled. Its later destruction goes unreported too,
// so a listener that keeps the pointer gets no notice when it dangles.
void detachIbusEngine(IBusEngine *engine)
{
    reinterpret_cast<QuillIbusEngine *>(engine)->listener = nullptr;
}

} // namespace quill
