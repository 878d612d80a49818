/*
 * Turns the service mode, the consent flag and the web links into the texts and links the page
 * shows, wording them through the `MacCopy` passed in and keeping no state.
 */
#include "PrivacyAboutPageModel.h"

#include "app/setup/model/SetupTexts.h"

namespace quill::PrivacyAboutPage {

namespace T = SetupTexts;

QString aiServiceRoutingText(ServiceMode mode, const MacCopy &copy)
{
    // A mode other than customKey gets the managed text, so a newly added mode would too.
    return copy.text(mode == ServiceMode::customKey ? T::routingOwnKey : T::routingManaged);
}

QString consentStatusText(bool consentGranted, const MacCopy &copy)
{
    return copy.text(consentGranted ? T::on : T::off);
}

QList<Link> links(const WebLinks &web, const MacCopy &copy)
{
    return {
        {copy.text(T::privacyPolicy), QStringLiteral("hand.raised"), web.privacyPolicyURL()},
        {copy.text(T::termsOfUse), QStringLiteral("doc.text"), web.termsOfUseURL()},
        {copy.text(T::support), QStringLiteral("envelope"), web.supportURL()},
        {copy.text(T::website), QStringLiteral("safari"), web.websiteURL()},
    };
}

} // namespace quill::PrivacyAboutPage
