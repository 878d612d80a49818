#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quill {

// The error of the control-plane client and of the keychain item store.
struct QuillvaneControlPlaneError {
    enum class Kind { keychain, server, invalidBuild, invalidResponse };

    Kind kind = Kind::invalidResponse;
    // keychain: the platform status; server: the HTTP status.
    int32_t status = 0;
    // server only.
    QString code;
    std::optional<QString> message;

    static QuillvaneControlPlaneError keychain(int32_t status);
    static QuillvaneControlPlaneError server(int32_t httpStatus, QString code, std::optional<QString> message = {});
    static QuillvaneControlPlaneError invalidBuild();
    static QuillvaneControlPlaneError invalidResponse();

    bool isServer(int32_t httpStatus) const { return kind == Kind::server && status == httpStatus; }

    // English text shown to the user. A server error shows its message, or
    // its code when the message is absent or empty; never the status.
    QString description() const;

    bool operator==(const QuillvaneControlPlaneError &) const = default;
};

} // namespace quill
