#pragma once

#include "app/shell/model/MacCopy.h"
#include "app/shell/model/WebLinks.h"
#include "shared/settings/ServiceMode.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace quill {

// The privacy and about page's texts and links.
namespace PrivacyAboutPage {

// Where requests go, by service mode.
QString aiServiceRoutingText(ServiceMode mode, const MacCopy &copy);
// "On" in the OK state while consent is granted, else "Off".
QString consentStatusText(bool consentGranted, const MacCopy &copy);

struct Link {
    QString label;
    QString systemImage;
    QUrl url;
};
// Privacy policy, terms, support, home page, in this order.
QList<Link> links(const WebLinks &web, const MacCopy &copy);

} // namespace PrivacyAboutPage
} // namespace quill
