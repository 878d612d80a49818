// The kit's components, each shown as a page would use it.
#include "app/shell/kit/AlertPresenter.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/BrandCard.h"
#include "app/shell/kit/BrandChip.h"
#include "app/shell/kit/BrandFootnote.h"
#include "app/shell/kit/BrandGroupLabel.h"
#include "app/shell/kit/BrandRow.h"
#include "app/shell/kit/BrandSeparator.h"
#include "app/shell/kit/DataPathRow.h"
#include "app/shell/kit/FormSection.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/MacOnboardingFeature.h"
#include "app/shell/kit/MacOnboardingStatusCard.h"
#include "app/shell/kit/PlainButton.h"
#include "app/shell/kit/RowFactory.h"
#include "app/shell/kit/SegmentedControl.h"
#include "app/shell/kit/SettingsPage.h"
#include "app/shell/kit/SettingsPageHeader.h"
#include "app/shell/kit/SettingsStatusLabel.h"
#include "app/shell/kit/SettingsStatusNavigationRow.h"
#include "app/shell/kit/SetupStepRow.h"
#include "app/shell/kit/SituationSection.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ToggleSwitch.h"
#include "platform/symbols/SymbolRegistry.h"
#include "tests/app/gallery/GalleryScenario.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>

namespace quill::gallery {

namespace {

namespace Texts {
// Each entry holds the Chinese text first and the English second; a scenario passes it to
// fixture.text(), which picks by the render's language. Swapping the two halves would compile and
// show the wrong language.
inline constexpr BilingualText pageTitle{u"转换", u"Conversion"};
inline constexpr BilingualText pageSubtitle{u"选择转换后要输出的语言，最多 3 种。英文保持原样。",
                                            u"Choose up to 3 output languages for Convert. English stays as typed."};
inline constexpr BilingualText serviceGroup{u"服务来源", u"Service source"};
inline constexpr BilingualText managedRow{u"Quillvane 积分", u"Quillvane credits"};
inline constexpr BilingualText ownKeyRow{u"自带 API Key", u"Your own API key"};
inline constexpr BilingualText modelRow{u"模型", u"Model"};
inline constexpr BilingualText footnote{
    u"使用积分时，文字经由 Quillvane 的托管网关发送到所选模型；使用自带 API Key 时，文字直接发送到你配置的服务。",
    u"With credits, text goes to the chosen model through Quillvane's managed gateway; with your own key, it goes "
    u"straight to the service you configured."};
inline constexpr BilingualText balanceLabel{u"余额", u"Balance"};
inline constexpr BilingualText balanceValue{u"1,250 积分", u"1,250 credits"};
inline constexpr BilingualText planLabel{u"方案", u"Plan"};
inline constexpr BilingualText planValue{u"标准", u"Standard"};
inline constexpr BilingualText buyCredits{u"购买积分", u"Buy Credits"};
inline constexpr BilingualText signOut{u"退出登录", u"Sign Out"};
inline constexpr BilingualText installed{u"已安装 1.4.0，已启用", u"Installed 1.4.0, enabled"};
inline constexpr BilingualText notInstalled{u"尚未安装输入法", u"The input method is not installed"};
inline constexpr BilingualText consentTitle{u"AI 文本处理", u"AI text processing"};
inline constexpr BilingualText consentDetail{
    u"开启后可使用转换、润色和解释。关闭时，Quillvane 不会把任何文字发送到 AI 服务，键盘输入不受影响。",
    u"Turn it on to use Convert, Polish, and Explain. While it is off, Quillvane sends no text to any AI service; "
    u"typing is unaffected."};
inline constexpr BilingualText open{u"打开", u"Open"};
inline constexpr BilingualText keyboardTitle{u"输入法", u"Input method"};
inline constexpr BilingualText keyboardDetail{u"Quillvane 已安装并启用。", u"Quillvane is installed and enabled."};
inline constexpr BilingualText eyebrowSetup{u"需要设置", u"Setup needed"};
inline constexpr BilingualText eyebrowReady{u"已就绪", u"Ready"};
inline constexpr BilingualText situationTitle{u"登录以使用 Quillvane 积分", u"Sign in to use Quillvane credits"};
inline constexpr BilingualText situationMessage{u"登录后即可用积分进行转换、润色和解释。",
                                               u"Once you sign in, Convert, Polish, and Explain use your credits."};
inline constexpr BilingualText readyTitle{u"一切就绪", u"Everything is ready"};
inline constexpr BilingualText readyMessage{u"在任意 App 中输入后按 Caps Lock 即可转换。",
                                            u"Type in any app and press Caps Lock to convert."};
inline constexpr BilingualText stepConsent{u"许可", u"Consent"};
inline constexpr BilingualText stepKeyboard{u"输入法", u"Keyboard"};
inline constexpr BilingualText stepAccount{u"账号", u"Account"};
inline constexpr BilingualText stepCredits{u"积分", u"Credits"};
inline constexpr BilingualText signIn{u"登录", u"Sign In"};
inline constexpr BilingualText stepOneTitle{u"安装输入法", u"Install the input method"};
inline constexpr BilingualText stepOneDetail{u"点按“安装”，Quillvane 会为当前用户安装输入法。",
                                             u"Click Install and Quillvane installs the input method for you."};
inline constexpr BilingualText stepTwoTitle{u"添加输入源", u"Add the input source"};
inline constexpr BilingualText stepTwoDetail{
    u"在系统设置的“键盘”中添加 Quillvane，并用 Super+空格 切换到它。",
    u"Add Quillvane under Settings > Keyboard > Input Sources and switch to it with Super+Space."};
inline constexpr BilingualText stepTwelveTitle{u"开始输入", u"Start typing"};
inline constexpr BilingualText stepTwelveDetail{u"输入拼音后按 Caps Lock。", u"Type pinyin, then press Caps Lock."};
inline constexpr BilingualText startedTitle{u"由你主动开始", u"Started by you"};
inline constexpr BilingualText startedDetail{u"只有点按转换、润色或解释时，Quillvane 才会处理文字。",
                                             u"Quillvane processes text only when you choose Convert, Polish, or Explain."};
inline constexpr BilingualText sensitiveTitle{u"隐藏敏感内容", u"Hide sensitive content"};
inline constexpr BilingualText sensitiveDetail{u"在敏感值前写 password: 或 secret:，Quillvane 会先隐藏它。",
                                               u"Prefix a sensitive value with password: or secret: and Quillvane hides it first."};
inline constexpr BilingualText readyCardTitle{u"必要设置已完成", u"Required setup is complete"};
inline constexpr BilingualText readyCardDetail{u"输入法和 AI 服务已可使用。", u"The input method and AI service are ready."};
inline constexpr BilingualText consentCardTitle{u"允许 AI 处理文字", u"Allow AI text processing"};
inline constexpr BilingualText consentCardDetail{
    u"转换、润色和解释需要把你选择的文字发送到 AI 服务。", u"Convert, Polish, and Explain send the text you choose to an AI service."};
inline constexpr BilingualText consentCardAction{u"允许", u"Allow"};
inline constexpr BilingualText brokenCardTitle{u"积分已用完", u"Your credits are used up"};
inline constexpr BilingualText brokenCardDetail{u"购买积分或改用自带 API Key 后即可继续转换。",
                                                u"Buy credits or switch to your own API key to keep converting."};
inline constexpr BilingualText brokenCardAction{u"打开账号", u"Open Account"};
inline constexpr BilingualText convert{u"转换", u"Convert"};
inline constexpr BilingualText convertDetail{u"把拼音、罗马字和混合语言转换成目标文字。",
                                             u"Transform Pinyin, Romaji, and mixed-language input into the intended writing."};
inline constexpr BilingualText polish{u"润色", u"Polish"};
inline constexpr BilingualText polishDetail{u"改善选中文字的表达，同时保留原意。", u"Rewrite selected text while preserving its meaning."};
inline constexpr BilingualText explain{u"解释", u"Explain"};
inline constexpr BilingualText explainDetail{u"解释选中文字，不替换原文。", u"Explain selected text without replacing the original."};
inline constexpr BilingualText triggersHeader{u"触发键", u"Trigger keys"};
inline constexpr BilingualText triggersFooter{u"快捷键只在 Quillvane 处于当前输入法时生效。",
                                              u"Shortcuts work while Quillvane is the active input method."};
inline constexpr BilingualText capsLockTitle{u"Caps Lock 转换", u"Convert with Caps Lock"};
inline constexpr BilingualText capsLockDetail{u"按 Caps Lock 转换刚输入的文字。", u"Press Caps Lock to convert what you just typed."};
inline constexpr BilingualText menuTitle{u"Alt+Caps Lock 打开操作菜单", u"Alt+Caps Lock opens the action menu"};
inline constexpr BilingualText styleTitle{u"日语输出", u"Japanese output"};
inline constexpr BilingualText styleNatural{u"自然", u"Natural"};
inline constexpr BilingualText styleKana{u"假名", u"Kana"};
inline constexpr BilingualText countTitle{u"每次最多词条", u"Terms per request"};
inline constexpr BilingualText alertTitle{u"卸载 Quillvane？", u"Uninstall Quillvane?"};
inline constexpr BilingualText alertMessage{u"输入法会从当前用户移除，Caps Lock 恢复原来的设置。",
                                            u"The input method is removed for you and Caps Lock gets its previous setting back."};
inline constexpr BilingualText alertConfirm{u"卸载", u"Uninstall"};
inline constexpr BilingualText alertCancel{u"取消", u"Cancel"};
inline constexpr BilingualText waitingForBrowser{u"正在等待浏览器确认…", u"Waiting for browser confirmation…"};
inline constexpr BilingualText installing{u"正在安装…", u"Installing…"};
inline constexpr BilingualText privacyLink{u"隐私政策", u"Privacy Policy"};
// Both halves are the same because an address is not translated, yet it stays a BilingualText so
// that it goes through fixture.text() like the rest.
inline constexpr BilingualText baseURL{u"https://api.example.com/v1", u"https://api.example.com/v1"};
// Seven names joined by `|`, which textStyles() splits and pairs by position with its array of
// styles. Both languages need the same seven parts in the same order; an eighth name would index
// past the end of that array.
inline constexpr BilingualText styleNames{u"大标题|标题 2|标题 3|标题|正文|标注|说明文字",
                                          u"Large Title|Title 2|Title 3|Headline|Body|Callout|Caption"};
} // namespace Texts

// A page-like column on the window background that holds a specimen.
QWidget *column(std::initializer_list<QWidget *> children, int margin = 24, int spacing = 12)
{
    // The page is returned without a parent and belongs to the caller; render() deletes it after
    // the grab. Filling the background paints the palette's window colour behind the specimen.
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    // Adding a child to the layout makes the page its parent, so deleting the page frees the whole
    // tree and a scenario keeps no ownership of the widgets it passes in.
    for (QWidget *child : children)
        layout->addWidget(child);
    // The stretch takes the spare height, so the children stay at the top instead of being spread
    // over the frame. With an empty list it is the layout's only item, and textStyles() relies on
    // that when it inserts its lines in front of it.
    layout->addStretch(1);
    return page;
}

// Children side by side. Widgets that take what they are offered share the
// width equally; fixed-size ones keep theirs and stay at the left.
QWidget *row(std::initializer_list<QWidget *> children, int spacing = 12)
{
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    // No margins of its own, so a row lines up with widgets placed directly in the same column.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    bool anyExpanding = false;
    for (QWidget *child : children) {
        // Tests the one bit that Expanding and MinimumExpanding have in common. A Preferred child,
        // the QWidget default, lacks it and so counts as one that keeps its width.
        const bool expanding = child->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        anyExpanding = anyExpanding || expanding;
        // Equal stretch factors divide the width. In a 480 px frame with 24 px margins the row is
        // 432 px wide; two expanding children with a 12 px gap get 210 px each, as long as their
        // minimum widths allow it.
        layout->addWidget(child, expanding ? 1 : 0);
    }
    // Added only when no child expands. Beside expanding children this stretch would claim a share
    // too: with two of them, a third of the width would stay empty.
    if (!anyExpanding)
        layout->addStretch(1);
    return holder;
}

// The fixture is unnamed because nothing here depends on language or settings; the parameter
// remains so that the function fits GalleryScenario::build.
QWidget *symbols(GalleryFixture &)
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // The list comes from the registry, so a symbol registered later shows up here without a
    // change to this scenario. The frame size in kitScenarios() is fixed, though, and has to leave
    // room for the added rows.
    const QStringList names = SymbolRegistry::names();
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto *cell = row({new SymbolView(names[i], 20, BrandColor::textPrimary),
                          makeLabel(names[i], TextStyles::font(TextStyle::caption), BrandColor::textSecondary)},
                         6);
        // Fills four columns from left to right: index 5 goes to row 1, column 1.
        grid->addWidget(cell, int(i / 4), int(i % 4));
    }
    return page;
}

