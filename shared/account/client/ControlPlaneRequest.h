#pragma once

#include "platform/http/HttpHeaders.h"
#include "platform/json/Json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quill {

// One request to the control plane, before the client adds its origin, its
// identification fields and its time-out.
struct ControlPlaneRequest {
    QString path; // below the origin, for example "/v1/wallet"
    QByteArray method = "GET";
    std::optional<QString> bearer;
    // JSON text, sent as "application/json"; none sends no body.
    std::optional<QByteArray> body;
    // Added after the client's own fields, replacing any of the same name
    // (Content-Type excepted while there is a body).
    HttpHeaders headers;

    static ControlPlaneRequest get(QString path, std::optional<QString> bearer = {})
    {
        return {std::move(path), "GET", std::move(bearer), std::nullopt, {}};
    }
    // A POST with `object` as its compact body, or with no body at all.
    static ControlPlaneRequest post(QString path, std::optional<QString> bearer = {},
                                    const std::optional<QJsonObject> &object = {})
    {
        std::optional<QByteArray> body;
        if (object)
            body = json::encode(*object);
        return {std::move(path), "POST", std::move(bearer), std::move(body), {}};
    }

    bool operator==(const ControlPlaneRequest &) const = default;
};

} // namespace quill
