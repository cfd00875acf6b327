#include "gui/widgets/frm_log.h"

#include "gui/widgets/about_picture.h"
#include "gui/widgets/dialog_size.h"
#include "gui/widgets/gbk.h"
#include "gui/main_window/typing_limit.h"
#include "ui_frm_log.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vyr {

namespace {

// The dialog allows typing five characters; the frame field holds six bytes.
constexpr int CredentialTypingLimit = 5;

QString FromSystemBytes(const QByteArray& bytes) {
    return QStringDecoder("GBK").decode(bytes);
}
QByteArray ToSystemBytes(const QString& text) {
    return QStringEncoder("GBK").encode(text);
}

// A label text of the language table as a name: without its closing colon.
QString FieldNameOf(const char* key) {
    QString name = LookupText(key).trimmed();
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name;
}

// Puts the focus on the password, selected, when the dialog next becomes the active window: a window
// manager activates a newly shown window later, and Qt then gives the focus to the first field.
class PasswordFirst : public QObject {
public:
    PasswordFirst(QWidget* dialog, QLineEdit* password) : QObject(dialog), password_(password) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            password_->setFocus(Qt::ActiveWindowFocusReason);
            password_->selectAll();
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QLineEdit* password_;
};

} // namespace

Tfrm_Log::Tfrm_Log(QByteArray& configUserName, QByteArray& configPassword, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tfrm_Log>()), m_userName(configUserName), m_password(configPassword) {
    ui->setupUi(this);
    // Fixed border, no title-bar buttons: the dialog is left through OK or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    TypingLimit::Install(ui->edt_UsrName, CredentialTypingLimit);
    TypingLimit::Install(ui->edt_Paswd, CredentialTypingLimit);
    ui->img1->setPixmap(PersonIcon());
    ui->img2->setPixmap(KeyIcon());
    ui->btn_OK->setIcon(TickIcon());
    ui->btn_Cancel->setIcon(CrossIcon());
    // The white band behind the icons and fields (only the band itself, not its children).
    ui->img3->setStyleSheet(QStringLiteral("#img3 { background-color: white; }"));
    // The module that refused the credentials: a title bar may cut it from the window's title.
    m_moduleLabel = new QLabel(this);
    m_moduleLabel->setObjectName(QStringLiteral("lbl_Module"));
    m_moduleLabel->setContentsMargins(12, 10, 12, 0);
    m_moduleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_moduleLabel->hide();
    ui->lay_Log->insertWidget(0, m_moduleLabel);

    // FillLogDialog: the run-time values, once.
    ui->edt_UsrName->setText(FromSystemBytes(m_userName));
    ui->edt_Paswd->setText(FromSystemBytes(m_password));
    applyTexts();

    connect(ui->btn_OK, &QPushButton::clicked, this, &Tfrm_Log::btn_OKClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &Tfrm_Log::btn_CancelClick);
}

Tfrm_Log::~Tfrm_Log() = default;

void Tfrm_Log::applyTexts() {
    setWindowTitle(LookupText("lang_Log_Title"));
    ui->btn_OK->setText(LookupText("lang_Log_OK"));
    ui->btn_Cancel->setText(LookupText("lang_Log_Cancel"));
    // The fields have icons, not labels: screen readers get the names of the two values.
    ui->edt_UsrName->setAccessibleName(FieldNameOf("lang_Lbl_UserName"));
    ui->edt_Paswd->setAccessibleName(FieldNameOf("lang_Lbl_Password"));
    showModule();
}

void Tfrm_Log::showModule() {
    m_moduleLabel->setText(LookupText("lang_Log_ForModule").arg(m_module));
    m_moduleLabel->setVisible(!m_module.isEmpty());
    FitDialogSize(this, QSize(322, 145));
}

int Tfrm_Log::openFromMenu() {
    setWindowTitle(LookupText("lang_Log_Title"));
    m_module.clear();
    showModule();
    return exec();
}

void Tfrm_Log::openOnCredentialError(const QString& module) {
    setWindowTitle(module.isEmpty() ? LookupText("lang_Hint_PswdErr")
                                    : LookupText("lang_Hint_PswdErr") + QLatin1Char(' ') + module);
    m_module = module;
    showModule();
    setModal(false);
    show();
    raise();
    activateWindow();
    // The password is what to type again: it waits selected, whichever field had the focus before,
    // now and when the window manager activates the dialog.
    ui->edt_Paswd->setFocus();
    ui->edt_Paswd->selectAll();
    if (!isActiveWindow())
        new PasswordFirst(this, ui->edt_Paswd);
}

void Tfrm_Log::showCredentials(const QByteArray& userName, const QByteArray& password) {
    ui->edt_UsrName->setText(FromSystemBytes(userName));
    ui->edt_Paswd->setText(FromSystemBytes(password));
}

void Tfrm_Log::btn_OKClick() {
    // Stored exactly as typed; spaces are dropped only when a frame is built.
    m_userName = ToSystemBytes(ui->edt_UsrName->text());
    m_password = ToSystemBytes(ui->edt_Paswd->text());
    accept();
}

void Tfrm_Log::btn_CancelClick() {
    reject();
}

} // namespace vyr
