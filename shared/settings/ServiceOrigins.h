#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quill {

class BundleInfo;

// Where the product's two services live: the control plane (account,
// credentials, configuration, language packs, telemetry) and the managed AI
// gateway used while no managed credential names one; and the product's web
// site, whose pages the settings application links to. Built-in values can be
// replaced through the program's information file, for staging and tests.
struct ServiceOrigins {
    static inline const QString kControlPlaneOriginKey = QStringLiteral("QuillvaneControlPlaneOrigin");
    static inline const QString kManagedGatewayOriginKey = QStringLiteral("QuillvaneManagedGatewayOrigin");
    static inline const QString kWebsiteOriginKey = QStringLiteral("QuillvaneWebsiteOrigin");

    // No public service exists yet: the shipped values point at reserved names
    // that never resolve, so nothing leaves the machine by accident.
    static inline const QString kBuiltInControlPlaneOrigin = QStringLiteral("https://api.quillvane.invalid");
    static inline const QString kBuiltInManagedGatewayOrigin = QStringLiteral("https://gateway.quillvane.invalid");
    static inline const QString kBuiltInWebsiteOrigin = QStringLiteral("https://www.quillvane.invalid");

    QString controlPlaneOrigin = kBuiltInControlPlaneOrigin;
    QString managedGatewayOrigin = kBuiltInManagedGatewayOrigin;
    QString websiteOrigin = kBuiltInWebsiteOrigin;

    // The built-in origins, each replaced by the information file's value when
    // that is a valid origin.
    static ServiceOrigins fromBundle(const BundleInfo &info);

    // "scheme://host[:port]" for an http or https URL with a host and nothing
    // else (no user, path, query or fragment; one trailing "/" is allowed).
    // None for anything else.
    static std::optional<QString> normalizedOrigin(const QString &text);

    bool operator==(const ServiceOrigins &) const = default;
};

} // namespace quill
