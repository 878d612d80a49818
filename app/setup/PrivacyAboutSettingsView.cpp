/*
 * Builds the page that tells how text is processed, shows the consent given, and lists the policy
 * links and the application's version. build() draws it anew from the settings, the system state
 * and the services. The one setting changed here is the sharing of usage data: it is read from the
 * analytics service when the view is made, kept in m_analyticsConsentGranted for the drawing, and
 * written through setAnalyticsConsent(), which keeps the service and the member in step.
 */
#include "PrivacyAboutSettingsView.h"

#include "app/setup/SetupWidgets.h"
#include "app/setup/model/PrivacyAboutPageModel.h"
#include "app/setup/model/SetupTexts.h"
#include "app/shell/kit/DataPathRow.h"
#include "app/shell/kit/FormSection.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/PlainButton.h"
#include "app/shell/kit/RowFactory.h"
#include "app/shell/kit/SettingsPage.h"
#include "app/shell/kit/SettingsStatusLabel.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quill {

namespace T = SetupTexts;
namespace Page = PrivacyAboutPage;

// The consent member is filled in the initializer list because rebuild() in the body leads to a
// drawing that sets the switch from it.
PrivacyAboutSettingsView::PrivacyAboutSettingsView(const SettingsPageContext &context, QWidget *parent)
    : RebuildingPage(parent), m_context(context),
      m_analyticsConsentGranted(context.services().analytics.isConsentGranted())
{
    SetupWidgets::rebuildOnChanges(this, m_context);
    rebuild();
}

void PrivacyAboutSettingsView::setAnalyticsConsent(bool granted)
{
    // Stored as the value itself: turning it off keeps the key with false.
    m_context.services().analytics.setConsent(granted);
    // build() reads this member and not the service, so without this line the next redraw would
    // put the switch back to its old position.
    m_analyticsConsentGranted = granted;
}

SettingsPage *PrivacyAboutSettingsView::build()
{
    const MacCopy copy = m_context.copy();
    const SettingsAppServices &services = m_context.services();
    auto *page = new SettingsPage(copy.text(T::privacyTitle), copy.text(T::privacySubtitle));

    auto *processing = new FormSection(copy.text(T::textProcessingHeader));
    processing->addRow(new DataPathRow(QStringLiteral("cursorarrow.click"), copy.text(T::startedByYou),
                                       copy.text(T::startedByYouDetail)));
    processing->addRow(new DataPathRow(QStringLiteral("text.quote"), copy.text(T::textIncluded),
                                       copy.text(T::textIncludedDetail)));
    processing->addRow(new DataPathRow(QStringLiteral("lock.shield"), copy.text(T::hideSensitive),
                                       copy.text(T::hideSensitiveDetail)));
    // The text depends on the service mode stored at the time of drawing, so this row differs from
    // the fixed texts above it.
    auto *routing = new DataPathRow(QStringLiteral("network"), copy.text(T::aiService),
                                    Page::aiServiceRoutingText(m_context.root.settings().value().serviceMode, copy));
    routing->setObjectName(QStringLiteral("aiServiceRouting"));
    processing->addRow(routing);
    page->addGroup(processing);

    // This is the consent to AI text processing, apart from the one for usage data below. It is
    // read from the system state at each drawing and only shown here; the one value picks both the
    // text and the mark of the label.
    const bool consent = m_context.root.system().consentGranted();
    auto *consentSection = new FormSection({}, copy.text(T::consentStatusFooter));
    auto *status = new SettingsStatusLabel(Page::consentStatusText(consent, copy), consent);
    status->setObjectName(QStringLiteral("aiConsentStatus"));
    consentSection->addRow(RowFactory::value(copy.text(T::aiTextProcessing), status));
    page->addGroup(consentSection);

    auto *usage = new FormSection(copy.text(T::usageDataHeader));
    auto [usageRow, usageToggle] = RowFactory::toggle(QStringLiteral("analyticsConsentSwitch"),
                                                      copy.text(T::shareUsageData), copy.text(T::usageDataDetail));
    // Set before the signal is connected. The other way round, drawing a switch that is on would
    // call setAnalyticsConsent(true) though nobody had touched it.
    usageToggle->setChecked(m_analyticsConsentGranted);
    QObject::connect(usageToggle, &ToggleSwitch::toggled, this, [this](bool on) { setAnalyticsConsent(on); });
    usage->addRow(usageRow);
    page->addGroup(usage);

    auto *policies = new FormSection(copy.text(T::policiesHeader));
    // The links are made from the website origin in the service settings, so they follow whichever
    // origin the application is set up with.
    const WebLinks web(services.settings.origins.websiteOrigin);
    int index = 0;
    for (const Page::Link &link : Page::links(web, copy)) {
        // As wide as its label, so the labels line up after their symbols.
        auto *button = new LinkButton(link.label);
        // Numbered in the order of the list, so the first link is policyLink0; reordering the
        // links moves the names with them.
        button->setObjectName(QStringLiteral("policyLink%1").arg(index++));
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new SymbolView(link.systemImage, 15, SystemColor::accent));
        layout->addWidget(button);
        layout->addStretch();
        // The callback needs its own copy: link refers into a list that ends with the loop, while
        // the click comes later.
        const QUrl url = link.url;
        QObject::connect(button, &QPushButton::clicked, this, [this, url] { m_context.services().urlOpener.open(url); });
        policies->addRow(row);
    }
    page->addGroup(policies);

    auto *about = new FormSection(copy.text(T::aboutHeader));
    auto *identity = new QWidget;
    auto *identityLayout = new QHBoxLayout(identity);
    identityLayout->setContentsMargins(0, 0, 0, 0);
    // The icon and the names share this row; the stretch of 1 given to the names below lets the
    // tagline use the remaining width and wrap inside it.
    identityLayout->setSpacing(14);
    identityLayout->addWidget(SetupWidgets::appIcon(52));
    auto *names = new QVBoxLayout;
    names->setSpacing(3);
    names->addWidget(makeLabel(QStringLiteral("Quillvane"), TextStyles::font(TextStyle::headline), BrandColor::textPrimary));
    names->addWidget(makeLabel(copy.text(T::productTagline), TextStyles::font(TextStyle::callout),
                               BrandColor::textSecondary, TextWrap::wrap));
    identityLayout->addLayout(names, 1);
    about->addRow(identity);
    // Fetched once, so that the version and the build number shown come from the same reading.
    const BundleInfo info = services.bundleInfo();
    QLabel *version = makeLabel(MacSystemState::appVersion(info), TextStyles::font(TextStyle::body), BrandColor::textSecondary);
    version->setObjectName(QStringLiteral("appVersion"));
    about->addRow(RowFactory::value(copy.text(T::version), version));
    // This label hides the method's own name for the rest of the function; it is the build
    // number's text, not another page.
    QLabel *build = makeLabel(MacSystemState::appBuild(info), TextStyles::font(TextStyle::body), BrandColor::textSecondary);
    build->setObjectName(QStringLiteral("appBuild"));
    about->addRow(RowFactory::value(copy.text(T::build), build));
    about->addRow(makeLabel(copy.text(T::legalNotice), TextStyles::font(TextStyle::callout), BrandColor::textSecondary,
                            TextWrap::wrap));
    page->addGroup(about);
    return page;
}

} // namespace quill
