/*
 * Holds the logic behind the managed gateway catalogue: a compiled-in copy, the lookups over its
 * lists, and the conversion to and from JSON. Lookups return copies and walk the route list, since
 * a route is what ties a node and a model to an alias. defaultRoute() is the shared fallback, and
 * routeForGatewayAlias() ends there when nothing matches. That fallback leans in turn on
 * builtIn(), so the compiled-in catalogue must hold at least one route.
 */
#include "shared/resources/config/ManagedInferenceConfig.h"

#include "platform/text/Text.h"

#include <QSet>

namespace quill {

using json::encodeStringMap;

namespace {

// Names the element type, so the nested braces in makeBuiltIn() need not spell it out. The map
// arrives by value and is moved into the Option.
ManagedInferenceConfig::Option option(const QString &id, QMap<QString, QString> names)
{
    return {id, std::move(names)};
}

// The default node and model must also appear together in a route here. Today that pair is the
// first route, so the match and the last fallback in defaultRoute() agree.
ManagedInferenceConfig makeBuiltIn()
{
    const QString singapore = QStringLiteral("singapore");
    ManagedInferenceConfig c;
    c.defaultNodeId = singapore;
    c.defaultModelId = QStringLiteral("seed-2.0-mini");
    c.nodes = {option(singapore, {{QStringLiteral("en"), QStringLiteral("Singapore")},
                                  {QStringLiteral("zh"), QStringLiteral("新加坡")}})};
    // modelOptions() keeps this order. A model with only an "en" name still works for Chinese
    // users: displayNameFor(true) finds no "zh" for seed-2.0-mini and returns "Seed 2.0 Mini".
    c.models = {
        option(QStringLiteral("seed-2.0-mini"), {{QStringLiteral("en"), QStringLiteral("Seed 2.0 Mini")}}),
        option(QStringLiteral("deepseek-v4-flash"), {{QStringLiteral("en"), QStringLiteral("DeepSeek V4 Flash")}}),
        option(QStringLiteral("glm-4.7"),
               {{QStringLiteral("en"), QStringLiteral("GLM 4.7")}, {QStringLiteral("zh"), QStringLiteral("GLM 4.7")}}),
        option(QStringLiteral("grok-4.20"), {{QStringLiteral("en"), QStringLiteral("Grok 4.20")},
                                             {QStringLiteral("zh"), QStringLiteral("Grok 4.20")}}),
    };
    // Keep this list non-empty, as defaultRoute() calls first() on it for any catalogue without
    // routes. Each model above needs a route to be offered by modelOptions().
    c.routes = {
        {singapore, QStringLiteral("seed-2.0-mini"), QStringLiteral("quillvane-convert-asia")},
        {singapore, QStringLiteral("deepseek-v4-flash"), QStringLiteral("quillvane-convert-asia-deepseek")},
        {singapore, QStringLiteral("glm-4.7"), QStringLiteral("quillvane-convert-asia-glm")},
        {singapore, QStringLiteral("grok-4.20"), QStringLiteral("quillvane-convert-asia-grok")},
    };
    return c;
}

} // namespace

QString ManagedInferenceConfig::Option::displayNameFor(bool preferChinese) const
{
    if (preferChinese) {
        const auto zh = displayName.constFind(QStringLiteral("zh"));
        if (zh != displayName.constEnd() && !zh->isEmpty())
            return *zh;
    }
    const auto en = displayName.constFind(QStringLiteral("en"));
    if (en != displayName.constEnd())
        return *en;
    // QMap sorts by key, so first() is the name with the smallest locale key: of "fr" and "zh" it
    // takes "fr". If the sole entry is an empty "zh", the result is that empty string and not the
    // id.
    if (!displayName.isEmpty())
        return displayName.first();
    return id;
}

json::Decoded<ManagedInferenceConfig::Option> ManagedInferenceConfig::Option::fromJson(const QJsonObject &object,
                                                                                      const QString &path)
{
    // Fields are read one after another with no check in between; finish() settles the outcome
    // once for the whole record.
    json::ObjectReader r(object, path);
    Option o;
    o.id = r.string(QStringLiteral("id"));
    o.displayName = r.stringMap(QStringLiteral("display_name"));
    return r.finish(std::move(o));
}

QJsonObject ManagedInferenceConfig::Option::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("display_name"), encodeStringMap(displayName)}};
}

