#include "AISettings.h"

#include "platform/text/Text.h"
#include "shared/settings/ManagedCredentialSnapshot.h"
#include "shared/settings/SettingsContext.h"

namespace quill {
namespace {

const ManagedInferenceConfig &catalogueOf(const ConvertConfigDocument &document)
{
    return document.managedInference ? *document.managedInference : ManagedInferenceConfig::builtIn();
}

// Managed mode: the stored credential's gateway and key, else the built-in
// gateway without a key.
QString managedBaseURL(const std::optional<ManagedAISettingsCredentialSnapshot> &snapshot, const SettingsContext &context)
{
    return snapshot ? snapshot->baseURL : context.origins.managedGatewayOrigin;
}

QString managedAPIKey(const std::optional<ManagedAISettingsCredentialSnapshot> &snapshot)
{
    return snapshot ? snapshot->apiKey : QString();
}

// The stored managed credential when the settings use it; no read otherwise.
ManagedCredentialRead managedCredentialFor(const AISettings &settings, const SettingsContext &context)
{
    return settings.usesManagedCredential() ? readManagedCredential(context.keychain) : std::nullopt;
}

} // namespace

bool AISettings::isConfigured(const SettingsContext &context) const
{
    return isConfigured(context, managedCredentialFor(*this, context));
}

bool AISettings::isConfigured(const SettingsContext &context, const ManagedCredentialRead &managed) const
{
    if (serviceMode == ServiceMode::customKey) {
        return !text::isBlank(apiKey) && !text::isBlank(baseURL) && !text::isBlank(model);
    }
    const auto snapshot = managedCredentialSnapshot(managed, context.clock.now());
    return snapshot && !snapshot->apiKey.isEmpty() && !snapshot->isExpired;
}

QString AISettings::effectiveBaseURL(const SettingsContext &context) const
{
    return effectiveBaseURL(context, managedCredentialFor(*this, context));
}

QString AISettings::effectiveBaseURL(const SettingsContext &context, const ManagedCredentialRead &managed) const
{
    if (serviceMode == ServiceMode::customKey)
        return baseURL;
    return managedBaseURL(managedCredentialSnapshot(managed, context.clock.now()), context);
}

QString AISettings::effectiveModel(const SettingsContext &context) const
{
    if (serviceMode == ServiceMode::customKey)
        return model;
    const ConvertConfigDocument document = context.currentConfig();
    return catalogueOf(document).routeForGatewayAlias(cardModel).gatewayAlias;
}

QString AISettings::effectiveAPIKey(const SettingsContext &context) const
{
    if (serviceMode == ServiceMode::customKey)
        return BYOKProviders::normalizedAPIKey(apiKey, activeProvider());
    return managedAPIKey(loadManagedCredentialSnapshot(context));
}

AIEndpoint AISettings::effectiveEndpoint(const SettingsContext &context) const
{
    return effectiveEndpoint(context, managedCredentialFor(*this, context));
}

AIEndpoint AISettings::effectiveEndpoint(const SettingsContext &context, const ManagedCredentialRead &managed) const
{
    if (serviceMode == ServiceMode::customKey)
        return {baseURL, effectiveModel(context), effectiveAPIKey(context)};
    const auto snapshot = managedCredentialSnapshot(managed, context.clock.now());
    return {managedBaseURL(snapshot, context), effectiveModel(context), managedAPIKey(snapshot)};
}

BYOKProvider AISettings::activeProvider() const
{
    if (const auto provider = fromRawValue<BYOKProvider>(byokProviderID))
        return *provider;
    return BYOKProviders::inferred(baseURL);
}

void AISettings::activateProvider(BYOKProvider provider)
{
    const QString raw = rawValue(provider);
    byokProviderID = raw;
    const BYOKProviderProfile profile = byokProfiles.value(raw, BYOKProviders::defaultProfile(provider));
    baseURL = profile.baseURL;
    model = BYOKProviders::normalizedModel(profile.model, provider);
    apiKey = BYOKProviders::normalizedAPIKey(byokAPIKeys.value(raw), provider);
}

void AISettings::switchProvider(BYOKProvider provider)
{
    const BYOKProvider active = activeProvider();
    if (provider == active)
        return;
    byokProfiles.insert(rawValue(active), BYOKProviderProfile{text::trimmingWhitespaceAndNewlines(baseURL),
                                                              BYOKProviders::normalizedModel(model, active)});
    byokAPIKeys.insert(rawValue(active), BYOKProviders::normalizedAPIKey(apiKey, active));
    activateProvider(provider);
}

BYOKProviderCredentials AISettings::providerCredentials(BYOKProvider provider) const
{
    QString url;
    QString name;
    QString key;
    if (provider == activeProvider()) {
        url = baseURL;
        name = BYOKProviders::normalizedModel(model, provider);
        key = apiKey;
    } else {
        const BYOKProviderProfile profile =
            byokProfiles.value(rawValue(provider), BYOKProviders::defaultProfile(provider));
        url = profile.baseURL;
        name = profile.model;
        key = byokAPIKeys.value(rawValue(provider));
    }
    return {text::trimmingWhitespaceAndNewlines(url), BYOKProviders::normalizedModel(name, provider),
            BYOKProviders::normalizedAPIKey(key, provider)};
}

BYOKProfileMap AISettings::profilesIncludingActive() const
{
    BYOKProfileMap profiles = byokProfiles;
    const BYOKProvider active = activeProvider();
    profiles.insert(rawValue(active), BYOKProviderProfile{text::trimmingWhitespaceAndNewlines(baseURL),
                                                          BYOKProviders::normalizedModel(model, active)});
    return profiles;
}

BYOKKeyMap AISettings::apiKeysIncludingActive() const
{
    BYOKKeyMap keys = byokAPIKeys;
    const BYOKProvider active = activeProvider();
    keys.insert(rawValue(active), BYOKProviders::normalizedAPIKey(apiKey, active));
    return keys;
}

BYOKProviderSet AISettings::changedProviders(const AISettings &other) const
{
    BYOKProviderSet changed;
    for (BYOKProvider provider : allBYOKProviders())
        if (providerCredentials(provider) != other.providerCredentials(provider))
            changed.insert(provider);
    return changed;
}

QString AISettings::activeModelLabel(const SettingsContext &context) const
{
    if (serviceMode == ServiceMode::customKey) {
        const BYOKProvider provider = activeProvider();
        const QString trimmed = text::trimmingWhitespaceAndNewlines(model);
        for (const ModelPreset &preset : BYOKProviders::modelPresets(provider))
            if (preset.model == trimmed)
                return preset.label;
        return BYOKProviders::label(provider);
    }
    const ConvertConfigDocument document = context.currentConfig();
    const ManagedInferenceConfig &catalogue = catalogueOf(document);
    const ManagedInferenceConfig::Route route = catalogue.routeForGatewayAlias(cardModel);
    for (const ManagedInferenceConfig::Option &option : catalogue.models)
        if (option.id == route.modelId)
            return option.displayNameFor(prefersChineseInterface(context));
    return route.modelId;
}

QString managedGatewayAlias(const QString &node, const QString &model, const SettingsContext &context)
{
    const ConvertConfigDocument document = context.currentConfig();
    const ManagedInferenceConfig &catalogue = catalogueOf(document);
    if (const auto route = catalogue.route(node, model))
        return route->gatewayAlias;
    if (const auto route = catalogue.route(node, catalogue.defaultModelId))
        return route->gatewayAlias;
    for (const ManagedInferenceConfig::Route &route : catalogue.routes)
        if (route.nodeId == node)
            return route.gatewayAlias;
    return catalogue.defaultRoute().gatewayAlias;
}

} // namespace quill
