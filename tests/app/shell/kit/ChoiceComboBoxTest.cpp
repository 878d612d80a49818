#include "app/shell/kit/ChoiceComboBox.h"
#include "app/shell/kit/TextStyles.h"
#include "tests/support/app/WidgetTestApplication.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QTest>

namespace quill {
namespace {

class ChoiceComboBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::widgetApplication();
        if (!QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")))
            GTEST_SKIP() << "needs the Simplified Chinese face";
    }
    void TearDown() override
    {
        TextStyles::setChineseInterface(false);
        QApplication::setFont(QFont());
    }
};

// An English interface measures a Chinese item only after the first paint,
// on a worker thread; the box ends at the size a plain box has, whether the
// item was narrower than the rest or the widest, and keeps every text.
TEST_F(ChoiceComboBoxTest, ItemsInTheSecondFaceAreMeasuredAfterThePaintToThePlainBoxsSize)
{
    const struct {
        bool chineseInterface;
        QStringList items;
        bool narrowerAtFirst;
    } cases[] = {
        {false, {QStringLiteral("System default"), QStringLiteral("English"), QStringLiteral("简体中文")}, false},
        {false, {QStringLiteral("A"), QStringLiteral("简体中文简体中文简体中文简体中文简体中文")}, true},
        {false, {QStringLiteral("System default"), QStringLiteral("English")}, false},
        {true, {QStringLiteral("跟随系统"), QStringLiteral("English"), QStringLiteral("简体中文")}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.items.join(u'|').toStdString());
        TextStyles::setChineseInterface(c.chineseInterface);
        QApplication::setFont(TextStyles::font(TextStyle::body));
        QComboBox plain;
        plain.addItems(c.items);
        ChoiceComboBox box;
        box.addItems(c.items);

        EXPECT_EQ(box.sizeHint().width() < plain.sizeHint().width(), c.narrowerAtFirst);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        // Kept as a layout would keep it while the worker measures.
        (void)box.sizeHint();
        (void)box.minimumSizeHint();
        EXPECT_TRUE(QTest::qWaitFor([&box] { return !box.measuresLater(); }, 5'000));

        EXPECT_EQ(box.sizeHint(), plain.sizeHint());
        EXPECT_EQ(box.minimumSizeHint(), plain.minimumSizeHint());
        for (int row = 0; row < c.items.size(); ++row)
            EXPECT_EQ(box.itemText(row), c.items.at(row));
    }
}

} // namespace
} // namespace quill
