#include "gui/frm_main.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "core/lang/text_lookup.h"
#include "core/settings/ini_file.h"
#include "gui/main_edit_text.h"
#include "net/config_endpoint.h"
#include "net/local_addresses.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

// Client area of the window as designed; the layout may only make it larger.
constexpr int DesignedClientWidth = 683;
constexpr int DesignedClientHeight = 496;
constexpr int ReplyTimeoutMs = 3000;

template <typename T> T* Child(QObject* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    Q_ASSERT_X(found, "Tfrm_Main", qPrintable(name));
    return found;
}

void FillDefaultHooks(MainHooks& hooks, QWidget* owner) {
    if (!hooks.makeTransport)
        hooks.makeTransport = [] { return std::make_unique<ConfigEndpoint>(); };
    if (!hooks.messageBox)
        hooks.messageBox = [owner](const QString& text) {
            QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok,
                            owner);
            box.exec();
        };
    if (!hooks.inputBox)
        hooks.inputBox = [owner](const QString& title, const QString& prompt, const QString& text) {
            bool ok = false;
            const QString answer = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, text, &ok);
            return ok ? answer : text;
        };
    if (!hooks.openUrl)
        hooks.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!hooks.localAddresses)
        hooks.localAddresses = [] { return AllLocalIpv4Addresses(); };
}

} // namespace

Tfrm_Main::Tfrm_Main(MainOptions options, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Tfrm_Main>()), m_options(std::move(options)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    FillDefaultHooks(m_options.hooks, this);
    findControls();
    setupStatusBar();
    m_replyTimer = new QTimer(this);
    m_replyTimer->setObjectName(QStringLiteral("tmr_Overtmr"));
    m_replyTimer->setSingleShot(true);
    m_replyTimer->setInterval(ReplyTimeoutMs);
    connectHandlers();

    // The creation sequence: language list, program.ini, texts, application title, endpoint,
    // device entry list. The endpoint's port text is therefore the last one written at start.
    CreateLangList(m_options.settingsFolder, m_options.environment);
    LoadSettingsFile();
    ApplyMainTexts();
    QGuiApplication::setApplicationDisplayName(windowTitle());
    OpenEndpoint();
    m_deviceEntries.clear();
}

Tfrm_Main::~Tfrm_Main() = default;

void Tfrm_Main::attachDialogs(Tfrm_About* about, Tfrm_Log* log, Tfrm_Upgrade* upgrade) {
    m_about = about;
    m_log = log;
    m_upgrade = upgrade;
}