// A rounded patch of one theme colour, resolved when painted.
class Swatch final : public QWidget {
public:
    // The fixed size holds the patch at 44 by 28 wherever a layout puts it. The size policy stays
    // Preferred, so row() gives it no stretch and it sits at the left of its label.
    explicit Swatch(ThemeColor color) : m_color(color) { setFixedSize(44, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // palette() here is the widget's own palette, not the scenario function of that name
        // further down. The hairline edge keeps a patch visible even when its fill is close to the
        // page background.
        painter.setPen(QPen(BrandPalette::color(BrandColor::hairline, palette()), 1));
        painter.setBrush(BrandPalette::color(m_color, palette()));
        // The inset by half a pixel turns the 44 by 28 rectangle into 43 by 27, starting at (0.5,
        // 0.5). A 1 px pen is centred on its path, so the edge then covers whole pixels; on the
        // unadjusted rectangle half of it would fall outside the widget and be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    // Holds the theme colour and not a resolved QColor, so the patch follows whichever palette the
    // widget has when it is painted.
    ThemeColor m_color;
};

QWidget *palette(GalleryFixture &)
{
    // The pair's second type converts both BrandColor and SystemColor entries to ThemeColor, which
    // lets one list mix them. The labels are the constants' own names and are not translated, so
    // they read the same in both languages.
    const std::pair<const char *, ThemeColor> swatches[] = {
        {"ink", BrandColor::ink},
        {"onInk", BrandColor::onInk},
        {"surface", BrandColor::surface},
        {"hairline", BrandColor::hairline},
        {"subtleFill", BrandColor::subtleFill},
        {"textPrimary", BrandColor::textPrimary},
        {"textSecondary", BrandColor::textSecondary},
        {"textTertiary", BrandColor::textTertiary},
        {"success", BrandColor::success},
        {"danger", BrandColor::danger},
        {"controlEdge", BrandColor::controlEdge},
        {"raisedFill", BrandColor::raisedFill},
        {"green", SystemColor::green},
        {"orange", SystemColor::orange},
        {"red", SystemColor::red},
        {"accent", SystemColor::accent},
        {"quaternaryFill", SystemColor::quaternaryFill},
    };
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(10);
    int i = 0;
    for (const auto &[name, color] : swatches) {
        // Three columns, filled row by row: `accent` at index 15 opens row 5, and `quaternaryFill`
        // at index 16 is the last patch beside it.
        grid->addWidget(row({new Swatch(color), makeLabel(QString::fromLatin1(name), TextStyles::font(TextStyle::callout),
                                                          BrandColor::textPrimary)},
                            10),
                        i / 3, i % 3);
        ++i;
    }
    return page;
}

QWidget *textStyles(GalleryFixture &fixture)
{
    // Splitting yields one name per style. The loop below runs over the names and uses the same
    // index for the styles, so the two have to agree in length and order.
    const QStringList names = fixture.text(Texts::styleNames).split(u'|');
    const TextStyle styles[] = {TextStyle::largeTitle, TextStyle::title2,  TextStyle::title3, TextStyle::headline,
                                TextStyle::body,       TextStyle::callout, TextStyle::caption};
    // An empty column holds only its trailing stretch. The cast is valid because column() installs
    // a QVBoxLayout; it has to change along with that function if the layout type ever does.
    auto *page = column({});
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    // Inserting at index i keeps each line ahead of the stretch. addWidget() would append after it
    // and push the lines to the bottom of the frame.
    for (qsizetype i = 0; i < names.size(); ++i)
        layout->insertWidget(int(i), makeLabel(names[i] + QStringLiteral(" · Quillvane 0123"),
                                               TextStyles::font(styles[i]), BrandColor::textPrimary));
    // Index 7 comes right after the seven names and still before the stretch. This line shows the
    // digits variant of a font, which is not one of the named text styles.
    layout->insertWidget(int(names.size()),
                         makeLabel(QStringLiteral("1.4.0 (42)"),
                                   TextStyles::monospacedDigits(TextStyles::systemFont(11, QFont::Medium)),
                                   BrandColor::textSecondary));
    return page;
}

QWidget *pageHeader(GalleryFixture &fixture)
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(page);
    // With zero margins the header touches the frame's edges, so whatever inset the render shows
    // is the header's own.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SettingsPageHeader(fixture.text(Texts::pageTitle), fixture.text(Texts::pageSubtitle)));
    layout->addStretch(1);
    return page;
}

QWidget *cardGroup(GalleryFixture &fixture)
{
    auto *card = new BrandCard(0);
    card->addContent(new BrandRow(makeLabel(fixture.text(Texts::managedRow), TextStyles::font(TextStyle::body),
                                            BrandColor::textPrimary)));
    // Separators are added by hand between rows, with none after the last, so a row inserted later
    // needs its own separator next to it.
    card->addContent(new BrandSeparator);
    card->addContent(new BrandRow(makeLabel(fixture.text(Texts::ownKeyRow), TextStyles::font(TextStyle::body),
                                            BrandColor::textPrimary)));
    card->addContent(new BrandSeparator);
    // The name and the value go through row() first, so that the pair reaches BrandRow as the
    // single content widget it is given.
    card->addContent(new BrandRow(row({makeLabel(fixture.text(Texts::modelRow), TextStyles::font(TextStyle::body),
                                                 BrandColor::textPrimary),
                                       makeLabel(QStringLiteral("deepseek-v3"), TextStyles::font(TextStyle::body),
                                                 BrandColor::textSecondary)})));

    auto *padded = new BrandCard(16);
    padded->addContent(row({new BrandChip(fixture.text(Texts::balanceLabel), fixture.text(Texts::balanceValue)),
                            new BrandChip(fixture.text(Texts::planLabel), fixture.text(Texts::planValue))},
                           8));
    auto *pressed = new BrandButton(fixture.text(Texts::buyCredits), BrandButtonStyle::filled);
    auto *buttons = row({pressed, new BrandButton(fixture.text(Texts::signOut), BrandButtonStyle::outline)}, 10);
    // These margins belong to the holder widget and come on top of its layout's zero margins. They
    // put 14 px above the buttons inside the holder, so this gap is independent of the card's own
    // spacing.
    buttons->setContentsMargins(0, 14, 0, 0);
    padded->addContent(buttons);

    // Spacing 0 leaves every vertical gap to the components themselves, so the render shows the
    // distances that the group labels, cards and footnote bring along. Extra spacing here would
    // hide a change in them.
    return column({new BrandGroupLabel(fixture.text(Texts::serviceGroup)), card,
                   new BrandFootnote(fixture.text(Texts::footnote)), new BrandGroupLabel(fixture.text(Texts::balanceLabel)),
                   padded},
                  24, 0);
}

QWidget *buttons(GalleryFixture &fixture)
{
    auto *pressedFilled = new BrandButton(fixture.text(Texts::buyCredits), BrandButtonStyle::filled);
    // setDown() paints the pressed look without a mouse press and without emitting pressed() or
    // clicked(), so the state holds until the grab.
    pressedFilled->setDown(true);
    auto *pressedOutline = new BrandButton(fixture.text(Texts::signOut), BrandButtonStyle::outline);
    pressedOutline->setDown(true);
    auto *disabled = new BrandButton(fixture.text(Texts::open), BrandButtonStyle::bordered);
    disabled->setEnabled(false);
    // Busy and out of use meanwhile, as the sign-in and the install leave them.
    const auto busy = [&fixture](const BilingualText &text, BrandButtonStyle style) {
        // The reference to the fixture is captured only for the calls below, which finish before
        // this function returns; the button itself does not hold on to it.
        auto *button = new BrandButton(fixture.text(text), style);
        button->setBusy(true);
        button->setEnabled(false);
        return button;
    };
    // The rows go from the resting state to pressed, then to the prominent and bordered styles
    // with a disabled button, then to busy. The last busy button is put straight into the column
    // without row(), so it is laid out against the full 432 px between the margins.
    return column({row({new BrandButton(fixture.text(Texts::buyCredits), BrandButtonStyle::filled),
                        new BrandButton(fixture.text(Texts::signOut), BrandButtonStyle::outline)}),
                   row({pressedFilled, pressedOutline}),
                   row({new BrandButton(fixture.text(Texts::signIn), BrandButtonStyle::prominent),
                        new BrandButton(fixture.text(Texts::open), BrandButtonStyle::bordered), disabled}, 10),
                   row({busy(Texts::waitingForBrowser, BrandButtonStyle::prominent),
                        busy(Texts::installing, BrandButtonStyle::bordered)}, 10),
                   busy(Texts::waitingForBrowser, BrandButtonStyle::filled)});
}

// Each control as it shows the keyboard focus. One control of a window has
// the focus at a time, so each is grabbed in a window of its own while it
// has it, and shown here as a picture.
QWidget *focus(GalleryFixture &fixture)
{
    // Holds factories rather than finished widgets, because a control has to be created, focused
    // and grabbed before the next one takes the focus. The reference captures are fine since each
    // factory runs inside this function. The eleven entries fill the grid below in this order.
    const std::function<QWidget *()> controls[] = {
        [&fixture] { return new BrandButton(fixture.text(Texts::buyCredits), BrandButtonStyle::filled); },
        [&fixture] { return new BrandButton(fixture.text(Texts::signOut), BrandButtonStyle::outline); },
        [&fixture] { return new BrandButton(fixture.text(Texts::signIn), BrandButtonStyle::prominent); },
        [&fixture] { return new BrandButton(fixture.text(Texts::open), BrandButtonStyle::bordered); },
        [] { return new ToggleSwitch; },
        [] {
            // A second toggle, switched on, shows the focus mark against the checked look as well
            // as the unchecked one above.
            auto *toggle = new ToggleSwitch;
            toggle->setChecked(true);
            return toggle;
        },
        [&fixture] {
            auto *segments = new SegmentedControl;
            // One segment is checked before the grab, so the picture shows a selection and the
            // focus together.
            segments->addSegment(fixture.text(Texts::styleNatural))->setChecked(true);
            segments->addSegment(fixture.text(Texts::styleKana));
            return segments;
        },
        [&fixture] { return new LinkButton(fixture.text(Texts::privacyLink)); },
        [&fixture] {
            auto *box = new QComboBox;
            box->addItems({fixture.text(Texts::styleNatural), fixture.text(Texts::styleKana)});
            return box;
        },
        [&fixture] {
            auto *field = new QLineEdit(fixture.text(Texts::baseURL));
            // The stage takes its size from its content, so the field would get just its own size
            // hint. The minimum width leaves more of the address visible.
            field->setMinimumWidth(200);
            return field;
        },
        [] {
            auto *number = new QSpinBox;
            number->setValue(24);
            return number;
        },
    };
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(8);
    int i = 0;
    for (const auto &make : controls) {
        // The stage lives on the stack and the layout makes it the control's parent, so both are
        // destroyed at the end of each pass. Only the pixmap copied into the label below survives.
        QWidget stage;
        stage.setAutoFillBackground(true);
        auto *layout = new QHBoxLayout(&stage);
        // The 8 px border ends up in the picture, because the stage is grabbed and not the bare
        // control. It leaves room for anything the page background has to set off around the
        // control's edge.
        layout->setContentsMargins(8, 8, 8, 8);
        QWidget *control = make();
        layout->addWidget(control);
        // A widget holds the keyboard focus only while its window is active. show() and
        // activateWindow() merely ask for that, and processEvents() lets the activation arrive
        // before the focus is set. This is the one scenario here that runs events while it builds.
        stage.show();
        stage.activateWindow();
        QCoreApplication::processEvents();
        // A control that accepts Tab is focused directly. A composite one that does not hands over
        // to the first button found among its descendants. A control added to the list therefore
        // has to accept Tab itself or contain a QAbstractButton.
        QWidget *target = control->focusPolicy() & Qt::TabFocus ? control : control->findChild<QAbstractButton *>();
        // The Tab reason marks this as focus reached from the keyboard. Qt tells it apart from
        // focus by mouse, and a style may draw its focus mark only for the keyboard case.
        target->setFocus(Qt::TabFocusReason);
        auto *shot = new QLabel;
        // Grabbed while the stage is still shown and the control still focused; the next pass
        // moves the focus elsewhere.
        shot->setPixmap(stage.grab());
        // Three pictures to a row: the combo box at index 8 ends row 2, and the line edit and spin
        // box fill the first two places of row 3. The alignment holds each picture in the top left
        // corner of its cell.
        grid->addWidget(shot, i / 3, i % 3, Qt::AlignLeft | Qt::AlignTop);
        ++i;
    }
    // rowCount() is one past the last used row, here 4, so the stretch falls on an empty row and
    // takes the spare height. It has to be asked after the loop has filled the grid.
    grid->setRowStretch(grid->rowCount(), 1);
    // Column 3 is the empty one to the right of the three in use and absorbs the spare width in
    // the same way.
    grid->setColumnStretch(3, 1);
    return page;
}

QWidget *statusLabels(GalleryFixture &fixture)
{
    // Each component appears once with true and once with false, so both outcomes stand one above
    // the other. The callbacks are empty because a render never clicks anything.
    return column({new SettingsStatusLabel(fixture.text(Texts::installed), true),
                   new SettingsStatusLabel(fixture.text(Texts::notInstalled), false),
                   new SettingsStatusNavigationRow(fixture.text(Texts::keyboardTitle), fixture.text(Texts::keyboardDetail),
                                                   true, fixture.text(Texts::open), fixture.text(Texts::open), [] {}),
                   new SettingsStatusNavigationRow(fixture.text(Texts::consentTitle), fixture.text(Texts::consentDetail),
                                                   false, fixture.text(Texts::open), fixture.text(Texts::open), [] {})});
}

QWidget *situation(GalleryFixture &fixture)
{
    // Three of the steps' states appear in one strip: two done, one current, one pending. The
    // current step, the account, matches the title and the sign-in action given to the section
    // below.
    const QList<SituationStep> progress = {
        {fixture.text(Texts::stepConsent), MacSetupProgressState::done},
        {fixture.text(Texts::stepKeyboard), MacSetupProgressState::done},
        {fixture.text(Texts::stepAccount), MacSetupProgressState::current},
        {fixture.text(Texts::stepCredits), MacSetupProgressState::pending},
    };
    auto *setup = new SituationSection(fixture.text(Texts::eyebrowSetup), ThemeColor(SystemColor::orange),
                                       fixture.text(Texts::situationTitle), fixture.text(Texts::situationMessage),
                                       progress, SituationAction{fixture.text(Texts::signIn), true, [] {}});
    // The plain counterpart of the section above: no eyebrow colour, no steps and no action. It
    // shows how the section closes up when its optional parts are left out.
    auto *ready = new SituationSection(fixture.text(Texts::eyebrowReady), std::nullopt, fixture.text(Texts::readyTitle),
                                       fixture.text(Texts::readyMessage), {}, std::nullopt);
    auto *separator = new BrandSeparator;
    return column({setup, separator, ready}, 24, 16);
}

QWidget *rows(GalleryFixture &fixture)
{
    // The number jumps from 2 to 12 so that a two-digit number stands under one-digit ones, which
    // shows whether the titles still line up.
    return column({new SetupStepRow(1, fixture.text(Texts::stepOneTitle), fixture.text(Texts::stepOneDetail)),
                   new SetupStepRow(2, fixture.text(Texts::stepTwoTitle), fixture.text(Texts::stepTwoDetail)),
                   new SetupStepRow(12, fixture.text(Texts::stepTwelveTitle), fixture.text(Texts::stepTwelveDetail)),
                   new BrandSeparator,
                   new DataPathRow(QStringLiteral("cursorarrow.click"), fixture.text(Texts::startedTitle),
                                   fixture.text(Texts::startedDetail)),
                   new DataPathRow(QStringLiteral("lock.shield"), fixture.text(Texts::sensitiveTitle),
                                   fixture.text(Texts::sensitiveDetail))});
}

QWidget *onboardingCards(GalleryFixture &fixture)
{
    // The three cards vary the optional parts: a tint without an action, an action without a tint,
    // and both together. The action's label and its handler go as a pair, so the first card passes
    // std::nullopt and nullptr for them.
    return column(
        {new MacOnboardingStatusCard(QStringLiteral("checkmark.circle.fill"), fixture.text(Texts::readyCardTitle),
                                     fixture.text(Texts::readyCardDetail), std::nullopt, nullptr,
                                     ThemeColor(SystemColor::green)),
         new MacOnboardingStatusCard(QStringLiteral("hand.raised.fill"), fixture.text(Texts::consentCardTitle),
                                     fixture.text(Texts::consentCardDetail), fixture.text(Texts::consentCardAction),
                                     [] {}, std::nullopt),
         new MacOnboardingStatusCard(QStringLiteral("exclamationmark.triangle.fill"),
                                     fixture.text(Texts::brokenCardTitle), fixture.text(Texts::brokenCardDetail),
                                     fixture.text(Texts::brokenCardAction), [] {}, ThemeColor(SystemColor::red))},
        28, 16);
}

QWidget *onboardingFeatures(GalleryFixture &fixture)
{
    // The 700 px frame less two margins of 28 leaves 644 px, and two gaps of 12 leave 620 px for
    // the three tiles. The English details are the longer ones, so they test the wrapping hardest.
    auto *tiles = row({new MacOnboardingFeature(QStringLiteral("arrow.triangle.2.circlepath"), fixture.text(Texts::convert),
                                                fixture.text(Texts::convertDetail)),
                       new MacOnboardingFeature(QStringLiteral("sparkles"), fixture.text(Texts::polish),
                                                fixture.text(Texts::polishDetail)),
                       new MacOnboardingFeature(QStringLiteral("text.magnifyingglass"), fixture.text(Texts::explain),
                                                fixture.text(Texts::explainDetail))});
    return column({tiles}, 28);
}

QWidget *form(GalleryFixture &fixture)
{
    auto *triggers = new FormSection(fixture.text(Texts::triggersHeader), fixture.text(Texts::triggersFooter));
    // The factory returns the row together with the control inside it. The row goes to the section
    // for layout, while the control is kept just long enough to set the state to be shown.
    const auto capsLock = RowFactory::toggle(QStringLiteral("capsLockConversionSwitch"), fixture.text(Texts::capsLockTitle),
                                             fixture.text(Texts::capsLockDetail));
    // Only this toggle is switched on; the one in the next row keeps the state in which the
    // factory made it.
    capsLock.control->setChecked(true);
    triggers->addRow(capsLock.row);
    triggers->addRow(RowFactory::toggle(QStringLiteral("capsLockActionMenuSwitch"), fixture.text(Texts::menuTitle)).row);

    auto *options = new FormSection(fixture.text(Texts::modelRow));
    // Each choice pairs a translated label with a fixed value. The value stays the same in both
    // languages, so only the label may go through fixture.text().
    options->addRow(RowFactory::choice(QStringLiteral("japaneseStyleChoice"), fixture.text(Texts::styleTitle),
                                       {{fixture.text(Texts::styleNatural), QStringLiteral("natural")},
                                        {fixture.text(Texts::styleKana), QStringLiteral("kana")}})
                        .row);
    const auto count = RowFactory::number(QStringLiteral("termCountField"), fixture.text(Texts::countTitle), 1, 24);
    // Sets the larger of the two numbers passed to the factory, which puts a two-digit value into
    // the field.
    count.control->setValue(24);
    options->addRow(count.row);
    options->addRow(RowFactory::value(fixture.text(Texts::consentTitle),
                                      new SettingsStatusLabel(fixture.text(Texts::installed), true)));
    return column({triggers, options}, 24, 0);
}

QWidget *settingsPage(GalleryFixture &fixture)
{
    // Builds a whole page from the parts that the other scenarios show singly, so the spacing
    // between groups is the page's and not that of column().
    auto *page = new SettingsPage(fixture.text(Texts::pageTitle), fixture.text(Texts::pageSubtitle));
    page->setAutoFillBackground(true);
    auto *section = new FormSection(fixture.text(Texts::triggersHeader), fixture.text(Texts::triggersFooter));
    section->addRow(RowFactory::toggle(QStringLiteral("capsLockConversionSwitch"), fixture.text(Texts::capsLockTitle),
                                       fixture.text(Texts::capsLockDetail))
                        .row);
    page->addGroup(section);
    // The label, the card and the footnote go in as three separate groups, in reading order.
    // cardGroup() stacks the same kinds of parts in a plain column, so the two renders can be
    // compared.
    page->addGroup(new BrandGroupLabel(fixture.text(Texts::serviceGroup)));
    auto *card = new BrandCard(16);
    card->addContent(new DataPathRow(QStringLiteral("network"), fixture.text(Texts::startedTitle),
                                     fixture.text(Texts::startedDetail)));
    page->addGroup(card);
    page->addGroup(new BrandFootnote(fixture.text(Texts::footnote)));
    return page;
}

// The message box as the presenter builds it, drawn inside the scenario's
// frame (a dialog of its own would pick its own size).
QWidget *alert(GalleryFixture &fixture)
{
    // The destructive button is listed before the cancel button. The order seen in the render is
    // up to the message box, which arranges its buttons by role and platform.
    const Alert alert{fixture.text(Texts::alertTitle),
                      fixture.text(Texts::alertMessage),
                      {{fixture.text(Texts::alertConfirm), AlertButtonRole::destructive},
                       {fixture.text(Texts::alertCancel), AlertButtonRole::cancel}}};
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(page);
    // Made without a parent, the box starts out as a top-level dialog, which is why the next call
    // has to turn it into a child.
    QMessageBox *box = MessageBoxAlertPresenter::makeMessageBox(alert, nullptr);
    // Passing Qt::Widget drops the dialog's window flag, so the box becomes an ordinary child that
    // is shown and grabbed along with the page. The page now owns it and deletes it.
    box->setParent(page, Qt::Widget);
    // A child widget does not get a window's background on its own. Without the fill the page
    // would show through behind the message.
    box->setAutoFillBackground(true);
    // Centring keeps the box at its preferred size; without an alignment the layout would stretch
    // it over the page.
    layout->addWidget(box, 0, Qt::AlignCenter);
    return page;
}

} // namespace

