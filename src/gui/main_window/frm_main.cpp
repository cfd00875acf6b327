#include "gui/main_window/frm_main.h"
#include "gui/widgets/frm_log.h"
#include "client/module_commands.h"
#include "gui/main_window/module_login.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include "core/lang/text_lookup.h"
#include "core/settings/ini_file.h"
#include "core/settings/password_protection.h"
#include "gui/app/application_title.h"
#include "gui/main_window/device_list_menu.h"
#include "gui/widgets/cjk_caption_font.h"
#include "gui/widgets/gbk.h"
#include "gui/app/key_file_notice.h"
#include "gui/main_window/main_edit_text.h"
#include "gui/main_window/main_keys.h"
#include "gui/widgets/message_box.h"
#include "gui/app/window_icon.h"
#include "net/clock.h"
#include "net/config_endpoint.h"
#include "net/local_addresses.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

// Client area of the window as designed; the layout may only make it larger.
constexpr int DesignedClientWidth = 683;
constexpr int DesignedClientHeight = 496;
constexpr int ReplyTimeoutMs = 3000;
// Local addresses are asked for at most once a second, not once per datagram.
constexpr int LocalAddressesMaxAgeMs = 1000;

template <typename T> T* Child(QObject* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    Q_ASSERT_X(found, "Tfrm_Main", qPrintable(name));
    return found;
}

void FillDefaultHooks(MainHooks& hooks, QWidget* owner) {
    if (!hooks.makeTransport)
        hooks.makeTransport = [] { return std::make_unique<ConfigEndpoint>(); };
    if (!hooks.messageBox)
        hooks.messageBox = [owner](const QString& text) { ShowMessage(owner, text); };
    if (!hooks.saveFailedBox)
        hooks.saveFailedBox = [owner](const QString& error) {
            QMessageBox box(QMessageBox::Warning, ApplicationTitle(),
                            UnbrokenText(error + QLatin1Char('\n') + LookupText("lang_Hint_SaveFailedChoice")),
                            QMessageBox::NoButton, owner);
            QPushButton* again = box.addButton(LookupText("lang_Btn_TryAgain"), QMessageBox::AcceptRole);
            QPushButton* discard =
                box.addButton(LookupText("lang_Btn_CloseWithoutSaving"), QMessageBox::DestructiveRole);
            QPushButton* stay = box.addButton(LookupText("lang_Btn_StayOpen"), QMessageBox::RejectRole);
            box.setDefaultButton(again);
            box.setEscapeButton(stay);
            FitTitle(box);
            box.exec();
            if (box.clickedButton() == again)
                return SaveFailedChoice::TryAgain;
            if (box.clickedButton() == discard)
                return SaveFailedChoice::CloseWithoutSaving;
            return SaveFailedChoice::StayOpen;
        };
    if (!hooks.inputBox)
        hooks.inputBox = [owner](const QString& title, const QString& prompt, const QString& text) {
            bool ok = false;
            const QString answer = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, text, &ok);
            return ok ? answer : text;
        };
    if (!hooks.openUrl)
        hooks.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!hooks.question)
        hooks.question = [owner](const QString& text) { return AskYesNo(owner, text); };
    if (!hooks.localAddresses)
        hooks.localAddresses = [] { return AllLocalIpv4Addresses(); };
    if (!hooks.saveFileName)
        hooks.saveFileName = [owner](const QString& title, const QString& suggested) {
            return QFileDialog::getSaveFileName(owner, title, suggested, QStringLiteral("CSV (*.csv)"));
        };
}

} // namespace