void Tfrm_Main::findControls() {
    for (int n = 0; n < 3; ++n) {
        PortTab& t = m_ports[n];
        const QString d = QString::number(n);
        t.sheet = ui->pgc1->widget(n);
        t.baudRate = Child<QComboBox>(this, "cbb_BaudRate" + d);
        t.parity = Child<QComboBox>(this, "cbb_P" + d);
        t.dataBits = Child<QComboBox>(this, "cbb_D" + d);
        t.stopBits = Child<QComboBox>(this, "cbb_S" + d);
        t.flowControl = Child<QComboBox>(this, "cbb_FlowControl" + d);
        t.workMode = Child<QComboBox>(this, "cbb_WorkMode" + d);
        t.tcpStyle = Child<QComboBox>(this, "cbb_TCPStyle" + d);
        t.modbus = Child<QComboBox>(this, "cbb_ModbusTCP" + d);
        t.localPort = Child<QLineEdit>(this, "edt_LocalPort" + d);
        t.remotePort = Child<QLineEdit>(this, "edt_RemotePort" + d);
        t.tcpSvrCount = Child<QLineEdit>(this, "edt_TCPSvrCount" + d);
        t.remoteIp = Child<QLineEdit>(this, "edt_RemoteIP" + d);
        t.uartTime = Child<QLineEdit>(this, "edt_UARTTime" + d);
        t.uartLength = Child<QLineEdit>(this, "edt_UARTLength" + d);
        t.rfc2217 = Child<QCheckBox>(this, "chk_RFC2217" + d);
        t.save = Child<QPushButton>(this, "btn_SaveCOM" + d);
        t.lblBaudRate = Child<QLabel>(this, "lbl_BaudRate" + d);
        t.lblPds = Child<QLabel>(this, "lbl_PDS" + d);
        t.lblFlowControl = Child<QLabel>(this, "lbl_FlowControl" + d);
        t.lblLocalPort = Child<QLabel>(this, "lbl_LocalPort" + d);
        t.lblRemotePort = Child<QLabel>(this, "lbl_RemotePort" + d);
        t.lblWorkMode = Child<QLabel>(this, "lbl_WorkMode" + d);
        t.lblTcpSvrCount = Child<QLabel>(this, "lbl_TCPSvrCount" + d);
        t.lblTcpSvrCountInfo = Child<QLabel>(this, "lbl_TCPSvrCount_Info" + d);
        t.lblTcpStyle = Child<QLabel>(this, "lbl_TCPStyle" + d);
        t.lblModbus = Child<QLabel>(this, "lbl_ModbusTCP" + d);
        t.lblRemoteIp = Child<QLabel>(this, "lbl_RemoteIP" + d);
        t.lblUartTime = Child<QLabel>(this, "lbl_UARTTime" + d);
        t.lblUartLength = Child<QLabel>(this, "lbl_UARTLength" + d);
        t.lblUartTimeInfo = Child<QLabel>(this, "lbl_UARTTime_Info" + d);
        t.lblUartLengthInfo = Child<QLabel>(this, "lbl_UARTLength_Info" + d);
        // The style list's texts come from the language table; its width follows them.
        t.tcpStyle->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    ui->cbb_AddrType->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    // The separator of the device menu is the fourth item, mniN5.
    const QList<QAction*> deviceItems = ui->mniN1->actions();
    for (QAction* item : deviceItems)
        if (item->isSeparator())
            item->setObjectName(QStringLiteral("mniN5"));
    ui->mniN1->menuAction()->setObjectName(QStringLiteral("mniN1"));

    // The device list's columns as designed.
    ui->lv1->setColumnWidth(0, 68 + 20);
    ui->lv1->setColumnWidth(1, 102);
    ui->lv1->setColumnWidth(2, 93 + 30);
    ui->lv1->setColumnWidth(3, 46);

    // Edits of addresses and names are wide enough to show a whole address in the platform's font.
    const int addressWidth = fontMetrics().horizontalAdvance(QStringLiteral("FF FF FF FF FF FF")) + 12;
    for (QLineEdit* edit : {ui->edt_ModName, ui->edt_UserMAC, ui->edt_StaticIP, ui->edt_GatewayIP, ui->edt_SubnetMask})
        edit->setMinimumWidth(addressWidth);

    // Typing limits apply to typing only (see main_edit_text.h).
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        InstallTypingLimit(edit);
}

void Tfrm_Main::setupStatusBar() {
    // Three panels, left to right, 300, 200 and 100 px at least.
    const std::array<std::pair<const char*, int>, 3> panels = {
        {{"MessagePanel", 300}, {"SearchPanel", 200}, {"PortPanel", 100}}};
    std::array<QLabel*, 3> labels{};
    for (size_t i = 0; i < panels.size(); ++i) {
        labels[i] = new QLabel(ui->stat);
        labels[i]->setObjectName(QString::fromLatin1(panels[i].first));
        labels[i]->setMinimumWidth(panels[i].second);
        labels[i]->setFrameShape(QFrame::Panel);
        labels[i]->setFrameShadow(QFrame::Sunken);
        ui->stat->addWidget(labels[i], i == 0 ? 3 : (i == 1 ? 2 : 1));
    }
    m_messagePanel = labels[0];
    m_searchPanel = labels[1];
    m_portPanel = labels[2];
}

void Tfrm_Main::connectHandlers() {
    for (QPushButton* b : {ui->btn_Search, ui->btn_Open})
        connect(b, &QPushButton::clicked, this, [this, b] { btn_SearchClick(b); });
    for (QPushButton* b : {ui->btn_BaseSave, ui->btn_SaveCOM0, ui->btn_SaveCOM1, ui->btn_SaveCOM2, ui->btn_Reset,
                           ui->btn_Read, ui->btn_ReadTemp, ui->btn_SaveConfig})
        connect(b, &QPushButton::clicked, this, [this, b] { btn_SetClick(b); });
    connect(ui->btn_Default, &QPushButton::clicked, this, &Tfrm_Main::btn_DefaultClick);
    connect(ui->lv1, &QTreeWidget::itemClicked, this, [this] { lv1Click(); });

    // Only the operator's choice counts as a change: activated is not emitted for a selection made
    // by the program, so the loaders call the rules themselves.
    connect(ui->cbb_AddrType, &QComboBox::activated, this, &Tfrm_Main::cbb_AddrTypeChange);
    for (PortTab& t : m_ports) {
        QComboBox* box = t.workMode;
        connect(box, &QComboBox::activated, this, [this, box] { cbb_WorkModeChange(box); });
    }

    for (QAction* item : {ui->mniN3, ui->mniN4, ui->mniN7, ui->mniN6})
        connect(item, &QAction::triggered, this, [this, item] { mniN3Click(item); });
    connect(ui->mniN2, &QAction::triggered, this, &Tfrm_Main::mniN2Click);
    connect(ui->mniEnglish1, &QAction::triggered, this, &Tfrm_Main::mniEnglish1Click);
    connect(m_replyTimer, &QTimer::timeout, this, &Tfrm_Main::tmr_OvertmrTimer);
}

void Tfrm_Main::fitWindowToTexts() {
    // The designed size, grown where the current texts and font need more room, so that no caption
    // is cut in either language.
    // A minimum size set on a widget replaces what its contents need, so each region's designed
    // size is widened to its contents first.
    const std::array<std::pair<QWidget*, QSize>, 3> regions = {{
        {ui->grp_SearchList, QSize(351, 264)},
        {ui->grp_BaseSave, QSize(351, 201)},
        {ui->pgc1, QSize(312, 465)},
    }};
    for (const auto& [region, size] : regions) {
        region->setMinimumSize(0, 0);
        region->setMinimumSize(size.expandedTo(region->minimumSizeHint()));
    }
    centralWidget()->layout()->activate();
    const QSize designed(DesignedClientWidth, DesignedClientHeight + menuBar()->sizeHint().height());
    setFixedSize(designed.expandedTo(minimumSizeHint()));
}

void Tfrm_Main::showMessage(const QString& text) {
    m_options.hooks.messageBox(text);
}

void Tfrm_Main::setPanel(QLabel* panel, const QString& text) {
    panel->setText(text);
}

void Tfrm_Main::showEvent(QShowEvent* event) {
    // The style is complete only now; the size is checked against the texts once more.
    fitWindowToTexts();
    QMainWindow::showEvent(event);
}

void Tfrm_Main::closeEvent(QCloseEvent* event) {
    // The closing sequence: the device entries, program.ini, the language list. A failed write keeps
    // the window open; a later closing runs the sequence again, and each step is safe to repeat.
    m_deviceEntries.clear();
    if (const std::optional<QString> error = SaveSettingsFile()) {
        showMessage(*error);
        event->ignore();
        return;
    }
    if (!m_langListFreed) {
        FreeLangList();
        m_langListFreed = true;
    }
    event->accept();
    emit closed();
}

} // namespace vyr
