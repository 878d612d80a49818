// GLib before Qt: its headers use names that Qt defines as macros.
#include <glib-unix.h>

#include "platform/process/EndSignals.h"

#include "platform/log/Loggers.h"

#include <QCoreApplication>

#include <csignal>
#include <cstring>
#include <thread>

namespace quill {

struct EndSignals::Impl {
    explicit Impl(std::function<void()> asked) : asked(std::move(asked))
    {
        add<SIGTERM>();
        add<SIGINT>();
        add<SIGHUP>();
        thread = std::thread([loop = loop] { g_main_loop_run(loop); });
    }

    template<int Signal>
    void add()
    {
        GSource *source = g_unix_signal_source_new(Signal);
        g_source_set_callback(source, &Impl::taken<Signal>, this, nullptr);
        g_source_attach(source, context);
        g_source_unref(source);
    }

    // On the signals' thread.
    template<int Signal>
    static gboolean taken(gpointer self)
    {
        logs::inputMethodServer().notice(QStringLiteral("inputMethodServer signalled"),
                                         {{QStringLiteral("signal"), QString::fromLatin1(sigabbrev_np(Signal))}});
        const Impl &impl = *static_cast<Impl *>(self);
        if (QCoreApplication *application = QCoreApplication::instance(); application && impl.asked)
            QMetaObject::invokeMethod(application, impl.asked, Qt::QueuedConnection);
        return G_SOURCE_CONTINUE;
    }

    static gboolean quit(gpointer loop)
    {
        g_main_loop_quit(static_cast<GMainLoop *>(loop));
        return G_SOURCE_REMOVE;
    }

    std::function<void()> asked;
    GMainContext *context = g_main_context_new();
    GMainLoop *loop = g_main_loop_new(context, FALSE);
    std::thread thread;
};

EndSignals::EndSignals(std::function<void()> asked) : m_impl(std::make_unique<Impl>(std::move(asked))) {}

EndSignals::~EndSignals()
{
    stop();
}

void EndSignals::stop()
{
    if (!m_impl)
        return;
    // Quit from inside the loop: a quit that comes before the thread runs it
    // is lost (running sets it going again), and the join would never end.
    GSource *quit = g_idle_source_new();
    g_source_set_callback(quit, &Impl::quit, m_impl->loop, nullptr);
    g_source_attach(quit, m_impl->context);
    g_source_unref(quit);
    m_impl->thread.join();
    g_main_loop_unref(m_impl->loop);
    // The sources go with their context, and the default actions come back.
    g_main_context_unref(m_impl->context);
    m_impl.reset();
}

} // namespace quill
