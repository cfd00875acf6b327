// The device list: its model, sorting, filter, the selected modules and the export to CSV.
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include "core/files/atomic_file.h"
#include "core/text/terminal_text.h"
#include "gui/main_window/frm_main.h"
#include "gui/widgets/gbk.h"
#include "gui/main_window/module_refresh.h"
#include "gui/widgets/own_texts.h"
#include "ui_frm_main.h"

namespace vyr {

namespace {

constexpr int VisibleRows = 8;

// A file written for others to open: read and write for its owner, read for everyone else.
constexpr mode_t ExportFileMode = 0644;

// One CSV cell: quoted when it holds a comma, a quote or surrounding blanks (as vyrctl writes it).
QString CsvCell(QString cell) {
    if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) || cell != cell.trimmed())
        cell = QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return cell;
}

// "00 11 22 33 44 55" as a number; nullopt for any other text.
std::optional<quint64> MacNumber(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 6)
        return std::nullopt;
    quint64 mac = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint byte = part.toUInt(&ok, 16);
        if (!ok || part.size() != 2)
            return std::nullopt;
        mac = (mac << 8) | byte;
    }
    return mac;
}

} // namespace

void Tfrm_Main::setupDeviceList() {
    m_deviceModel = new DeviceListModel(this);
    m_deviceProxy = new DeviceListProxy(this);
    m_deviceProxy->setSourceModel(m_deviceModel);
    ui->lv1->setModel(m_deviceProxy);
    // Rows arrive in the order of the replies; a click on a title sorts by that column, a third click
    // goes back to the order of arrival.
    QHeaderView* header = ui->lv1->header();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorClearable(true);
    header->setStretchLastSection(true);
    // Modules that share an IP are marked beside the IP, in view at the window's default size.
    header->moveSection(header->visualIndex(DeviceListModel::ColumnSameIp), DeviceListModel::ColumnIp + 1);
    ui->lv1->setSortingEnabled(true);
    ui->lbl_Filter->setBuddy(ui->edt_Filter);
    // Eight rows are seen at least, beside the filter row above the list.
    const int rowHeight = ui->lv1->fontMetrics().height() + 4;
    ui->lv1->setMinimumHeight(header->sizeHint().height() + VisibleRows * rowHeight +
                              ui->lv1->horizontalScrollBar()->sizeHint().height() + 2 * ui->lv1->frameWidth());
    // A new order or a filter may put another selected row first: it becomes the target.
    connect(m_deviceProxy, &QAbstractItemModel::layoutChanged, this, &Tfrm_Main::targetMayHaveMoved);
    connect(m_deviceProxy, &QAbstractItemModel::rowsRemoved, this, &Tfrm_Main::targetMayHaveMoved);

    // A panel of its own beside the described three: how many rows the filter shows, how many are selected.
    m_selectionPanel = new QLabel(ui->stat);
    m_selectionPanel->setObjectName(QStringLiteral("SelectionPanel"));
    m_selectionPanel->setFrameShape(QFrame::Panel);
    m_selectionPanel->setFrameShadow(QFrame::Sunken);
    ui->stat->addPermanentWidget(m_selectionPanel); // to the right of the described three
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_deviceProxy, signal, this, &Tfrm_Main::showSelectionCounts);
    connect(m_deviceProxy, &QAbstractItemModel::modelReset, this, &Tfrm_Main::showSelectionCounts);
    connect(m_deviceProxy, &QAbstractItemModel::layoutChanged, this, &Tfrm_Main::showSelectionCounts);
    connect(this, &Tfrm_Main::moduleSelectionChanged, this, &Tfrm_Main::showSelectionCounts);
    connect(this, &Tfrm_Main::languageApplied, this, &Tfrm_Main::showSelectionCounts);

    ModuleRefresh::Host refreshHost;
    refreshHost.endpoint = [this] { return m_endpoint.get(); };
    refreshHost.searchPort = [this] { return static_cast<quint16>(m_searchPort); };
    m_refresh = new ModuleRefresh(std::move(refreshHost), this);
    connect(m_refresh, &ModuleRefresh::finished, this, &Tfrm_Main::modulesRefreshed);
}

void Tfrm_Main::showSelectionCounts() {
    const int shown = m_deviceProxy->rowCount();
    const int listed = m_deviceModel->rowCount();
    const QItemSelectionModel* selection = ui->lv1->selectionModel();
    const int selected = selection ? static_cast<int>(selection->selectedRows().size()) : 0;
    QStringList parts;
    if (!m_deviceProxy->filterText().isEmpty())
        parts << OwnText("lang_Hint_ShownOf").arg(shown).arg(listed);
    if (selected > 0)
        parts << OwnText("lang_Hint_SelectedCount").arg(selected);
    m_selectionPanel->setText(parts.isEmpty() ? QString() : QLatin1Char(' ') + parts.join(OwnText("lang_Hint_CountsJoint")));
}

