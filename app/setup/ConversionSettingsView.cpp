/*
 * Builds the conversion page from the current consent and AI settings, and writes the user's
 * choices back. Controls are made afresh in build, so their handlers go through m_context to the
 * live settings instead of keeping values from build time. Changes lead to a rebuild, which brings
 * counters, titles and disabled switches up to date together. What has to survive a rebuild, the
 * open or folded state of the two groups, is held in the view.
 */
#include "ConversionSettingsView.h"

#include "app/setup/DisclosureGroup.h"
#include "app/setup/SetupWidgets.h"
#include "app/setup/model/ConversionPageModel.h"
#include "app/setup/model/SetupTexts.h"
#include "app/shell/kit/FormSection.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/RowFactory.h"
#include "app/shell/kit/SegmentedControl.h"
#include "app/shell/kit/SettingsPage.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ToggleSwitch.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace quill {

namespace T = SetupTexts;
namespace Page = ConversionPage;

ConversionSettingsView::ConversionSettingsView(const SettingsPageContext &context, QWidget *parent)
    : RebuildingPage(parent), m_context(context)
{
    const SettingsContext &settings = m_context.services().settings;
    // The accent group starts open if at least one of its languages is already on. This has to be
    // settled before the first rebuild below, since build reads the flag.
    m_accentExpanded = Page::enabledAccentLanguageCount(m_context.root.settings().value(), settings) >= 1;
    // The observer compares the counts before and after a change and can only open the group. It
    // does not fold it, so switching languages off leaves the group as the user has it.
    m_context.root.settings().observe(this, [this](const AISettings &before, const AISettings &after) {
        const SettingsContext &settings = m_context.services().settings;
        if (Page::opensAccentGroup(Page::enabledAccentLanguageCount(before, settings),
                                   Page::enabledAccentLanguageCount(after, settings)))
            m_accentExpanded = true;
    });
    SetupWidgets::rebuildOnChanges(this, m_context);
    // Comes last, because build needs the context and the accent flag in place.
    rebuild();
}

void ConversionSettingsView::setConsent(bool on)
{
    // Withdrawing consent takes effect without a question; granting it only opens one.
    if (!on) {
        SetupWidgets::revokeConsent(m_context);
        return;
    }
    // The switch shows off until the alert's answer grants consent.
    scheduleRebuild();
    // No answer is read here. The switch takes its state from consentGranted the next time build
    // runs.
    SetupWidgets::askForConsent(m_context);
}

// Makes the switch row for one language, shared by the script, tone and accent groups. The object
// name is built from the language's raw value, so it does not change with the interface language.
QWidget *ConversionSettingsView::languageRow(InputLanguage language)
{
    const MacCopy copy = m_context.copy();
    const SettingsContext &settings = m_context.services().settings;
    const AISettings &value = m_context.root.settings().value();
    auto [row, toggle] = RowFactory::toggle(QStringLiteral("language_") + rawValue(language),
                                            displayName(language, settings),
                                            Page::exampleLine(language, settings, copy));
    // The state is set before the signal is connected; otherwise filling in a language that is on
    // would run the handler and write the settings during a build.
    toggle->setChecked(value.enabledLanguages.contains(language));
    toggle->setEnabled(!Page::isLanguageToggleDisabled(value, language));
    QObject::connect(toggle, &ToggleSwitch::toggled, this, [this, language](bool on) {
        SettingsBinding<AISettings> &binding = m_context.root.settings();
        // The new value is worked out from what the binding holds at the time of the click, so
        // changes made since the row was built are kept.
        binding.set(Page::settingLanguage(binding.value(), language, on));
        // One switch affects more than its own row: the counter, the limit notice, the accent
        // title, the option blocks and the other switches' enabled state are all computed in
        // build.
        scheduleRebuild();
    });
    return row;
}

