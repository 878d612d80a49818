#pragma once

#include <QString>
#include <QUrl>

namespace quill {

// The product's web pages the settings application links to, on the web
// site's origin (ServiceOrigins::websiteOrigin); the paths are fixed.
class WebLinks {
public:
    explicit WebLinks(QString websiteOrigin) : m_origin(std::move(websiteOrigin)) {}

    QUrl privacyPolicyURL() const { return page(QStringLiteral("/privacy/")); }
    QUrl termsOfUseURL() const { return page(QStringLiteral("/terms/")); }
    QUrl websiteURL() const { return page(QStringLiteral("/")); }
    QUrl supportURL() const { return page(QStringLiteral("/support/")); }

private:
    QUrl page(const QString &path) const { return QUrl(m_origin + path); }

    QString m_origin;
};

} // namespace quill