Tfrm_Main::Tfrm_Main(MainOptions options, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Tfrm_Main>()), m_options(std::move(options)) {
    ui->setupUi(this);
    // Before anything measures the menu bar: its "中文(&L)" comes from the built-in caption font.
    AddCjkCaptionFont(ui->mm1);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    FillDefaultHooks(m_options.hooks, this);
    m_clock = m_options.clock ? m_options.clock : new SteadyClock(this);
    m_walkSettle = new Alarm(*m_clock, this);
    connect(m_walkSettle, &Alarm::expired, this, &Tfrm_Main::walkRested);
    findControls();
    m_keys = new MainKeys(this);
    m_keys->keepMenuKeys(ui->mniN1);
    m_listMenu = new DeviceListMenu(ui->lv1, this);
    m_keys->keepMenuKeys(m_listMenu->menu());
    setupStatusBar();
    setupGrowth();
    m_replyTimer = new QTimer(this);
    m_replyTimer->setObjectName(QStringLiteral("tmr_Overtmr"));
    m_replyTimer->setSingleShot(true);
    m_replyTimer->setInterval(ReplyTimeoutMs);
    m_commands = std::make_unique<ModuleCommands>();
    m_login = std::make_unique<ModuleLogin>(m_configUserName, m_configPassword, m_options.settingsFolder);
    // Every window of the program shows the program's icon.
    QApplication::setWindowIcon(WindowIcon());
    setWindowIcon(QApplication::windowIcon());
    connectHandlers();

    // The creation sequence: language list, program.ini, texts, application title, endpoint,
    // device entry list. The endpoint's port text is therefore the last one written at start.
    // Start-up goes on without lang.txt when it cannot be written (the built-in texts serve every
    // key); the failure is reported on the error stream, as the next start tries again.
    if (CreateLangList(m_options.settingsFolder, m_options.environment) == LangFileOutcome::NotCreated)
        qWarning("vyrconfig: lang.txt could not be written in %s", qUtf8Printable(m_options.settingsFolder));
    // Before program.ini's passwords are opened with them: a key file that others could read is made
    // private again (or not used), and the operator is told once the window is up.
    const QList<KeyFileExposure> exposedKeys =
        PasswordProtection::ForSettingsFolder(m_options.settingsFolder).checkKeyFiles();
    LoadSettingsFile();
    applyQtTranslations();
    ApplyMainTexts();
    // The application's title (message boxes); not Qt's display name, which the window system would
    // append to every dialog's title.
    SetApplicationTitle(windowTitle());
    OpenEndpoint();
    m_feed->forgetEntries();
    if (!exposedKeys.isEmpty())
        QTimer::singleShot(0, this, [this, text = KeyFileNoticeText(exposedKeys)] { m_options.hooks.messageBox(text); });
}

Tfrm_Main::~Tfrm_Main() = default;

void Tfrm_Main::attachDialogs(WindowOnDemand<Tfrm_About> about, WindowOnDemand<Tfrm_Log> log,
                              WindowOnDemand<Tfrm_Upgrade> upgrade) {
    m_about = std::move(about);
    m_log = std::move(log);
    m_upgrade = std::move(upgrade);
}

Tfrm_Log* Tfrm_Main::credentialsDialog() {
    Tfrm_Log* log = m_log.get();
    if (log && log != m_logWired) {
        // New credentials given after a module refused them are that module's own (the window's stay
        // for the others), and the refused command runs again with them.
        m_logWired = log;
        connect(log, &QDialog::accepted, this, [this, log] {
            const std::function<void()> rerun = m_login->accepted();
            log->showCredentials(m_configUserName, m_configPassword); // the window's own again
            if (rerun)
                rerun();
        });
        connect(log, &QDialog::rejected, this, [this] { m_login->rejected(); });
    }
    return log;
}

