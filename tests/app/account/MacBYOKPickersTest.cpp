/*
 * Drives the own-key model and provider pickers directly, without widgets. A test gives a picker a
 * SettingsBinding and a callback for closing, calls the picker as a row or button would, and then
 * reads what came of it. The binding is shared by both sides, so what a picker writes shows up at
 * once in settings.value(), and the dismissal count tells which calls also close the picker.
 */
#include "app/account/model/MacBYOKPickers.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

const MacCopy kEnglish(MacInterfaceLanguage::english, {});
const QString kMini = QStringLiteral("doubao-seed-2-0-mini-260428");
const QString kLite = QStringLiteral("doubao-seed-2-0-lite-260428");
const QString kPro = QStringLiteral("doubao-seed-2-0-pro-260215");

TEST(ModelPickerTest, FilterTable)
{
    SettingsBinding<AISettings> settings;
    int dismissed = 0;
    // The first three ids are Ark's presets: they appear as preset rows under their labels and are
    // left out of otherModels(). The other three have no preset and stay plain ids.
    MacBYOKModelPicker picker(settings, BYOKProvider::ark,
                              {kMini, kLite, kPro, "deepseek-v3", "glm-4-PRO", QStringLiteral(u"caf\u00e9-1")},
                              BYOKProviders::modelPresets(BYOKProvider::ark), [&] { ++dismissed; });
    const struct {
        QString search;
        QStringList presets; // labels
        QStringList others;
    } cases[] = {
        {"", {"Mini", "Lite", "Pro"}, {"deepseek-v3", "glm-4-PRO", QStringLiteral(u"caf\u00e9-1")}},
        {"pRo", {"Pro"}, {"glm-4-PRO"}},
        {" ", {}, {}},
        {"PRO ", {}, {}},
        {"mini", {"Mini"}, {}},
        // Composed and decomposed forms, and case folding.
        {QStringLiteral(u"CAFE\u0301"), {}, {QStringLiteral(u"caf\u00e9-1")}},
    };
    // One picker runs through every case, so each search has to replace the one before. Blanks
    // count as typed: "pRo" finds Pro and glm-4-PRO, while "PRO " with its trailing blank finds
    // nothing.
    for (const auto &c : cases) {
        picker.setSearchText(c.search);
        QStringList labels;
        for (const ModelPreset &preset : picker.presetRows())
            labels.append(preset.label);
        EXPECT_EQ(labels, c.presets) << "search [" << c.search.toStdString() << "]";
        EXPECT_EQ(picker.otherModels(), c.others) << "search [" << c.search.toStdString() << "]";
    }
    EXPECT_EQ(dismissed, 0);
}

TEST(ModelPickerTest, ChoosingWritesTheModelAndClosesDoneOnlyCloses)
{
    SettingsBinding<AISettings> settings;
    int dismissed = 0;
    MacBYOKModelPicker picker(settings, BYOKProvider::openRouter, {"a/b", "c/d"}, {}, [&] { ++dismissed; });
    EXPECT_TRUE(picker.presetRows().isEmpty());
    picker.done();
    // Done must leave the model as a fresh AISettings has it.
    EXPECT_EQ(settings.value().model, AISettings{}.model);
    picker.selectModel("c/d");
    EXPECT_EQ(settings.value().model, u"c/d"_qs);
    EXPECT_EQ(picker.selection(), u"c/d"_qs);
    // One dismissal comes from done() and one from selectModel().
    EXPECT_EQ(dismissed, 2);
}

TEST(ProviderPickerTest, SwitchingAwayAndBackRestoresTheFirstProfile)
{
    AISettings start;
    start.serviceMode = ServiceMode::customKey;
    start.byokProviderID = rawValue(BYOKProvider::openRouter);
    start.baseURL = "https://or.test/api/v1";
    start.model = "vendor/model-a";
    start.apiKey = "sk-or-first";
    SettingsBinding<AISettings> settings(start);
    int dismissed = 0;
    MacBYOKProviderPicker picker(settings, kEnglish, [&] { ++dismissed; });

    const QList<ProviderPickerRow> rows = picker.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].name, u"Ark"_qs);
    EXPECT_EQ(rows[1].symbolName, u"arrow.triangle.branch"_qs);
    EXPECT_EQ(rows[2].blurb, u"Connect another OpenAI-compatible service"_qs);
    EXPECT_EQ((QList<bool>{rows[0].isActive, rows[1].isActive, rows[2].isActive}), (QList<bool>{false, true, false}));

    picker.selectProvider(BYOKProvider::openRouter);
    EXPECT_EQ(settings.value(), start) << "choosing the active provider changes nothing";

    picker.selectProvider(BYOKProvider::ark);
    EXPECT_EQ(settings.value().activeProvider(), BYOKProvider::ark);
    // Ark has no profile of its own yet, so it starts from its Mini preset and an empty key; the
    // OpenRouter key must not move to another provider.
    EXPECT_EQ(settings.value().model, kMini);
    EXPECT_EQ(settings.value().apiKey, QString());

    // Going back only restores these three values if the switch to Ark saved them first.
    picker.selectProvider(BYOKProvider::openRouter);
    EXPECT_EQ(settings.value().baseURL, start.baseURL);
    EXPECT_EQ(settings.value().model, start.model);
    EXPECT_EQ(settings.value().apiKey, start.apiKey);

    picker.cancel();
    // Three selectProvider() calls and cancel() make four, so choosing the provider already active
    // closes the picker too.
    EXPECT_EQ(dismissed, 4);
}

TEST(ProviderPickerTest, AnUnknownProviderIDMarksTheProviderOfTheBaseURL)
{
    AISettings start;
    start.byokProviderID = "somethingElse";
    start.baseURL = "https://ark.cn-beijing.volces.com/api/v3";
    SettingsBinding<AISettings> settings(start);
    MacBYOKProviderPicker picker(settings, kEnglish, [] {});
    // With an id that names no provider, the base URL decides: Ark's address marks row 0, and the
    // row for other compatible services stays unmarked.
    EXPECT_TRUE(picker.rows()[0].isActive);
    EXPECT_FALSE(picker.rows()[2].isActive);
}

} // namespace
} // namespace quill::test
