#pragma once

#include "platform/http/HttpTransport.h"

#include <QString>

#include <memory>

namespace quill {

// The libcurl transport from its shared module, loaded after the program's
// start: libcurl links some twenty libraries (TLS, LDAP, Kerberos, SSH,
// IDN...) whose loading and relocation would otherwise come before `main`.
// The module is opened on a worker thread, so the main thread never waits
// for it; the transport it makes lives on the main thread like any other.
// A request sent before the module is loaded waits for it, and one that
// cannot be loaded ends every request with an error of kind `other` (as a
// failed transfer would), never a crash. Main thread only.
class LoadedHttpTransport final : public HttpTransport {
public:
    // The module's file, and the certificates trusted besides the system's.
    explicit LoadedHttpTransport(QString modulePath, QString extraCaFile = {});
    // Drops the module's transport (its transfers end as cancelled) and
    // waits for a load under way.
    ~LoadedHttpTransport() override;
    LoadedHttpTransport(const LoadedHttpTransport &) = delete;
    LoadedHttpTransport &operator=(const LoadedHttpTransport &) = delete;

    // The module beside the running program, or in `folder`.
    static QString besideProgram();
    static QString inFolder(const QString &folder);

    // Starts loading, once; the first request does so too.
    void startLoading();

    using HttpTransport::send;
    QCoro::Task<HttpResult> send(HttpRequest request, CancellationToken cancellation) override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace quill
