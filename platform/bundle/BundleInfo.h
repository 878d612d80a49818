#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace quill {

// A program's information file: JSON installed beside the binary (connection
// name, analytics token and host, build number, service origins). A missing
// or unreadable file, or a missing key, reads as absent.
class BundleInfo {
public:
    BundleInfo() = default;
    explicit BundleInfo(QJsonObject values) : m_values(std::move(values)) {}

    // Reads `<directory of the running binary>/<programName>.info.json`, or
    // the file named by QUILL_BUNDLE_INFO when that is set.
    static BundleInfo forProgram(const QString &programName);
    static BundleInfo fromFile(const QString &path);

    std::optional<QJsonValue> value(const QString &key) const;
    // The key's value when it is a JSON string.
    std::optional<QString> string(const QString &key) const;

    const QJsonObject &values() const { return m_values; }

private:
    QJsonObject m_values;
};

} // namespace quill
