#pragma once

#include "platform/workspace/UrlOpener.h"

#include <QList>
#include <QUrl>

namespace quill::test {

// Records the URLs it is asked to open and refuses what the real opener
// refuses; `startFails` makes it answer like a desktop without a browser.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        requested.append(url);
        if (!isBrowserUrl(url) || startFails)
            return false;
        opened.append(url);
        return true;
    }

    QList<QUrl> requested; // every call
    QList<QUrl> opened;    // the ones handed to the browser
    bool startFails = false;
};

} // namespace quill::test
