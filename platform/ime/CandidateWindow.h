#pragma once

#include <QStringList>

#include <functional>

namespace quill {

// The input-method framework's own list of candidates at the caret of the
// focused field: numbered entries, one of them highlighted, drawn by the
// framework's panel. Main thread only.
class CandidateWindow {
public:
    virtual ~CandidateWindow() = default;

    // Shows `entries`, labelled 1, 2, 3 ..., with the entry at `highlighted`
    // marked, or updates the list already shown. False when the field does
    // not have the focus (nothing is shown then).
    virtual bool show(const QStringList &entries, int highlighted) = 0;
    virtual void hide() = 0;

    // `clicked` gets the index of an entry the user clicked; `focusLost` runs
    // when the field loses the focus, which takes whatever was shown with it.
    virtual void setHandlers(std::function<void(int index)> clicked, std::function<void()> focusLost) = 0;
};

} // namespace quill
