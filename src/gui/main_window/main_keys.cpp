#include "gui/main_window/main_keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>

#include <vector>

#include "core/lang/text_lookup.h"
#include "gui/widgets/gbk.h"
#include "gui/widgets/mnemonics.h"

namespace vyr {

namespace {

// A control and the key of its text in the language table.
struct KeyedControl {
    const char* name;
    const char* textKey;
};

// The push buttons, in the order they are given keys. The three ports' save buttons are one (each on
// its own tab).
constexpr KeyedControl Buttons[] = {
    {"btn_Search", "lang_Btn_SearchDev"},  {"btn_Open", "lang_Btn_OpenDev"},
    {"btn_Read", "lang_Btn_ReadConfig"},   {"btn_ReadTemp", "lang_Btn_ReadTempConfig"},
    {"btn_Reset", "lang_Btn_Reset"},       {"btn_SaveConfig", "lang_Btn_SaveConfig"},
    {"btn_Default", "lang_Btn_Default"},   {"btn_BaseSave", "lang_Btn_BaseSave"},
    {"btn_SaveCOM%1", "lang_Btn_SaveCOM0"}, {"btn_ExportCsv", "lang_Btn_ExportCsv"},
};

constexpr KeyedControl BaseLabels[] = {
    {"lbl_LocationURLPort", "lang_Lbl_UPNPPort"}, {"lbl_HTTPServerPort", "lang_Lbl_HTTPPort"},
    {"lbl_Id", "lang_Lbl_DevID"},                 {"lbl_IdType", "lang_Lbl_DevIDType"},
    {"lbl_username", "lang_Lbl_UserName"},        {"lbl_password", "lang_Lbl_Password"},
    {"lbl_ModName", "lang_Lbl_DevName"},          {"lbl_UserMAC", "lang_Lbl_MAC"},
    {"lbl_AddrType", "lang_Lbl_IPType"},          {"lbl_StaticIP", "lang_Lbl_StaticIP"},
    {"lbl_GatewayIP", "lang_Lbl_Gateway"},        {"lbl_SubnetMask", "lang_Lbl_SubnetMask"},
};

// A port tab's labels, then the filter's. The last two are the ones left to share a key: the label of
// the three parity, data and stop bit boxes, and the filter's (Ctrl+F reaches it too).
constexpr KeyedControl PortLabels[] = {
    {"lbl_BaudRate%1", "lang_Lbl_Baudrate"},    {"lbl_FlowControl%1", "lang_Lbl_FlowControl"},
    {"lbl_LocalPort%1", "lang_Lbl_LocalPort"},  {"lbl_RemotePort%1", "lang_Lbl_RemotePort"},
    {"lbl_WorkMode%1", "lang_Lbl_WorkMode"},    {"lbl_TCPSvrCount%1", "lang_Lbl_TCPSvrCount"},
    {"lbl_TCPStyle%1", "lang_Lbl_TCPStyle"},    {"lbl_ModbusTCP%1", "lang_Lbl_ModbusTCP"},
    {"lbl_RemoteIP%1", "lang_Lbl_RemoteIP"},    {"lbl_UARTTime%1", "lang_Lbl_PackTime"},
    {"lbl_UARTLength%1", "lang_Lbl_PackLen"},   {"lbl_PDS%1", "lang_Lbl_PDS"},
    {"lbl_Filter", "lang_Lbl_Filter"},
};

QString EnglishOf(const char* textKey) {
    return FromGbk(TextLookupIn(textKey, false));
}

QString TextOf(QObject* control) {
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    return {};
}

void SetTextOf(QObject* control, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
}

// Gives keys to one set of controls; a name with "%1" stands for the control of each port.
void GiveKeys(QWidget* window, const std::vector<KeyedControl>& controls, QSet<QChar>& used,
              const QSet<QChar>& neverShared) {
    QStringList english;
    for (const KeyedControl& control : controls)
        english << EnglishOf(control.textKey);
    const QList<QChar> keys = ChooseKeys(english, used, neverShared);
    qsizetype i = 0;
    for (const KeyedControl& control : controls) {
        const QString name = QString::fromLatin1(control.name);
        const QStringList names = name.contains(QLatin1String("%1"))
                                      ? QStringList{name.arg(0), name.arg(1), name.arg(2)}
                                      : QStringList{name};
        for (const QString& each : names)
            if (QObject* found = window->findChild<QObject*>(each))
                SetTextOf(found, WithKey(TextOf(found), keys[i]));
        ++i;
    }
}

template <size_t N> std::vector<KeyedControl> AsList(const KeyedControl (&table)[N]) {
    return std::vector<KeyedControl>(std::begin(table), std::end(table));
}

} // namespace

MainKeys::MainKeys(QWidget* window) : QObject(window), m_window(window) {
    // F5 searches, as a click of the search button does (nothing while the button is disabled).
    auto* search = new QShortcut(QKeySequence(Qt::Key_F5), window);
    search->setObjectName(QStringLiteral("key_Search"));
    connect(search, &QShortcut::activated, this, [window] {
        if (auto* button = window->findChild<QPushButton*>(QStringLiteral("btn_Search")); button && button->isEnabled())
            button->click();
    });
    // Ctrl+F goes to the filter of the device list.
    auto* filter = new QShortcut(QKeySequence::Find, window);
    filter->setObjectName(QStringLiteral("key_Filter"));
    connect(filter, &QShortcut::activated, this, [window] {
        if (auto* edit = window->findChild<QLineEdit*>(QStringLiteral("edt_Filter"))) {
            edit->setFocus(Qt::ShortcutFocusReason);
            edit->selectAll();
        }
    });
    if (auto* edit = window->findChild<QLineEdit*>(QStringLiteral("edt_Filter")))
        edit->setPlaceholderText(QKeySequence(QKeySequence::Find).toString(QKeySequence::NativeText));
}

void MainKeys::apply() {
    QSet<QChar> used;
    if (auto* bar = m_window->findChild<QMenuBar*>())
        for (QAction* item : bar->actions())
            used.unite(MnemonicLetters(item->text()));
    GiveKeys(m_window, AsList(Buttons), used, {});
    // Buttons and menus never share their keys.
    const QSet<QChar> neverShared = used;
    // The base group's labels and a port tab's are seen together: one choice.
    std::vector<KeyedControl> labels(std::begin(BaseLabels), std::end(BaseLabels));
    labels.insert(labels.end(), std::begin(PortLabels), std::end(PortLabels));
    GiveKeys(m_window, labels, used, neverShared);
    // The check box of each tab takes a key only while one is free.
    QStringList rfc{EnglishOf("lang_Chkbox_RFC22170")};
    const QList<QChar> rfcKey = ChooseKeys(rfc, used, neverShared, false);
    for (int port = 0; port < 3; ++port)
        if (auto* box = m_window->findChild<QAbstractButton*>(QStringLiteral("chk_RFC2217%1").arg(port)))
            box->setText(WithKey(box->text(), rfcKey.value(0)));
    for (QMenu* menu : m_window->findChildren<QMenu*>())
        if (menu->property("KeptKeys").toBool())
            applyMenu(menu);
}

void MainKeys::keepMenuKeys(QMenu* menu) {
    menu->setProperty("KeptKeys", true);
    menu->installEventFilter(this);
    applyMenu(menu);
}

bool MainKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!m_applyingMenu && (type == QEvent::ActionAdded || type == QEvent::ActionChanged))
        if (auto* menu = qobject_cast<QMenu*>(watched))
            applyMenu(menu);
    return QObject::eventFilter(watched, event);
}

void MainKeys::applyMenu(QMenu* menu) {
    // All items again, in menu order, so that an item keeps its key whichever changed.
    m_applyingMenu = true;
    QList<QAction*> items;
    QStringList plain, english;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator() || item->text().isEmpty())
            continue;
        items << item;
        plain << WithoutKey(item->text());
        english << FromGbk(TextLookupIn(ToGbk(plain.last()), false));
    }
    QSet<QChar> used;
    const QList<QChar> keys = ChooseKeys(english, used);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString text = WithKey(plain[i], keys[i]);
        if (items[i]->text() != text)
            items[i]->setText(text);
    }
    m_applyingMenu = false;
}

} // namespace vyr
