#pragma once

#include "platform/locale/TextPicker.h"
#include "platform/workspace/UrlOpener.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;

namespace quill {

class BrandButton;

// The screen the whole window shows while the client policy requires an
// update: why, and one button that opens the policy's update address in the
// browser (disabled when the policy names none). Its texts follow the
// interface language through `texts`, asked again at each `retranslate`.
class RequiredClientUpdateView : public QWidget {
public:
    RequiredClientUpdateView(TextPicker texts, UrlOpener &urlOpener, QWidget *parent = nullptr);

    const std::optional<QUrl> &updateURL() const { return m_updateURL; }
    void setUpdateURL(std::optional<QUrl> url);
    void retranslate();

private:
    void openUpdateURL();

    TextPicker m_texts;
    UrlOpener &m_urlOpener;
    std::optional<QUrl> m_updateURL;
    QLabel *m_title;
    QLabel *m_message;
    BrandButton *m_button;
};

} // namespace quill
