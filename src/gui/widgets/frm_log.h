#pragma once
#include <QByteArray>
#include <QDialog>

#include <memory>

class QLabel;

namespace Ui {
class Tfrm_Log;
}

namespace vyr {

// The user name and password dialog: edits the credentials that every configuration frame carries.
// The fields are filled once, at creation, from the run-time values; OK stores the field texts back
// into them exactly as typed, Cancel stores nothing and leaves the typed texts in the fields.
class Tfrm_Log : public QDialog {
    Q_OBJECT
public:
    // configUserName and configPassword are the run-time ConfigUserName and ConfigPassword (GBK byte
    // strings); they must outlive the dialog.
    Tfrm_Log(QByteArray& configUserName, QByteArray& configPassword, QWidget* parent = nullptr);
    ~Tfrm_Log() override;

    // ApplyLogTexts: window title and the two button captions of the current language.
    void applyTexts();

    // From the main menu: titled "lang_Log_Title", shown modally. Returns the dialog's result.
    int openFromMenu();
    // On a reply that reports wrong credentials: titled "lang_Hint_PswdErr" and the module that
    // refused them ("10.77.1.16  02 77 01 01 00 10"), shown without blocking.
    void openOnCredentialError(const QString& module = {});
    // Shows these credentials in the fields (those a module refused, or the window's own again), so
    // that OK without retyping never sends one module's password to another.
    void showCredentials(const QByteArray& userName, const QByteArray& password);

private:
    void btn_OKClick();
    void btn_CancelClick();

    void showModule();

    std::unique_ptr<Ui::Tfrm_Log> ui;
    QLabel* m_moduleLabel = nullptr; // the module that refused the credentials, above the fields
    QString m_module;
    QByteArray& m_userName;
    QByteArray& m_password;
};

} // namespace vyr
