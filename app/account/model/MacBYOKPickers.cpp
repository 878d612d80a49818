/*
 * Decides what the provider and model sheets list and what a choice does, without drawing
 * anything. Both reach the settings through a shared binding that must outlive them, write a
 * choice there first and then call the dismiss callback. The model sheet derives its rows from the
 * search text on each call: the matching ids are split into presets and others, joined again in
 * display order, and the typed id and the Return key are judged against that joined list.
 */
#include "MacBYOKPickers.h"

#include "app/account/model/AccountPageRules.h"
#include "platform/text/Text.h"

namespace quill {

bool acceptsUnlistedModels(BYOKProvider provider)
{
    return provider != BYOKProvider::openRouter;
}

bool containsFolded(const QString &haystack, const QString &needle)
{
    // Composing both sides lets "é" match whether it is stored as one code point or as two. An
    // empty needle matches everything.
    return text::nfc(haystack).toCaseFolded().contains(text::nfc(needle).toCaseFolded());
}

MacBYOKProviderPicker::MacBYOKProviderPicker(SettingsBinding<AISettings> &settings, MacCopy copy,
                                             std::function<void()> dismiss)
    : m_settings(settings), m_copy(std::move(copy)), m_dismiss(std::move(dismiss))
{
}

QList<ProviderPickerRow> MacBYOKProviderPicker::rows() const
{
    const BYOKProvider active = m_settings.value().activeProvider();
    QList<ProviderPickerRow> rows;
    for (const BYOKProvider provider : allBYOKProviders()) {
        const ProviderPresentation look = providerPresentation(provider, m_copy);
        rows.append({provider, look.symbolName, look.name, m_copy.text(look.blurb), provider == active});
    }
    return rows;
}

void MacBYOKProviderPicker::selectProvider(BYOKProvider provider)
{
    m_settings.update([provider](AISettings &settings) { settings.switchProvider(provider); });
    m_dismiss();
}

MacBYOKModelPicker::MacBYOKModelPicker(SettingsBinding<AISettings> &settings, BYOKProvider provider, QStringList models,
                                       QList<ModelPreset> verifiedModels, std::function<void()> dismiss)
    : m_settings(settings), m_provider(provider), m_models(std::move(models)),
      m_verifiedModels(std::move(verifiedModels)), m_dismiss(std::move(dismiss))
{
}

bool MacBYOKModelPicker::matches(const QString &candidate) const
{
    return m_searchText.isEmpty() || containsFolded(candidate, m_searchText);
}

QStringList MacBYOKModelPicker::filteredModelIDs() const
{
    QStringList ids;
    for (const QString &id : m_models) {
        if (matches(id))
            ids.append(id);
    }
    return ids;
}

QList<ModelPreset> MacBYOKModelPicker::presetRows() const
{
    const QStringList filtered = filteredModelIDs();
    QList<ModelPreset> rows;
    for (const ModelPreset &preset : m_verifiedModels) {
        // A preset also shows when only its label matches the search. With an empty search it
        // shows only if its id is among the offered models.
        if (filtered.contains(preset.model) || (!m_searchText.isEmpty() && containsFolded(preset.label, m_searchText)))
            rows.append(preset);
    }
    return rows;
}

QStringList MacBYOKModelPicker::otherModels() const
{
    QStringList ids = filteredModelIDs();
    // Every preset is taken out, whether or not it is shown, so no id appears in both sections.
    for (const ModelPreset &preset : m_verifiedModels)
        ids.removeAll(preset.model);
    return ids;
}

QStringList MacBYOKModelPicker::listedRows() const
{
    QStringList shown;
    for (const ModelPreset &preset : presetRows())
        shown.append(preset.model);
    shown.append(otherModels());
    return shown;
}

std::optional<QString> MacBYOKModelPicker::typedModel() const
{
    const QString typed = text::trimmingWhitespaceAndNewlines(m_searchText);
    if (typed.isEmpty() || !acceptsUnlistedModels(m_provider))
        return std::nullopt;
    const QString wanted = text::nfc(typed).toCaseFolded();
    // Compared as folded text: typing "ABC" adds no row while "abc" is listed.
    for (const QString &id : listedRows()) {
        if (text::nfc(id).toCaseFolded() == wanted)
            return std::nullopt;
    }
    return typed;
}

std::optional<QString> MacBYOKModelPicker::returnChoice() const
{
    if (m_searchText.isEmpty())
        return std::nullopt;
    QStringList shown = listedRows();
    // The text is not trimmed here, unlike in typedModel.
    const QString wanted = text::nfc(m_searchText).toCaseFolded();
    // An exact match wins over position: with "abc-mini" listed before "abc", searching "abc"
    // returns "abc".
    for (const QString &id : shown) {
        if (text::nfc(id).toCaseFolded() == wanted)
            return id;
    }
    // The typed id is appended last, so Return takes it only when no listed row is shown.
    if (const std::optional<QString> typed = typedModel())
        shown.append(*typed);
    if (shown.isEmpty())
        return std::nullopt;
    return shown.first();
}

void MacBYOKModelPicker::selectModel(const QString &modelID)
{
    m_settings.update([&modelID](AISettings &settings) { settings.model = modelID; });
    m_dismiss();
}

} // namespace quill
