#pragma once

#include "platform/json/Json.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quill {

// The managed gateway's catalogue: the nodes and models a user may pick and
// the routes that join a node and a model to the gateway alias a request
// carries. Lists are kept as delivered (no invariant between them); every
// lookup scans in list order and the first match wins.
struct ManagedInferenceConfig {
    // One node or model the user can choose.
    struct Option {
        QString id;
        QMap<QString, QString> displayName; // interface locale ("en", "zh") -> name

        // The name shown in the interface: the Chinese name when preferred and
        // not empty, else the English one (even empty), else any name, else
        // the id. (C++ cannot give this the map member's name.)
        QString displayNameFor(bool preferChinese) const;

        static json::Decoded<Option> fromJson(const QJsonObject &object, const QString &path = {});
        QJsonObject toJson() const;
        bool operator==(const Option &) const = default;
    };

    // Which gateway model name serves a node and model pair.
    struct Route {
        QString nodeId;
        QString modelId;
        QString gatewayAlias;

        static json::Decoded<Route> fromJson(const QJsonObject &object, const QString &path = {});
        QJsonObject toJson() const;
        bool operator==(const Route &) const = default;
    };

    QString defaultNodeId;
    QString defaultModelId;
    QList<Option> nodes;
    QList<Option> models;
    QList<Route> routes;

    // The catalogue both programs carry; built once per process, then shared
    // read-only.
    static const ManagedInferenceConfig &builtIn();

    // Never fails: with no routes the first built-in route, else the route of
    // the default node and model, else this catalogue's first route.
    Route defaultRoute() const;
    // The first route carrying the alias (trimmed of white space and line
    // breaks, compared case-sensitively); the default route otherwise.
    Route routeForGatewayAlias(const std::optional<QString> &alias) const;
    // The first route on both ids; never falls back.
    std::optional<Route> route(const QString &nodeId, const QString &modelId) const;
    // The models (in `models` order) that some route on the node serves.
    QList<Option> modelOptions(const QString &forNode) const;

    static json::Decoded<ManagedInferenceConfig> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const ManagedInferenceConfig &) const = default;
};

} // namespace quill
