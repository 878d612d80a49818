#pragma once

#include <QString>
#include <QUrl>

namespace quill {

// Opens web pages in the desktop's browser. Only http and https URLs with a
// host are ever handed on: a URL from a server must not start a local
// program or open a file.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the URL was handed to the browser; false, with nothing
    // started, for any other URL or when the browser could not be started.
    virtual bool open(const QUrl &url) = 0;
};

// An http or https URL with a host, valid as written.
bool isBrowserUrl(const QUrl &url);

// The desktop's opener: `xdg-open` started with the URL as its one argument
// (never through a shell), detached, so that the browser outlives us.
class XdgUrlOpener final : public UrlOpener {
public:
    explicit XdgUrlOpener(QString program = QStringLiteral("xdg-open"));
    bool open(const QUrl &url) override;

private:
    QString m_program;
};

} // namespace quill
