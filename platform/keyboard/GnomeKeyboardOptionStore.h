#pragma once

#include "platform/keyboard/KeyboardOptionStore.h"

#include <QString>

#include <memory>

namespace quill {

// GNOME's keyboard options: the key "xkb-options" of the GSettings schema
// "org.gnome.desktop.input-sources", read and written in this process
// through GIO (GNOME Shell applies the list to the session, X11 and Wayland
// alike). Without that schema every call answers `unsupported`, logged once.
class GnomeKeyboardOptionStore final : public KeyboardOptionStore {
public:
    static constexpr char kSchemaId[] = "org.gnome.desktop.input-sources";
    static constexpr char kOptionsKey[] = "xkb-options";

    // With the schemas installed on the system.
    GnomeKeyboardOptionStore();
    // With the compiled schemas of `schemaFolder` only.
    explicit GnomeKeyboardOptionStore(const QString &schemaFolder);
    // A write that no flush waited for may be lost when the process ends.
    ~GnomeKeyboardOptionStore() override;
    GnomeKeyboardOptionStore(const GnomeKeyboardOptionStore &) = delete;
    GnomeKeyboardOptionStore &operator=(const GnomeKeyboardOptionStore &) = delete;

    std::expected<QStringList, KeyboardOptionError> options() override;
    std::expected<void, KeyboardOptionError> setOptions(const QStringList &options) override;
    // Over dconf the settings service's own answer to the last write: its
    // reply, or its error (a write it refused or never got is dropped, and
    // the list reads as before it). Other backends save a write at once.
    OptionListSave flush(std::chrono::milliseconds wait) override;
    void setChangeHandler(std::function<void()> changed) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quill
