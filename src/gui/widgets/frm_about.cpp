/*
 * The About dialog: a constructor that sets up the generated form, the link styling, the picture
 * and the size, and applyTexts, which can be called again to change language. The website label
 * has no click signal, so the dialog filters the label's mouse releases, checks the caption with
 * WebsiteUrl and passes only an accepted http or https address to the replaceable opener.
 */
#include "gui/widgets/frm_about.h"

#include "core/version.h"
#include "gui/widgets/about_picture.h"
#include "gui/widgets/dialog_size.h"
#include "gui/widgets/gbk.h"
#include "gui/widgets/palette_colours.h"
#include "ui_frm_about.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>

namespace vyr {

Tfrm_About::Tfrm_About(const QString& settingsDir, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tfrm_About>()),
      m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    ui->setupUi(this);
    // Fixed border with a close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont small = ui->lbl_About_Website->font();
    small.setUnderline(true);
    // pointSizeF is -1 when the font was given in pixels, so the size is scaled only when it is
    // known: 10 points become 9.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.9);
    ui->lbl_About_Website->setFont(small);
    // Blue on a light palette; a readable link colour on a dark one.
    QPalette link = ui->lbl_About_Website->palette();
    link.setColor(QPalette::WindowText, LinkColour(QApplication::palette()));
    ui->lbl_About_Website->setPalette(link);
    // The filter catches clicks on the label; see eventFilter.
    ui->lbl_About_Website->installEventFilter(this);
    ui->btn_About_Yes->setFocus();

    applyTexts();
    // The version label is not set by applyTexts and stays as written here after any change of
    // language.
    ui->lbl_version->setText(QStringLiteral(" V") + QString::fromLatin1(ProgramVersionText()));
    loadPicture(settingsDir);
    // The size is fitted again after the picture's fixed size joins the layout, since applyTexts
    // fitted it before the picture was loaded.
    FitDialogSize(this, QSize(400, 199));

    connect(ui->btn_About_Yes, &QPushButton::clicked, this, &QDialog::accept);
}

Tfrm_About::~Tfrm_About() = default;

void Tfrm_About::applyTexts() {
    setWindowTitle(LookupText("lang_About_Title"));
    ui->lbl_SoftName->setText(LookupText("lang_About_SoftName"));
    ui->lbl_About_version->setText(LookupText("lang_About_Version"));
    ui->lbl_Aboutl_Description->setText(LookupText("lang_About_Description"));
    ui->lbl_About_Contact->setText(LookupText("lang_About_Contact"));
    ui->lbl_About_Website->setText(LookupText("lang_About_Website"));
    ui->lbl_About_Tel->setText(LookupText("lang_About_Tel"));
    ui->lbl_About_Email->setText(LookupText("lang_About_Email"));
    ui->btn_About_Yes->setText(LookupText("lang_About_OK"));
    FitDialogSize(this, QSize(400, 199));
}

void Tfrm_About::loadPicture(const QString& settingsDir) {
    QPixmap picture = AboutPicture();
    const QString path = QDir(settingsDir).filePath(QStringLiteral("About.jpg"));
    // With an empty settingsDir, QDir would name the current directory, so that case is excluded
    // rather than reading an About.jpg from there.
    if (!settingsDir.isEmpty() && QFileInfo(path).isFile()) {
        // Only a readable JPEG replaces the built-in picture; anything else keeps it, silently.
        QImageReader reader(path, "jpeg");
        const QImage image = reader.read();
        if (!image.isNull())
            picture = QPixmap::fromImage(image);
    }
    ui->img_About->setPixmap(picture);
    // The label is sized in logical pixels: a 200 x 200 pixmap at a device pixel ratio of 2 takes
    // 100 x 100.
    ui->img_About->setFixedSize(picture.size() / picture.devicePixelRatio());
}

QUrl Tfrm_About::WebsiteUrl(const QString& caption) {
    // StrictMode rejects addresses that the lenient parser would repair; a caption without a
    // scheme, or with a scheme but no host, also gives an empty QUrl.
    const QUrl url(caption.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

bool Tfrm_About::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->lbl_About_Website && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lbl_About_WebsiteClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrm_About::lbl_About_WebsiteClick() {
    // The caption comes from the language table or lang.txt: only an http(s) address is opened.
    const QUrl url = WebsiteUrl(ui->lbl_About_Website->text());
    // Nothing happens for a rejected caption or when the opener has been cleared.
    if (!url.isEmpty() && m_openUrl)
        m_openUrl(url);
}

} // namespace vyr
