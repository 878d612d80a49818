#pragma once

#include "platform/files/FileOperations.h"

#include <QString>

#include <optional>

namespace quill {

// Why an install or uninstall stopped. The description is English and goes
// to the log only: the application shows its own text in the user's language.
struct InputMethodInstallerError {
    enum class Kind {
        registrationFailed,     // detail: the step and how it failed
        enablingFailed,         // detail: the engine
        enablingNotConfirmed,   // detail: the engine
        selectionFailed,        // detail: the engine
        selectionNotConfirmed,  // detail: the engine
        disableFailed,          // detail: the engine
        capsLockMappingCleanupFailed, // detail: what went wrong
        embeddedBundleMissing,
        invalidEmbeddedBundle,  // detail: empty for a wrong identifier, else what is wrong
        sourceNotFound,
        // IBus would read an administrator's registry cache that cannot list
        // our component folder (detail), so it would never see the engine.
        registrationHidden,
        // A path the component file or the component path cannot hold (detail: why).
        unusableLocation,
        fileOperationFailed,
    };

    Kind kind;
    QString detail;
    std::optional<FileError> fileError;

    static InputMethodInstallerError of(Kind kind, QString detail = {}) { return {kind, std::move(detail), std::nullopt}; }
    static InputMethodInstallerError of(FileError error) { return {Kind::fileOperationFailed, {}, std::move(error)}; }

    QString errorDescription() const;
    // The case's name, for log lines.
    QString kindName() const;

    bool operator==(const InputMethodInstallerError &) const = default;
};

} // namespace quill