SettingsPage *ConversionSettingsView::build()
{
    const MacCopy copy = m_context.copy();
    const SettingsContext &settings = m_context.services().settings;
    // A reference into the binding, for use during this build only. The handlers below do not
    // capture it.
    const AISettings &value = m_context.root.settings().value();
    auto *page = new SettingsPage(copy.text(T::conversionTitle), copy.text(T::conversionSubtitle));

    // Permission.
    const bool consent = m_context.root.system().consentGranted();
    auto *permission = new FormSection(copy.text(T::permissionHeader), copy.text(T::permissionFooter));
    auto [consentRow, consentToggle] =
        RowFactory::toggle(QStringLiteral("aiConsentSwitch"), copy.text(T::aiTextProcessing),
                           copy.text(consent ? T::consentOnDetail : T::consentOffDetail));
    // Set before connecting, or every rebuild with consent granted would call setConsent(true) and
    // ask again.
    consentToggle->setChecked(consent);
    QObject::connect(consentToggle, &ToggleSwitch::toggled, this, [this](bool on) { setConsent(on); });
    permission->addRow(consentRow);
    page->addGroup(permission);

    // Input languages: the counter and English, which is always on.
    auto *languages = new FormSection;
    auto *header = new QWidget;
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    // The title looks like every other section's header; the counter sits at its end.
    headerLayout->addWidget(makeLabel(copy.text(T::inputLanguagesHeader), TextStyles::font(TextStyle::headline),
                                      BrandColor::textPrimary));
    headerLayout->addStretch();
    QLabel *counter = makeLabel(Page::counterText(value, copy),
                                TextStyles::monospacedDigits(TextStyles::font(TextStyle::callout)),
                                BrandColor::textSecondary);
    counter->setObjectName(QStringLiteral("languageCounter"));
    headerLayout->addWidget(counter);
    // A whole widget serves as the header here, because the section has to show a counter beside
    // its title.
    languages->setHeaderWidget(header);
    // English gets a plain row with a check mark instead of languageRow, so there is no switch to
    // turn it off.
    auto *english = new QWidget;
    auto *englishLayout = new QHBoxLayout(english);
    englishLayout->setContentsMargins(0, 0, 0, 0);
    englishLayout->setSpacing(12);
    englishLayout->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 16, SystemColor::green));
    // The stretch factor gives the text all spare width and pushes the "always on" label to the
    // end of the row.
    englishLayout->addWidget(SetupWidgets::titleOverDetail(copy.text(T::englishTitle), copy.text(T::englishDetail)), 1);
    englishLayout->addWidget(makeLabel(copy.text(T::alwaysOn), TextStyles::font(TextStyle::callout), BrandColor::textSecondary));
    languages->addRow(english);
    page->addGroup(languages);

    // The notice is a section of its own and exists only while the condition holds; a later
    // rebuild adds or drops it.
    if (Page::showsLimitNotice(value)) {
        auto *notice = new FormSection;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("languageLimitNotice"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolView(QStringLiteral("info.circle.fill"), 16, SystemColor::orange));
        layout->addWidget(makeLabel(copy.text(T::limitNotice), TextStyles::font(TextStyle::body), SystemColor::orange,
                                    TextWrap::wrap),
                          1);
        notice->addRow(row);
        page->addGroup(notice);
    }

    auto *script = new FormSection(copy.text(T::scriptHeader), copy.text(T::scriptFooter));
    for (InputLanguage language : Page::languages(Page::Group::script, settings))
        script->addRow(languageRow(language));
    page->addGroup(script);

    auto *tone = new FormSection(copy.text(T::toneHeader), copy.text(T::toneFooter));
    for (InputLanguage language : Page::languages(Page::Group::tone, settings))
        tone->addRow(languageRow(language));
    page->addGroup(tone);

    // Accent repair, folded away until a language of it is on.
    auto *accentSection = new FormSection;
    // The title carries the number of enabled accent languages, so it stays informative while the
    // group is folded.
    auto *accent = new DisclosureGroup(
        Page::accentGroupTitle(Page::enabledAccentLanguageCount(value, settings), copy), copy.text(T::accentSubtitle),
        m_accentExpanded);
    accent->setObjectName(QStringLiteral("accentGroup"));
    // Every build makes a new group, so its state is copied to the view, from which the next build
    // passes it back in. Without this a language switch inside the group would fold it again.
    accent->onToggled = [this](bool expanded) { m_accentExpanded = expanded; };
    accent->addContent(makeLabel(copy.text(T::accentExplanation), TextStyles::font(TextStyle::callout),
                                 BrandColor::textSecondary, TextWrap::wrap));
    for (InputLanguage language : Page::languages(Page::Group::accent, settings))
        accent->addContent(languageRow(language));
    accentSection->addRow(accent);
    page->addGroup(accentSection);

    const Page::OptionBlocks blocks = Page::optionBlocks(value);
    // With no block to show, the whole section is left out, so an empty group never appears.
    // m_optionsExpanded keeps its value meanwhile and applies when the section returns.
    if (blocks.any()) {
        auto *optionsSection = new FormSection;
        auto *options = new DisclosureGroup(copy.text(T::moreOptions), Page::optionsSubtitle(blocks, copy),
                                            m_optionsExpanded);
        options->setObjectName(QStringLiteral("optionsGroup"));
        options->onToggled = [this](bool expanded) { m_optionsExpanded = expanded; };
        if (blocks.preferredLanguage) {
            QList<std::pair<QString, QVariant>> choices;
            // The language travels as an int in the item data, so the handler does not depend on
            // the order or number of the choices.
            for (InputLanguage language : Page::enabledNonEnglishLanguages(value))
                choices.append({displayName(language, settings), QVariant::fromValue(int(language))});
            auto [row, combo] = RowFactory::choice(QStringLiteral("primaryLanguageCombo"), copy.text(T::preferWhenUnsure),
                                                   choices, copy.text(T::preferNote));
            {
                // Keeps the programmatic selection silent for whatever may already listen to the
                // combo box; the inner scope ends the blocking before the user can choose. If the
                // primary language is not among the choices, findData gives -1 and nothing is
                // selected.
                const QSignalBlocker quiet(combo);
                combo->setCurrentIndex(combo->findData(QVariant::fromValue(int(value.primaryLanguage))));
            }
            // activated is emitted for a choice by the user, not for setCurrentIndex, so showing
            // the stored language does not write it back.
            QObject::connect(combo, &QComboBox::activated, this, [this, combo](int index) {
                const auto chosen = InputLanguage(combo->itemData(index).toInt());
                // update changes this one field in place and leaves the other settings as they
                // are.
                m_context.root.settings().update([chosen](AISettings &s) { s.primaryLanguage = chosen; });
            });
            options->addContent(row);
        }
        if (blocks.japanese) {
            auto *japanese = new QWidget;
            auto *layout = new QVBoxLayout(japanese);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(7);
            layout->addWidget(makeLabel(copy.text(T::japaneseStyle), TextStyles::font(TextStyle::body), BrandColor::textPrimary));
            auto *segments = new SegmentedControl;
            segments->setObjectName(QStringLiteral("japaneseStylePicker"));
            segments->setAccessibleName(copy.text(T::japaneseStyle));
            const QList<std::pair<BilingualText, JapaneseOutputStyle>> styles{
                {T::japaneseNatural, JapaneseOutputStyle::natural}, {T::japaneseKana, JapaneseOutputStyle::kana}};
            // Each segment pairs its label with the style it stands for, so a further style needs
            // just another pair in the list.
            for (const auto &[text, style] : styles) {
                QAbstractButton *button = segments->addSegment(copy.text(text));
                button->setChecked(value.japaneseOutputStyle == style);
                // clicked is not emitted by setChecked, so marking the stored style writes
                // nothing. The style is captured by copy because the list is gone once build
                // returns.
                QObject::connect(button, &QAbstractButton::clicked, this, [this, style] {
                    m_context.root.settings().update([style](AISettings &s) { s.japaneseOutputStyle = style; });
                });
            }
            // Left alignment keeps the picker at its own width instead of stretching it across the
            // group.
            layout->addWidget(segments, 0, Qt::AlignLeft);
            options->addContent(japanese);
        }
        optionsSection->addRow(options);
        page->addGroup(optionsSection);
    }
    return page;
}

} // namespace quill
