#pragma once

#include "platform/json/Json.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

namespace quill::configjson {

// A JSON object whose every value must be a string (display names, variant
// tables, policies). A non-string value fails with the entry's key as path.
inline json::Decoded<QMap<QString, QString>> decodeStringMap(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    QMap<QString, QString> map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), r.string(it.key()));
    return r.finish(std::move(map));
}

inline QJsonObject encodeStringMap(const QMap<QString, QString> &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

} // namespace quill::configjson