json::Decoded<ManagedInferenceConfig::Route> ManagedInferenceConfig::Route::fromJson(const QJsonObject &object,
                                                                                    const QString &path)
{
    json::ObjectReader r(object, path);
    Route route;
    route.nodeId = r.string(QStringLiteral("node_id"));
    route.modelId = r.string(QStringLiteral("model_id"));
    route.gatewayAlias = r.string(QStringLiteral("gateway_alias"));
    return r.finish(std::move(route));
}

QJsonObject ManagedInferenceConfig::Route::toJson() const
{
    return {{QStringLiteral("node_id"), nodeId},
            {QStringLiteral("model_id"), modelId},
            {QStringLiteral("gateway_alias"), gatewayAlias}};
}

const ManagedInferenceConfig &ManagedInferenceConfig::builtIn()
{
    // A function-local static: created once, safely, at the first use.
    static const ManagedInferenceConfig catalogue = makeBuiltIn();
    return catalogue;
}

ManagedInferenceConfig::Route ManagedInferenceConfig::defaultRoute() const
{
    // Must come before the last line, where first() needs a non-empty list. The route returned
    // here may name a node or model that this catalogue does not list.
    if (routes.isEmpty())
        return builtIn().routes.first();
    for (const Route &r : routes) {
        if (r.nodeId == defaultNodeId && r.modelId == defaultModelId)
            return r;
    }
    // Reached when the default ids name no route, for instance after the default model was dropped
    // from the routes but not from default_model_id.
    return routes.first();
}

ManagedInferenceConfig::Route ManagedInferenceConfig::routeForGatewayAlias(const std::optional<QString> &alias) const
{
    if (!alias)
        return defaultRoute();
    // Only the requested alias is trimmed: "quillvane-convert-asia-glm\n" finds the glm-4.7 route,
    // while a stored alias with outer white space could not match.
    const QString trimmed = text::trimmingWhitespaceAndNewlines(*alias);
    for (const Route &r : routes) {
        if (r.gatewayAlias == trimmed)
            return r;
    }
    return defaultRoute();
}

std::optional<ManagedInferenceConfig::Route> ManagedInferenceConfig::route(const QString &nodeId,
                                                                           const QString &modelId) const
{
    for (const Route &r : routes) {
        if (r.nodeId == nodeId && r.modelId == modelId)
            return r;
    }
    return std::nullopt;
}

QList<ManagedInferenceConfig::Option> ManagedInferenceConfig::modelOptions(const QString &forNode) const
{
    // The set makes two routes to the same model count once. Walking the models afterwards gives
    // their order and drops a served id that has no Option: routes for glm-4.7 then seed-2.0-mini
    // yield seed-2.0-mini first.
    QSet<QString> served;
    for (const Route &r : routes) {
        if (r.nodeId == forNode)
            served.insert(r.modelId);
    }
    QList<Option> result;
    for (const Option &o : models) {
        if (served.contains(o.id))
            result.append(o);
    }
    return result;
}

// The ids are not compared with one another here, so default ids without a matching route are left
// for defaultRoute() to resolve.
json::Decoded<ManagedInferenceConfig> ManagedInferenceConfig::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    ManagedInferenceConfig c;
    c.defaultNodeId = r.string(QStringLiteral("default_node_id"));
    c.defaultModelId = r.string(QStringLiteral("default_model_id"));
    c.nodes = r.recordList<Option>(QStringLiteral("nodes"), Option::fromJson);
    c.models = r.recordList<Option>(QStringLiteral("models"), Option::fromJson);
    c.routes = r.recordList<Route>(QStringLiteral("routes"), Route::fromJson);
    return r.finish(std::move(c));
}

// The keys must stay the same as those read in fromJson(), or a written catalogue could not be
// read back. Empty lists are written as empty arrays, not left out.
QJsonObject ManagedInferenceConfig::toJson() const
{
    QJsonArray nodeArray, modelArray, routeArray;
    for (const Option &o : nodes)
        nodeArray.append(o.toJson());
    for (const Option &o : models)
        modelArray.append(o.toJson());
    for (const Route &r : routes)
        routeArray.append(r.toJson());
    return {{QStringLiteral("default_node_id"), defaultNodeId},
            {QStringLiteral("default_model_id"), defaultModelId},
            {QStringLiteral("nodes"), nodeArray},
            {QStringLiteral("models"), modelArray},
            {QStringLiteral("routes"), routeArray}};
}

} // namespace quill