// The fifteen entries give sixty images, one for each language and appearance. A name becomes part
// of the file name and must be unique among all scenarios, and GalleryTest filters for
// `kit.pageHeader` literally. The sizes are fixed and not derived from the content, so a component
// that grows may need a larger frame here. Building the list creates no widgets, since it stores
// just the functions that render() calls later.
QList<GalleryScenario> kitScenarios()
{
    return {
        {QStringLiteral("kit.symbols"), {760, 420}, symbols},
        {QStringLiteral("kit.palette"), {560, 300}, palette},
        {QStringLiteral("kit.textStyles"), {480, 300}, textStyles},
        {QStringLiteral("kit.pageHeader"), {640, 110}, pageHeader},
        {QStringLiteral("kit.cardGroup"), {560, 420}, cardGroup},
        {QStringLiteral("kit.buttons"), {480, 250}, buttons},
        {QStringLiteral("kit.focus"), {640, 300}, focus},
        {QStringLiteral("kit.statusLabels"), {560, 260}, statusLabels},
        {QStringLiteral("kit.situationSection"), {600, 330}, situation},
        {QStringLiteral("kit.stepAndDataRows"), {520, 360}, rows},
        {QStringLiteral("kit.onboardingStatusCards"), {600, 420}, onboardingCards},
        {QStringLiteral("kit.onboardingFeatures"), {700, 200}, onboardingFeatures},
        {QStringLiteral("kit.formSections"), {560, 400}, form},
        {QStringLiteral("kit.settingsPage"), {660, 480}, settingsPage},
        {QStringLiteral("kit.alert"), {480, 220}, alert},
    };
}

} // namespace quill::gallery
