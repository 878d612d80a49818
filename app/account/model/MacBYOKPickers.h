#pragma once

#include "app/shell/model/MacCopy.h"
#include "app/shell/model/SettingsBinding.h"
#include "shared/settings/AISettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quill {

// One row of the provider picker.
struct ProviderPickerRow {
    BYOKProvider provider;
    QString symbolName;
    QString name;
    QString blurb;
    bool isActive = false;
    bool operator==(const ProviderPickerRow &) const = default;
};

// The provider sheet: the three providers in their fixed order with the
// active one marked. A choice switches the settings through the binding
// (keeping the old provider's values as its profile) and closes the sheet;
// Cancel only closes it.
class MacBYOKProviderPicker {
public:
    MacBYOKProviderPicker(SettingsBinding<AISettings> &settings, MacCopy copy, std::function<void()> dismiss);

    QList<ProviderPickerRow> rows() const;
    void selectProvider(BYOKProvider provider);
    void cancel() { m_dismiss(); }

private:
    SettingsBinding<AISettings> &m_settings;
    MacCopy m_copy;
    std::function<void()> m_dismiss;
};

// The model sheet: the offered ids filtered by the search text, Ark's
// presets in their own section, every other id below, then, for a provider
// that takes any model id, the id typed. A choice writes the settings' model
// through the binding and closes the sheet; Done only closes it.
class MacBYOKModelPicker {
public:
    MacBYOKModelPicker(SettingsBinding<AISettings> &settings, BYOKProvider provider, QStringList models,
                       QList<ModelPreset> verifiedModels, std::function<void()> dismiss);

    BYOKProvider provider() const { return m_provider; }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(QString text) { m_searchText = std::move(text); }
    QString selection() const { return m_settings.value().model; }

    // The search text is used as typed (a single space is a search); ids
    // match when they contain it under canonical composition and case folding.
    QStringList filteredModelIDs() const;
    QList<ModelPreset> presetRows() const;
    QStringList otherModels() const;
    // The search text, trimmed, as a row of its own below the listed ones:
    // only where the provider takes ids it does not list, and none while it
    // is blank or names a row shown.
    std::optional<QString> typedModel() const;

    // What Return in the search field chooses: the row whose id is the
    // search text (compared as the search compares), else the first row
    // shown; none while the search is empty or no row is shown.
    std::optional<QString> returnChoice() const;
    void selectModel(const QString &modelID);
    void done() { m_dismiss(); }

private:
    bool matches(const QString &candidate) const;
    QStringList listedRows() const;

    SettingsBinding<AISettings> &m_settings;
    BYOKProvider m_provider;
    QStringList m_models;
    QList<ModelPreset> m_verifiedModels;
    std::function<void()> m_dismiss;
    QString m_searchText;
};

// Whether `provider` serves model ids its list does not hold: an
// OpenAI-compatible service lists what it likes, and Ark serves the
// endpoints a user made ("ep-..."), which no list names. OpenRouter's list
// is its whole catalogue.
bool acceptsUnlistedModels(BYOKProvider provider);

// Whether `haystack` contains `needle`, compared in composed form and case folded.
bool containsFolded(const QString &haystack, const QString &needle);

} // namespace quill
