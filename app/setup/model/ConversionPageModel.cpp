/*
 * Turns the list of enabled languages into what the conversion page shows and allows: the counter,
 * the limit, the option blocks and the titles. English is left out of the count, so kMaxLanguages
 * applies to the other languages alone. settingLanguage() is the one function that yields changed
 * settings; it works on its own copy, and the caller's value stays as it was.
 */
#include "ConversionPageModel.h"

#include "app/setup/model/SetupTexts.h"

namespace quill::ConversionPage {

namespace T = SetupTexts;
using L = InputLanguage;

QList<InputLanguage> languages(Group group, const SettingsContext &context)
{
    switch (group) {
    case Group::script:
        return inputLanguages(QStringLiteral("script"), {L::chinese, L::japanese, L::hindi, L::arabic, L::russian, L::greek},
                              context);
    case Group::tone:
        return inputLanguages(QStringLiteral("tone"), {L::vietnamese}, context);
    case Group::accent:
        return inputLanguages(QStringLiteral("accent"), {L::spanish, L::french, L::portuguese, L::german, L::italian},
                              context);
    }
    return {};
}

int enabledLanguageCount(const AISettings &settings)
{
    return int(std::ranges::count_if(settings.enabledLanguages, [](InputLanguage l) { return l != L::english; }));
}

int enabledAccentLanguageCount(const AISettings &settings, const SettingsContext &context)
{
    const QList<InputLanguage> accent = languages(Group::accent, context);
    // Counts over the group's list for this context, so an enabled language outside that list is
    // not included.
    return int(std::ranges::count_if(accent, [&](InputLanguage l) { return settings.enabledLanguages.contains(l); }));
}

QList<InputLanguage> enabledNonEnglishLanguages(const AISettings &settings)
{
    QList<InputLanguage> out;
    for (InputLanguage language : settings.enabledLanguages) {
        if (language != L::english)
            out.append(language);
    }
    return out;
}

AISettings settingLanguage(AISettings settings, InputLanguage language, bool on)
{
    if (language == L::english)
        return settings;
    if (on) {
        // Tested before the append: with two on, a third is added; with three on, the settings
        // come back as they were.
        if (enabledLanguageCount(settings) >= kMaxLanguages)
            return settings;
        settings.enabledLanguages.append(language);
        settings.enabledLanguages = normalizedEnabledLanguages(settings.enabledLanguages);
        // The new language becomes the preferred one only where there was no usable choice. With
        // French preferred, adding Greek leaves French in place.
        if (settings.primaryLanguage == L::english || !settings.enabledLanguages.contains(settings.primaryLanguage))
            settings.primaryLanguage = language;
        return settings;
    }
    settings.enabledLanguages.removeAll(language);
    settings.enabledLanguages = normalizedEnabledLanguages(settings.enabledLanguages);
    if (settings.primaryLanguage == language) {
        // Read after the removal, so the language just turned off is no candidate; when no other
        // is left, English becomes the preferred one.
        const QList<InputLanguage> rest = enabledNonEnglishLanguages(settings);
        settings.primaryLanguage = rest.isEmpty() ? L::english : rest.first();
    }
    return settings;
}

bool isLanguageToggleDisabled(const AISettings &settings, InputLanguage language)
{
    // A language that is on stays switchable at the limit, otherwise the user could not get below
    // it again.
    return !settings.enabledLanguages.contains(language) && enabledLanguageCount(settings) >= kMaxLanguages;
}

bool showsLimitNotice(const AISettings &settings)
{
    return enabledLanguageCount(settings) >= kMaxLanguages;
}

QString counterText(const AISettings &settings, const MacCopy &copy)
{
    return copy.text(T::selectedCounter).arg(enabledLanguageCount(settings));
}

QString accentGroupTitle(int enabledAccentCount, const MacCopy &copy)
{
    if (enabledAccentCount >= 1)
        return copy.text(T::accentTitleCount).arg(enabledAccentCount);
    return copy.text(T::accentTitle);
}

QString exampleLine(InputLanguage language, const SettingsContext &context, const MacCopy &copy)
{
    const std::optional<std::pair<QString, QString>> example = exampleInput(language, context);
    if (!example)
        return {};
    return copy.text(T::exampleLine).arg(example->first, example->second);
}

OptionBlocks optionBlocks(const AISettings &settings)
{
    // A preferred language is a choice only from two upwards: Japanese alone gives {false, true},
    // Japanese and French give {true, true}.
    return {enabledLanguageCount(settings) >= 2, settings.enabledLanguages.contains(L::japanese)};
}

QString optionsSubtitle(OptionBlocks blocks, const MacCopy &copy)
{
    if (blocks.preferredLanguage && blocks.japanese)
        return copy.text(T::optionsBoth);
    if (blocks.preferredLanguage)
        return copy.text(T::optionsPreferred);
    // Also reached when neither block is on, so the text fits only where any() holds.
    return copy.text(T::optionsJapanese);
}

bool opensAccentGroup(int before, int after)
{
    // Going from 0 to 1 or from 2 to 1 opens the group; staying at 1 or dropping to 0 does not.
    return after >= 1 && after != before;
}

} // namespace quill::ConversionPage
