// The settings window as a whole: the sidebar with this build's pages, with
// and without an available update, the required-update screen with and
// without an update address, and the account page in its place.
#include "app/program/SettingsPages.h"
#include "app/shell/window/QuillvaneSettingsWindow.h"
#include "tests/app/gallery/GalleryScenario.h"
#include "tests/support/app/SettingsAppFakes.h"
#include "tests/support/http/FakeHttpTransport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QVBoxLayout>

namespace quill::gallery {

namespace {

// A window over fakes in the render's language, its start-up work done (the
// control plane answers nothing), then the client policy `policy`.
class WindowScene final : public QWidget {
public:
    WindowScene(const GalleryFixture &fixture, std::optional<QuillvaneClientPolicy> policy, MacSettingsSection section)
    {
        m_fakes.suites.standardSuite()->seed(kInterfaceLanguageKey, fixture.chinese() ? QStringLiteral("simplifiedChinese")
                                                                                     : QStringLiteral("english"));
        m_fakes.suites.standardSuite()->seed(QuillvaneSettingsView::kOnboardingVersionKey, qint64(2));
        m_root = std::make_unique<QuillvaneSettingsView>(m_fakes.services());
        m_root->appear();
        QDeadlineTimer deadline(10'000);
        while (!m_root->accountStore().hasCompletedBootstrap() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_root->accountStore().setMessage(std::nullopt);
        m_root->accountStore().setPolicy(std::move(policy));
        m_root->selection().set(section);

        m_window = new QuillvaneSettingsWindow(*m_root, settingsPages(), m_activation, nullptr, this);
        m_window->setWindowFlags(Qt::Widget);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_window);
    }
    ~WindowScene() override
    {
        // The window refers to the root, which goes before QWidget deletes its children.
        delete m_window;
    }

private:
    test::FakeHttpTransport m_transport;
    test::SettingsAppFakes m_fakes{m_transport, QUrl(QStringLiteral("https://api.quillvane.invalid"))};
    ApplicationActivation m_activation;
    std::unique_ptr<QuillvaneSettingsView> m_root;
    QuillvaneSettingsWindow *m_window = nullptr;
};

QuillvaneClientPolicy policy(QuillvaneClientPolicyStatus status, QUrl updateURL = {})
{
    QuillvaneClientPolicy value;
    value.status = status;
    value.updateURL = std::move(updateURL);
    return value;
}

GalleryScenario scene(QString name, std::optional<QuillvaneClientPolicy> clientPolicy,
                      MacSettingsSection section = MacSettingsSection::overview)
{
    return {std::move(name), QuillvaneSettingsWindow::kDefaultSize, [clientPolicy, section](GalleryFixture &fixture) -> QWidget * {
                return new WindowScene(fixture, clientPolicy, section);
            }};
}

} // namespace

QList<GalleryScenario> windowScenarios()
{
    const QUrl download(QStringLiteral("https://www.quillvane.invalid/download"));
    return {
        scene(QStringLiteral("window.sidebar"), policy(QuillvaneClientPolicyStatus::supported)),
        scene(QStringLiteral("window.updateAvailable"), policy(QuillvaneClientPolicyStatus::updateAvailable, download)),
        scene(QStringLiteral("window.updateRequired"), policy(QuillvaneClientPolicyStatus::updateRequired, download)),
        scene(QStringLiteral("window.updateRequiredWithoutAddress"), policy(QuillvaneClientPolicyStatus::updateRequired)),
        scene(QStringLiteral("window.account"), policy(QuillvaneClientPolicyStatus::supported), MacSettingsSection::account),
    };
}

} // namespace quill::gallery