void Tfrm_Main::findControls() {
    for (int n = 0; n < 3; ++n) {
        PortTab& t = m_ports[n];
        const QString d = QString::number(n);
        t.sheet = ui->pgc1->widget(n);
        // Each port's controls are looked for on its own tab sheet, not through the whole window.
        QWidget* const sheet = t.sheet;
        t.baudRate = Child<QComboBox>(sheet, "cbb_BaudRate" + d);
        t.parity = Child<QComboBox>(sheet, "cbb_P" + d);
        t.dataBits = Child<QComboBox>(sheet, "cbb_D" + d);
        t.stopBits = Child<QComboBox>(sheet, "cbb_S" + d);
        t.flowControl = Child<QComboBox>(sheet, "cbb_FlowControl" + d);
        t.workMode = Child<QComboBox>(sheet, "cbb_WorkMode" + d);
        t.tcpStyle = Child<QComboBox>(sheet, "cbb_TCPStyle" + d);
        t.modbus = Child<QComboBox>(sheet, "cbb_ModbusTCP" + d);
        t.localPort = Child<QLineEdit>(sheet, "edt_LocalPort" + d);
        t.remotePort = Child<QLineEdit>(sheet, "edt_RemotePort" + d);
        t.tcpSvrCount = Child<QLineEdit>(sheet, "edt_TCPSvrCount" + d);
        t.remoteIp = Child<QLineEdit>(sheet, "edt_RemoteIP" + d);
        t.uartTime = Child<QLineEdit>(sheet, "edt_UARTTime" + d);
        t.uartLength = Child<QLineEdit>(sheet, "edt_UARTLength" + d);
        t.rfc2217 = Child<QCheckBox>(sheet, "chk_RFC2217" + d);
        t.save = Child<QPushButton>(sheet, "btn_SaveCOM" + d);
        t.lblBaudRate = Child<QLabel>(sheet, "lbl_BaudRate" + d);
        t.lblPds = Child<QLabel>(sheet, "lbl_PDS" + d);
        t.lblFlowControl = Child<QLabel>(sheet, "lbl_FlowControl" + d);
        t.lblLocalPort = Child<QLabel>(sheet, "lbl_LocalPort" + d);
        t.lblRemotePort = Child<QLabel>(sheet, "lbl_RemotePort" + d);
        t.lblWorkMode = Child<QLabel>(sheet, "lbl_WorkMode" + d);
        t.lblTcpSvrCount = Child<QLabel>(sheet, "lbl_TCPSvrCount" + d);
        t.lblTcpSvrCountInfo = Child<QLabel>(sheet, "lbl_TCPSvrCount_Info" + d);
        t.lblTcpStyle = Child<QLabel>(sheet, "lbl_TCPStyle" + d);
        t.lblModbus = Child<QLabel>(sheet, "lbl_ModbusTCP" + d);
        t.lblRemoteIp = Child<QLabel>(sheet, "lbl_RemoteIP" + d);
        t.lblUartTime = Child<QLabel>(sheet, "lbl_UARTTime" + d);
        t.lblUartLength = Child<QLabel>(sheet, "lbl_UARTLength" + d);
        t.lblUartTimeInfo = Child<QLabel>(sheet, "lbl_UARTTime_Info" + d);
        t.lblUartLengthInfo = Child<QLabel>(sheet, "lbl_UARTLength_Info" + d);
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

    setupDeviceList();

    // Edits of addresses and names are wide enough to show a whole address in the platform's font.
    const int addressWidth = fontMetrics().horizontalAdvance(QStringLiteral("FF FF FF FF FF FF")) + 12;
    for (QLineEdit* edit : {ui->edt_ModName, ui->edt_UserMAC, ui->edt_StaticIP, ui->edt_GatewayIP, ui->edt_SubnetMask})
        edit->setMinimumWidth(addressWidth);

    // Every input is announced by its label (and reached by the label's Alt shortcut).
    const std::array<std::pair<QLabel*, QWidget*>, 12> baseBuddies = {{
        {ui->lbl_LocationURLPort, ui->edt_LocationURLPort},
        {ui->lbl_HTTPServerPort, ui->edt_HTTPServerPort},
        {ui->lbl_Id, ui->edt_Id},
        {ui->lbl_IdType, ui->edt_IdType},
        {ui->lbl_username, ui->edt_username},
        {ui->lbl_password, ui->edt_password},
        {ui->lbl_ModName, ui->edt_ModName},
        {ui->lbl_UserMAC, ui->edt_UserMAC},
        {ui->lbl_AddrType, ui->cbb_AddrType},
        {ui->lbl_StaticIP, ui->edt_StaticIP},
        {ui->lbl_GatewayIP, ui->edt_GatewayIP},
        {ui->lbl_SubnetMask, ui->edt_SubnetMask},
    }};
    for (const auto& [label, input] : baseBuddies)
        label->setBuddy(input);
    for (PortTab& t : m_ports) {
        const std::array<std::pair<QLabel*, QWidget*>, 12> buddies = {{
            {t.lblBaudRate, t.baudRate},
            {t.lblPds, t.parity},
            {t.lblFlowControl, t.flowControl},
            {t.lblLocalPort, t.localPort},
            {t.lblRemotePort, t.remotePort},
            {t.lblWorkMode, t.workMode},
            {t.lblTcpSvrCount, t.tcpSvrCount},
            {t.lblTcpStyle, t.tcpStyle},
            {t.lblModbus, t.modbus},
            {t.lblRemoteIp, t.remoteIp},
            {t.lblUartTime, t.uartTime},
            {t.lblUartLength, t.uartLength},
        }};
        for (const auto& [label, input] : buddies)
            label->setBuddy(input);
    }

    // Keyboard selection in the device list, and a click on its empty space.
    ui->lv1->installEventFilter(this);
    ui->lv1->viewport()->installEventFilter(this);

    // Typing limits apply to typing only (see main_edit_text.h).
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        InstallTypingLimit(edit);
}

void Tfrm_Main::setupGrowth() {
    // A larger window gives its room to the device list: the left column takes the width, the list's
    // group the height; the base group keeps its height and the port tabs their width.
    ui->lay_Central->setStretch(0, 1);
    ui->lay_Central->setStretch(1, 0);
    ui->lay_Left->setStretch(0, 1);
    ui->lay_Left->setStretch(1, 0);
    ui->lay_SearchList->setRowStretch(1, 1);
    ui->stat->setSizeGripEnabled(true);
}

void Tfrm_Main::setupStatusBar() {
    // Three panels, left to right, 300, 200 and 100 px at least. The message panel takes the room the
    // others do not need: a command's message names the module and what comes next.
    const std::array<std::pair<const char*, int>, 3> panels = {
        {{"MessagePanel", 300}, {"SearchPanel", 200}, {"PortPanel", 100}}};
    std::array<QLabel*, 3> labels{};
    for (size_t i = 0; i < panels.size(); ++i) {
        labels[i] = new QLabel(ui->stat);
        labels[i]->setObjectName(QString::fromLatin1(panels[i].first));
        labels[i]->setMinimumWidth(panels[i].second);
        labels[i]->setFrameShape(QFrame::Panel);
        labels[i]->setFrameShadow(QFrame::Sunken);
        ui->stat->addWidget(labels[i], i == 0 ? 1 : 0);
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
    // The selected row is the target, however it was selected: a selection by keyboard reads as a
    // click does; a click on the row that is already selected reads it again.
    connect(ui->lv1->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Tfrm_Main::selectionChanged);
    connect(ui->lv1, &QTreeView::clicked, this, [this] {
        if (!m_pressChangedSelection)
            lv1Click();
        m_pressChangedSelection = false;
    });
    connect(ui->edt_Filter, &QLineEdit::textChanged, this, &Tfrm_Main::filterDeviceList);
    connect(ui->btn_ExportCsv, &QPushButton::clicked, this, &Tfrm_Main::btn_ExportCsvClick);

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
    // Every layout measures the new texts afresh (some keep the sizes of earlier texts otherwise, and
    // the window would grow at every switch of language).
    for (QLayout* layout : findChildren<QLayout*>())
        layout->invalidate();
    for (const auto& [region, size] : regions) {
        region->setMinimumSize(0, 0);
        region->setMinimumSize(size.expandedTo(region->minimumSizeHint()));
    }
    // The port tabs keep their width in a larger window: the device list takes the room.
    ui->pgc1->setMaximumWidth(ui->pgc1->minimumWidth());
    centralWidget()->layout()->activate();
    const QSize designed(DesignedClientWidth, DesignedClientHeight + menuBar()->sizeHint().height());
    const QSize least = designed.expandedTo(minimumSizeHint());
    // The window may grow (and be maximised) but not shrink below what its texts need. A window the
    // operator has not resized keeps the fitted size as the texts change; a larger one stays as large.
    const bool fitted = !m_fittedSize.isValid() || size() == m_fittedSize;
    setMinimumSize(least);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (!isMaximized() && !isFullScreen())
        resize(fitted ? least : size().expandedTo(least));
    m_fittedSize = least;
}

void Tfrm_Main::showMessage(const QString& text) {
    m_options.hooks.messageBox(text);
}

void Tfrm_Main::setPanel(QLabel* panel, const QString& text) {
    panel->setText(text);
    panel->setToolTip(text.trimmed()); // a long message may be cut in the status bar
    m_panelTexts.remove(panel);
}

void Tfrm_Main::setPanel(QLabel* panel, std::function<QString()> compose) {
    const QString text = compose();
    panel->setText(text);
    panel->setToolTip(text.trimmed());
    m_panelTexts.insert(panel, {text, std::move(compose)});
}

void Tfrm_Main::retranslatePanels() {
    for (QLabel* panel : {m_messagePanel, m_searchPanel, m_portPanel}) {
        const auto composed = m_panelTexts.constFind(panel);
        // A composed text is composed again; any other text (one message) is looked up by its text.
        if (composed != m_panelTexts.constEnd() && composed->first == panel->text())
            setPanel(panel, composed->second);
        else
            setPanel(panel, RetranslateText(panel->text()));
    }
}

const QList<HostAddress>& Tfrm_Main::localAddresses() {
    if (!m_localAddressesAge.isValid() || m_localAddressesAge.elapsed() > LocalAddressesMaxAgeMs) {
        m_localAddresses = m_options.hooks.localAddresses();
        m_localAddressesAge.start();
    }
    return m_localAddresses;
}

bool Tfrm_Main::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->lv1->viewport() && event->type() == QEvent::MouseButtonPress) {
        m_pressChangedSelection = false;
        const auto* press = static_cast<QMouseEvent*>(event);
        if (!ui->lv1->indexAt(press->position().toPoint()).isValid()) {
            // Empty space: no row, no target.
            ui->lv1->clearSelection();
            ui->lv1->setCurrentIndex(QModelIndex());
            m_selectedDeviceEntry.clear();
            lv1Click();
            return true;
        }
    } else if (watched == ui->lv1 && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        const bool plain = (press->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == 0;
        if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // Space and Return select the current row, or read the selected one again. (With Ctrl or
            // Shift they add to the selection as usual.)
            const QModelIndex current = ui->lv1->currentIndex();
            if (current.isValid()) {
                QItemSelectionModel* selection = ui->lv1->selectionModel();
                if (selection->isRowSelected(current.row(), current.parent()) && targetRow() >= 0)
                    lv1Click();
                else
                    selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            }
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
            key == Qt::Key_Home || key == Qt::Key_End) {
            // Keys that walk the list make each row they pass the target, but only the row where the
            // walk rests is read (a read of every row passed would stop at each password module).
            m_walkingByKey = true;
            const bool handled = static_cast<QObject*>(ui->lv1)->event(event);
            m_walkingByKey = false;
            return handled;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfrm_Main::showEvent(QShowEvent* event) {
    // The style is complete only now; the size is checked against the texts once more.
    fitWindowToTexts();
    QMainWindow::showEvent(event);
}

void Tfrm_Main::closeEvent(QCloseEvent* event) {
    // The closing sequence: the device entries, program.ini, the language list. When program.ini
    // cannot be written the operator tries again, closes without saving, or keeps the window open;
    // a later closing runs the sequence again, and each step is safe to repeat.
    m_feed->forgetEntries();
    // Edits emptied by a read still waiting for its reply are saved as they were before it.
    restoreFormAfterSilentRead();
    for (;;) {
        const std::optional<QString> error = SaveSettingsFile();
        if (!error)
            break;
        const SaveFailedChoice choice = m_options.hooks.saveFailedBox(*error);
        if (choice == SaveFailedChoice::CloseWithoutSaving)
            break;
        if (choice == SaveFailedChoice::StayOpen) {
            event->ignore();
            return;
        }
    }
    if (!m_langListFreed) {
        FreeLangList();
        m_langListFreed = true;
    }
    event->accept();
    emit closed();
}

} // namespace vyr
