#pragma once

#include <QString>

#include <variant>

namespace quill {

// Where the input method stands for the current user: a snapshot, read
// afresh whenever it is asked for.
struct InputMethodInstallationState {
    // The installed copy is the carried version and IBus lists its engine;
    // `enabled` when the desktop offers it as an input source.
    struct Installed {
        QString version;
        bool enabled = false;
        bool operator==(const Installed &) const = default;
    };
    // The version texts of the installed and the carried copy differ (in
    // either direction: versions are compared as whole texts, never ordered).
    struct UpdateAvailable {
        QString installed;
        QString bundled;
        bool operator==(const UpdateAvailable &) const = default;
    };
    // The installed copy is the carried version, but no IBus daemon runs:
    // nothing lists or runs its engine until IBus starts.
    struct IbusNotRunning {
        QString version;
        bool operator==(const IbusNotRunning &) const = default;
    };
    // The installed copy is the carried version, and an IBus daemon runs but
    // does not answer within the bound (stopped, hung): nothing reaches its
    // engine until it answers again or a new one runs.
    struct IbusNotAnswering {
        QString version;
        bool operator==(const IbusNotAnswering &) const = default;
    };
    // A copy stands at the installed place but cannot be used; the reason is
    // one of the two texts below.
    struct Damaged {
        QString reason;
        bool operator==(const Damaged &) const = default;
    };
    // The program carries no input method to install.
    struct SourceUnavailable {
        bool operator==(const SourceUnavailable &) const = default;
    };
    // Nothing stands at the installed place.
    struct NotInstalled {
        bool operator==(const NotInstalled &) const = default;
    };

    static inline const QString kUnexpectedIdentifier = QStringLiteral("Unexpected bundle identifier");
    static inline const QString kNotRegistered = QStringLiteral("Installed bundle is not registered");

    std::variant<Installed, UpdateAvailable, IbusNotRunning, IbusNotAnswering, Damaged, SourceUnavailable, NotInstalled> value = NotInstalled{};

    static InputMethodInstallationState installed(QString version, bool enabled) { return {Installed{std::move(version), enabled}}; }
    static InputMethodInstallationState updateAvailable(QString installed, QString bundled)
    {
        return {UpdateAvailable{std::move(installed), std::move(bundled)}};
    }
    static InputMethodInstallationState ibusNotRunning(QString version) { return {IbusNotRunning{std::move(version)}}; }
    static InputMethodInstallationState ibusNotAnswering(QString version) { return {IbusNotAnswering{std::move(version)}}; }
    static InputMethodInstallationState damaged(QString reason) { return {Damaged{std::move(reason)}}; }
    static InputMethodInstallationState sourceUnavailable() { return {SourceUnavailable{}}; }
    static InputMethodInstallationState notInstalled() { return {NotInstalled{}}; }

    template<class Case>
    bool is() const
    {
        return std::holds_alternative<Case>(value);
    }
    // Installed and offered by the desktop.
    bool isEnabled() const
    {
        const auto *installed = std::get_if<Installed>(&value);
        return installed && installed->enabled;
    }

    // "installed(1.0 (57), enabled)", for log lines and test output.
    QString description() const;

    bool operator==(const InputMethodInstallationState &) const = default;
};

} // namespace quill
