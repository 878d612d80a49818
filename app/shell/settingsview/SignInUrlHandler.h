#pragma once

#include <QUrl>

namespace quill {

// Where URLs handed to the application go: the command line of a launch and
// the Open call of a second launch. Only the callback of a sign-in that this
// client started could mean anything here, and this build signs in with a
// device code, which has no callback: every URL is refused. A refused URL is
// logged by its scheme alone and changes nothing.
class SignInUrlHandler {
public:
    // True when the URL was taken; never, in this build.
    bool handle(const QUrl &url) const;
};

} // namespace quill
