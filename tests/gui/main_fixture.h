#pragma once
// A main window on a temporary settings folder, with a recording transport and answered dialogs.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

#include "core/net_address/host_address.h"
#include "core/protocol/search_reply.h"
#include "core/settings/settings_image.h"
#include "gui/main_window/frm_main.h"
#include "gui/main_window/main_edit_text.h"
#include "gui/app/main_windows.h"
#include "gui/widgets/mnemonics.h"
#include "net/fake_transport.h"

namespace vyr::test {

// The host's own address in these tests, and a module's.
inline const vyr::HostAddress OwnAddress(QStringLiteral("10.77.0.1"));
inline const vyr::HostAddress ModuleAddress(QStringLiteral("10.77.1.2"));

struct MainFixture {
    QTemporaryDir dir;
    QStringList messageBoxes;          // texts of the message boxes shown
    QStringList inputAnswers;          // answers of the next input boxes (the default text when empty)
    QList<QUrl> openedUrls;            // web pages opened
    bool browserOpens = true;          // whether a browser takes the pages
    QStringList questions;             // texts of the questions asked
    QList<bool> questionAnswers;       // answers of the next questions (Yes when empty)
    QString bindError;                 // what the next endpoints answer to bind
    int transportsMade = 0;            // endpoints created so far
    QPointer<FakeTransport> transport; // the current endpoint
    bool chineseLocale = false;
    Clock* clock = nullptr;            // the window's clock (null: a steady one)
    QStringList saveFailures;                   // errors shown when program.ini could not be written
    QList<SaveFailedChoice> saveFailedAnswers;  // what the operator chooses then (stay open when empty)
    std::function<void()> whileSaveFailedShown; // what happens while that message box stands
    QStringList saveFileAnswers;                // files chosen in the next save dialogs (cancel when empty)

    QString folder() const { return dir.path(); }
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }

    void writeFile(const QString& name, const QByteArray& text) const {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    MainOptions options() {
        MainOptions o;
        o.settingsFolder = dir.path();
        QProcessEnvironment env;
        env.insert(QStringLiteral("LANG"),
                   chineseLocale ? QStringLiteral("zh_CN.UTF-8") : QStringLiteral("en_US.UTF-8"));
        o.environment = env;
        o.clock = clock;
        o.hooks.makeTransport = [this] {
            auto t = std::make_unique<FakeTransport>();
            t->bindError = bindError;
            transport = t.get();
            ++transportsMade;
            return std::unique_ptr<DatagramTransport>(std::move(t));
        };
        o.hooks.messageBox = [this](const QString& text) { messageBoxes.append(text); };
        o.hooks.inputBox = [this](const QString&, const QString&, const QString& text) {
            return inputAnswers.isEmpty() ? text : inputAnswers.takeFirst();
        };
        o.hooks.openUrl = [this](const QUrl& url) {
            openedUrls.append(url);
            return browserOpens;
        };
        o.hooks.question = [this](const QString& text) {
            questions.append(text);
            return questionAnswers.isEmpty() ? true : questionAnswers.takeFirst();
        };
        o.hooks.saveFailedBox = [this](const QString& error) {
            saveFailures.append(error);
            if (whileSaveFailedShown)
                whileSaveFailedShown();
            return saveFailedAnswers.isEmpty() ? SaveFailedChoice::StayOpen : saveFailedAnswers.takeFirst();
        };
        o.hooks.saveFileName = [this](const QString&, const QString&) {
            return saveFileAnswers.isEmpty() ? QString() : saveFileAnswers.takeFirst();
        };
        o.hooks.localAddresses = [] { return QList<vyr::HostAddress>{vyr::HostAddress::LocalHost, OwnAddress}; };
        return o;
    }

    std::unique_ptr<Tfrm_Main> makeMain() { return std::make_unique<Tfrm_Main>(options()); }
    MainWindows makeAll() { return CreateMainWindows(options()); }
};

template <typename T> T* Find(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

inline QString Text(QWidget* window, const char* name) {
    if (auto* label = window->findChild<QLabel*>(QString::fromLatin1(name)))
        return label->text();
    return Find<QLineEdit>(window, name)->text();
}

// Puts a text into an edit as the program does (in full, whatever the typing limit).
inline void Put(QWidget* window, const char* name, const QString& text) {
    SetEditText(Find<QLineEdit>(window, name), text);
}

inline void Click(QWidget* window, const char* name) {
    Find<QPushButton>(window, name)->click();
}

// As if a module had sent the datagram.
inline void Receive(Tfrm_Main& window, const QByteArray& datagram) {
    window.DispatchReply(datagram, ModuleAddress, 1901);
}

// As if the module at this address had sent the datagram.
inline void ReceiveFrom(Tfrm_Main& window, const QByteArray& datagram, const char* address) {
    window.DispatchReply(datagram, vyr::HostAddress(QString::fromLatin1(address)), 1901);
}

inline QByteArray SearchReplyOf(const char* ip, const char* mac, uint16_t version = 2002, const char* name = "VYR") {
    return MakeSearchReply(ip, mac, name, version);
}

// Lists a module and clicks its row (a module of version 2002 or later is read at once).
inline void SelectModule(Tfrm_Main& window, const char* ip = "10.77.1.2", const char* mac = "00 11 22 33 44 55",
                         uint16_t version = 2002) {
    Receive(window, SearchReplyOf(ip, mac, version));
    auto* list = Find<QTreeView>(&window, "lv1");
    const QModelIndex row = list->model()->index(list->model()->rowCount() - 1, 0);
    list->setCurrentIndex(row);
    emit list->clicked(row);
}

// Lists and selects a module whose read answers with the values the form holds now (program.ini's at
// start-up): the form then belongs to that module, and a save sends what it showed before.
inline void SelectAndReadAsShown(Tfrm_Main& window, const char* ip = "10.77.1.2",
                                 const char* mac = "00 11 22 33 44 55") {
    const BaseForm base = window.readBaseForm();
    std::array<PortForm, 3> ports;
    for (int port = 0; port < 3; ++port)
        ports[port] = window.readPortForm(port);
    SelectModule(window, ip, mac);
    Receive(window, MakeSettingsReply(SettingsImage{}, DeviceType3Port));
    window.showBaseForm(base);
    for (int port = 0; port < 3; ++port)
        window.showPortForm(port, ports[port]);
    window.ApplyAllWorkModeRules();
}

// The operator chooses an item of a drop-down box.
inline void Choose(QWidget* window, const char* name, int index) {
    auto* box = Find<QComboBox>(window, name);
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace vyr::test
