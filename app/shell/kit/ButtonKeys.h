#pragma once

class QAbstractButton;
class QKeyEvent;

namespace quill::ButtonKeys {

// Return and Enter press the focused kit button as Space does, in a sheet
// (whose default button they would reach otherwise) and on a page alike.
// True when `event` was such a key and is taken.
bool pressOnReturn(QAbstractButton &button, QKeyEvent &event);

} // namespace quill::ButtonKeys
