// The device list's view, sorting, filter, the selected modules and the export to CSV; its rows come from DeviceListFeed.
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include "core/files/atomic_file.h"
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

} // namespace

void Tfrm_Main::setupDeviceList() {
    // A panel of its own beside the described three: how many rows the filter shows, how many are selected.
    m_selectionPanel = new QLabel(ui->stat);
    m_selectionPanel->setObjectName(QStringLiteral("SelectionPanel"));
    m_selectionPanel->setFrameShape(QFrame::Panel);
    m_selectionPanel->setFrameShadow(QFrame::Sunken);

    DeviceListFeed::Host feed;
    feed.endpoint = [this] { return m_endpoint.get(); };
    feed.searchPort = [this] { return m_searchPort; };
    feed.clock = m_clock;
    feed.showCount = [this](DeviceListFeed::Compose compose) { setPanel(m_searchPanel, std::move(compose)); };
    feed.showMessage = [this](DeviceListFeed::Compose compose) { setPanel(m_messagePanel, std::move(compose)); };
    feed.messageBox = [this](const QString& text) { showMessage(text); };
    feed.selectedCount = [this] {
        const QItemSelectionModel* selection = ui->lv1->selectionModel();
        return selection ? static_cast<int>(selection->selectedRows().size()) : 0;
    };
    feed.countsPanel = m_selectionPanel;
    feed.heldWhilePouring = {ui->grp_SearchList, ui->stat};
    m_feed = new DeviceListFeed(std::move(feed), this);
    connect(m_feed, &DeviceListFeed::relisted, this, &Tfrm_Main::moduleRelisted);
    connect(m_feed->refresh(), &ModuleRefresh::finished, this, &Tfrm_Main::modulesRefreshed);
    connect(m_feed->model(), &QAbstractItemModel::rowsInserted, this, &Tfrm_Main::formModuleMayBeListed);

    DeviceListProxy* proxy = m_feed->proxy();
    ui->lv1->setModel(proxy);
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
    connect(proxy, &QAbstractItemModel::layoutChanged, this, &Tfrm_Main::targetMayHaveMoved);
    connect(proxy, &QAbstractItemModel::rowsRemoved, this, &Tfrm_Main::targetMayHaveMoved);

    ui->stat->addPermanentWidget(m_selectionPanel); // to the right of the described three
    connect(this, &Tfrm_Main::moduleSelectionChanged, m_feed, &DeviceListFeed::showCounts);
    connect(this, &Tfrm_Main::languageApplied, m_feed, &DeviceListFeed::showCounts);
}

void Tfrm_Main::refreshModules(const QList<QByteArray>& macs, int timeoutMs) {
    if (m_fleetJobRunning)
        return;
    m_feed->lookAgain(macs, timeoutMs);
}

void Tfrm_Main::moduleRelisted(const DeviceRow& answer) {
    const QString mac = MacText(answer.mac);
    if (mac == m_selectedDeviceMac) {
        m_selectedDeviceIp = IpText(answer.ip);
        m_selectedDeviceEntry = answer.entry;
    }
    // The form's values stay its module's, at the address it answers from now.
    if (m_form.moved(mac, IpText(answer.ip)))
        showFormModule();
}

void Tfrm_Main::targetMayHaveMoved() {
    const int row = targetRow();
    const QString mac = row >= 0 ? MacText(m_feed->model()->at(row).mac) : QString();
    if (mac == m_selectedDeviceMac)
        return;
    lv1Click();
    emit moduleSelectionChanged();
}

void Tfrm_Main::filterDeviceList(const QString& text) {
    m_feed->proxy()->setFilterText(text);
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
        modules.append(m_feed->model()->module(m_feed->proxy()->mapToSource(m_feed->proxy()->index(row, 0)).row()));
    return modules;
}

void Tfrm_Main::setModulePortCount(const QString& mac, int ports) {
    m_feed->setPortCount(mac, ports);
}

QByteArray Tfrm_Main::DeviceListCsv() const {
    return m_feed->csv();
}

void Tfrm_Main::btn_ExportCsvClick() {
    const QString path = m_options.hooks.saveFileName(LookupText("lang_Dlg_ExportCsv"),
                                                      QDir::home().filePath(QStringLiteral("modules.csv")));
    if (path.isEmpty())
        return; // cancelled
    const int count = m_feed->proxy()->rowCount();
    if (const std::optional<QString> error = TryWriteFileAtomically(path, DeviceListCsv(), ExportFileMode)) {
        setPanel(m_messagePanel, LookupText("lang_Hint_ExportFailed"));
        showMessage(LookupText("lang_Hint_ExportFailed") + QLatin1Char('\n') + *error);
        return;
    }
    const QString shownPath = QDir::toNativeSeparators(path);
    setPanel(m_messagePanel, [count, shownPath] { return LookupText("lang_Hint_Exported").arg(count).arg(shownPath); });
}

} // namespace vyr
