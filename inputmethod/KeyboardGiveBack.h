#pragma once

#include "platform/log/Log.h"

#include <memory>

namespace quill {

// The argument of the process that gives the user's keyboard back after an
// engine process ended.
inline constexpr char kGiveKeyboardBack[] = "--give-keyboard-back";

// Starts that process (the running program's own file, with
// kGiveKeyboardBack); whether it runs. The daemon starts another engine
// process only once this one has ended, so the wait for the desktop's
// settings to save the list (seconds where they are stalled) happens in a
// process of its own.
bool startGivingKeyboardBack();

// That process, logging to `logSink`: what the ended engine left recorded
// goes back, whatever signals the ending session sends meanwhile, and the
// record goes once the desktop has saved the list. Its exit status.
int giveKeyboardBack(int argc, char *argv[], std::shared_ptr<LogSink> logSink);

} // namespace quill
