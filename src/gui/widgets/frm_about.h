#pragma once
#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace Ui {
class Tfrm_About;
}

namespace vyr {

// The About window: product name, version, description, contact lines with a clickable web address,
// and a picture (built in, or "About.jpg" from the settings folder when that file is a readable JPEG).
class Tfrm_About : public QDialog {
    Q_OBJECT
public:
    // settingsDir: the settings folder, looked at once for "About.jpg".
    explicit Tfrm_About(const QString& settingsDir, QWidget* parent = nullptr);
    ~Tfrm_About() override;

    // ApplyAboutTexts: title, the text labels and the OK button in the current language.
    void applyTexts();

    // Opens a checked http(s) address; QDesktopServices::openUrl unless replaced (tests).
    using UrlOpener = std::function<void(const QUrl&)>;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // The address a click on the website label opens, or an empty QUrl when its caption is not an
    // http(s) address with a host.
    static QUrl WebsiteUrl(const QString& caption);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lbl_About_WebsiteClick();
    void loadPicture(const QString& settingsDir);

    std::unique_ptr<Ui::Tfrm_About> ui;
    UrlOpener m_openUrl;
};

} // namespace vyr
