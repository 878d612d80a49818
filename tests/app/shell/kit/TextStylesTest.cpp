#include "app/shell/kit/TextStyles.h"
#include "tests/support/app/WidgetTestApplication.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>

namespace quill {
namespace {

const std::string kChineseFace = "Noto Sans CJK SC";

// The face that draws the character at `at` of `text` laid out in `font`.
std::string faceDrawing(const QFont &font, const QString &text, qsizetype at)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns(int(at), 1);
    return runs.isEmpty() ? std::string() : runs.first().rawFont().familyName().toStdString();
}

class TextStylesTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::widgetApplication();
        latinFace = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family().toStdString();
        if (!QFontDatabase::hasFamily(QString::fromStdString(kChineseFace)) || latinFace == kChineseFace)
            GTEST_SKIP() << "needs a Latin desktop face and " << kChineseFace;
    }
    void TearDown() override { TextStyles::setChineseInterface(false); }

    std::string latinFace;
};

// The desktop names a generic family; the apostrophe of English text once
// came from the Chinese face, full width, because Qt skipped that name.
TEST_F(TextStylesTest, EachScriptAndThePunctuationOfTheInterfaceComeFromTheirOwnFace)
{
    const QString english = QStringLiteral("Quillvane\u2019s interface");
    const QString chinese = QStringLiteral("打开\u201c设置\u201d");
    const struct {
        bool chineseInterface;
        const QString &text;
        qsizetype at;
        std::string face;
    } cases[] = {
        {false, english, 0, latinFace},     {false, english, 9, latinFace},     {false, chinese, 0, kChineseFace},
        {false, chinese, 2, latinFace},     {true, chinese, 0, kChineseFace},   {true, chinese, 2, kChineseFace},
        {true, chinese, 5, kChineseFace},
    };
    for (const auto &c : cases) {
        TextStyles::setChineseInterface(c.chineseInterface);
        for (const QFont &font : {TextStyles::font(TextStyle::body), TextStyles::systemFont(12.5, QFont::Medium)})
            EXPECT_EQ(faceDrawing(font, c.text, c.at), c.face)
                << c.text.toStdString() << " at " << c.at << (c.chineseInterface ? " in Chinese" : " in English");
    }
}

// A page made before the language changes draws in the new one's order;
// fonts of other families stay as they are.
TEST_F(TextStylesTest, WidgetsMadeBeforeALanguageChangeFollowIt)
{
    QLabel styled;
    styled.setFont(TextStyles::font(TextStyle::headline));
    QLabel digits;
    digits.setFont(TextStyles::monospacedDigits(TextStyles::font(TextStyle::body)));
    const QFont fixed = digits.font();
    const QString apostrophe = QStringLiteral("app\u2019s");

    TextStyles::setChineseInterface(true);
    EXPECT_EQ(faceDrawing(styled.font(), apostrophe, 3), kChineseFace);
    EXPECT_EQ(styled.font().weight(), QFont::DemiBold);
    EXPECT_EQ(digits.font(), fixed);

    TextStyles::setChineseInterface(false);
    EXPECT_EQ(faceDrawing(styled.font(), apostrophe, 3), latinFace);
}

} // namespace
} // namespace quill