void Tfrm_Main::refreshModules(const QList<QByteArray>& macs, int timeoutMs) {
    if (m_fleetJobRunning)
        return;
    // A module the client made move (a reset with a new address) answers from elsewhere: no conflict.
    for (const QByteArray& mac : macs)
        m_addressBook.expectMove(mac, 0);
    m_refresh->refresh(macs, timeoutMs);
}

void Tfrm_Main::relistModule(const DeviceRow& answer) {
    const int row = m_deviceModel->rowOfMac(answer.mac);
    if (row < 0) {
        // Still waiting to be listed: the waiting row takes the answer.
        for (DeviceRow& pending : m_pendingRows)
            if (pending.mac == answer.mac)
                pending = answer;
        return;
    }
    m_deviceModel->replace(row, answer);
    if (row < m_deviceEntries.size())
        m_deviceEntries[row] = answer.entry;
    if (MacText(answer.mac) == m_selectedDeviceMac) {
        m_selectedDeviceIp = IpText(answer.ip);
        m_selectedDeviceEntry = answer.entry;
    }
}

void Tfrm_Main::targetMayHaveMoved() {
    const int row = targetRow();
    const QString mac = row >= 0 ? MacText(m_deviceModel->at(row).mac) : QString();
    if (mac == m_selectedDeviceMac)
        return;
    lv1Click();
    emit moduleSelectionChanged();
}

void Tfrm_Main::filterDeviceList(const QString& text) {
    m_deviceProxy->setFilterText(text);
}

QList<SelectedModule> Tfrm_Main::selectedModules() const {
    QList<int> rows;
    if (const QItemSelectionModel* selection = ui->lv1->selectionModel())
        for (const QModelIndex& index : selection->selectedRows())
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QList<SelectedModule> modules;
    modules.reserve(rows.size());
    for (int row : std::as_const(rows))
        modules.append(m_deviceModel->module(m_deviceProxy->mapToSource(m_deviceProxy->index(row, 0)).row()));
    return modules;
}

void Tfrm_Main::setModulePortCount(const QString& mac, int ports) {
    if (const std::optional<quint64> number = MacNumber(mac))
        m_deviceModel->setPortCount(m_deviceModel->rowOfMac(*number), ports);
}

QByteArray Tfrm_Main::DeviceListCsv() const {
    QString csv = QStringLiteral("IP,Name,MAC,Version,Ports,UpgradeFlag17,UpgradeFlag18,SharedIP\n");
    for (int shown = 0; shown < m_deviceProxy->rowCount(); ++shown) {
        const int row = m_deviceProxy->mapToSource(m_deviceProxy->index(shown, 0)).row();
        const DeviceRow& r = m_deviceModel->at(row);
        const QStringList cells = {
            m_deviceModel->text(row, DeviceListModel::ColumnIp),
            TerminalSafeText(m_deviceModel->text(row, DeviceListModel::ColumnName)),
            m_deviceModel->text(row, DeviceListModel::ColumnMac),
            m_deviceModel->text(row, DeviceListModel::ColumnVersion),
            m_deviceModel->text(row, DeviceListModel::ColumnPorts),
            QString::number(r.upgradeFlag17),
            QString::number(r.upgradeFlag18),
            m_deviceModel->sharesIp(row) ? QStringLiteral("yes") : QStringLiteral("no"),
        };
        QStringList quoted;
        for (const QString& cell : cells)
            quoted << CsvCell(cell);
        csv += quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return csv.toUtf8();
}

void Tfrm_Main::btn_ExportCsvClick() {
    const QString path = m_options.hooks.saveFileName(LookupText("lang_Dlg_ExportCsv"),
                                                      QDir::home().filePath(QStringLiteral("modules.csv")));
    if (path.isEmpty())
        return; // cancelled
    const int count = m_deviceProxy->rowCount();
    if (const std::optional<QString> error = TryWriteFileAtomically(path, DeviceListCsv(), ExportFileMode)) {
        setPanel(m_messagePanel, LookupText("lang_Hint_ExportFailed"));
        showMessage(LookupText("lang_Hint_ExportFailed") + QLatin1Char('\n') + *error);
        return;
    }
    const QString shownPath = QDir::toNativeSeparators(path);
    setPanel(m_messagePanel, [count, shownPath] { return LookupText("lang_Hint_Exported").arg(count).arg(shownPath); });
}

} // namespace vyr
