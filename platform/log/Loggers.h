#pragma once

#include "platform/log/Log.h"

namespace quill::logs {

// Every logger of the product, one list per subsystem. A category is defined
// here once, so two files that log under one name share one logger.
inline const QString kInputMethodSubsystem = QStringLiteral("com.halvoric.inputmethod.Quillvane");
inline const QString kSharedSubsystem = QStringLiteral("com.halvoric.quill");

// ---- "com.halvoric.inputmethod.Quillvane": the input method's work and the
// platform services both programs use ----
const Logger &actionMenu();
const Logger &bundle();
const Logger &capsLockF20Mapping();
const Logger &conversion();
const Logger &explanationPanel();
const Logger &input();
const Logger &inputMethodInstaller();
const Logger &inputSources();
const Logger &inputMethodServer();
const Logger &keyboardOptions();
const Logger &keychain();
const Logger &logging(); // category "Log": what the log sinks say of themselves
const Logger &network();
const Logger &notifications(); // category "DistributedNotifications"
const Logger &preferences();
const Logger &productAnalytics();
const Logger &session();
const Logger &settingsWindow();
const Logger &singleInstance();
const Logger &workspace();

// ---- "com.halvoric.quill": the shared settings ----
const Logger &aiSettings();
const Logger &convertConfigStore();
const Logger &localBYOKKeychain();
const Logger &serviceOrigins();
const Logger &syncedCredentials(); // category "iCloudKeychain"

} // namespace quill::logs
