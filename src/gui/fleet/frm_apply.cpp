/*
 * The Apply window sends field values to the selected modules. The values are either the ticked
 * fields of the main form or a profile file with an optional targets file. Preview runs the same
 * task in check mode, and Apply can also store and reset. takeSelection fills the rows and the
 * field list from the main window. A Preview or Apply click runs start, which calls prepare to
 * build the changes for each MAC and mark rows that will not run, asks the operator, then hands an
 * ApplyTask factory to startJob. showRow draws each changed field of a finished row as a child
 * item in settings-file order.
 */
#include "gui/fleet/frm_apply.h"

#include <QFileDialog>
#include <QHeaderView>

#include <algorithm>

#include "client/apply_plan.h"
#include "client/client_error.h"
#include "client/field_table.h"
#include "client/module_tasks.h"
#include "gui/fleet/field_captions.h"
#include "gui/widgets/dialog_size.h"
#include "gui/widgets/failure_reason_text.h"
#include "gui/widgets/gbk.h"
#include "gui/widgets/keyed_texts.h"
#include "gui/fleet/shared_ip_note.h"
#include "ui_frm_apply.h"

namespace vyr {

namespace {

// Column indexes of lv_Modules. ColResult is handed to bindControls as the column for result
// texts.
enum ModuleColumn { ColMac, ColIp, ColField, ColPort, ColBefore, ColAfter, ColResult };
// In lv_Fields the name column holds the check box and the field's cliName in Qt::UserRole, and
// the value column holds the raw value in Qt::UserRole.
enum FieldColumn { FieldColName, FieldColPort, FieldColValue };

constexpr QSize DesignedSize(760, 560);
// Secret fields show this mask in the list; prepare reads the real password from the form instead.
constexpr const char* MaskedPassword = "******";

QString PortText(const FieldRef& field) {
    // A negative port marks a base field, which leaves the port column empty.
    return field.port < 0 ? QString() : QString::number(field.port);
}

} // namespace

Tfrm_Apply::Tfrm_Apply(FleetHost host, QWidget* parent)
    : FleetJobWindow(std::move(host), parent), ui(std::make_unique<Ui::Tfrm_Apply>()) {
    ui->setupUi(this);
    bindControls({ui->lv_Modules, ui->pb_Progress, ui->lbl_Status, ui->btn_Cancel, ColResult});
    // The operator may make it larger or maximise it: the list of modules takes the room.
    MakeDialogResizable(this);
    // Extra height is split 1:3 between the source group and the module list.
    ui->lay_Apply->setStretchFactor(ui->grp_Source, 1);
    ui->lay_Apply->setStretchFactor(ui->lv_Modules, 3);
    setModal(false);
    ui->lbl_Profile->setBuddy(ui->edt_Profile);
    ui->lbl_Targets->setBuddy(ui->edt_Targets);
    ui->lv_Modules->header()->setStretchLastSection(true);
    ui->lv_Fields->header()->setStretchLastSection(true);
    // The file chooser is kept as a replaceable function; by default it is Qt's open-file dialog
    // with no caption and no start folder.
    m_chooseFile = [](QWidget* parentWidget, const QString& filter) {
        return QFileDialog::getOpenFileName(parentWidget, QString(), QString(), filter);
    };
    connect(ui->btn_Preview, &QPushButton::clicked, this, &Tfrm_Apply::btn_PreviewClick);
    connect(ui->btn_Apply, &QPushButton::clicked, this, &Tfrm_Apply::btn_ApplyClick);
    connect(ui->btn_Close, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->btn_BrowseProfile, &QToolButton::clicked, this, [this] { browse(true); });
    connect(ui->btn_BrowseTargets, &QToolButton::clicked, this, [this] { browse(false); });
    // "No field is ticked." goes as soon as one is.
    connect(ui->lv_Fields, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // The status changes only while the "no field ticked" message is up and a box in the name
        // column becomes checked.
        if (m_askedForFields && column == FieldColName && item->checkState(FieldColName) == Qt::Checked) {
            m_askedForFields = false;
            showSelectionStatus();
        }
    });
    // applyTexts also captions the fields and rows and fits the dialog size, so the first show is
    // complete.
    applyTexts();
}

Tfrm_Apply::~Tfrm_Apply() = default;

void Tfrm_Apply::applyTexts() {
    setWindowTitle(LookupText("lang_Apply_Title"));
    ui->grp_Source->setTitle(LookupText("lang_Apply_grpSource"));
    // Alt keys: the push buttons first, so that they get letters of their own words.
    SetTextsWithKeys({{ui->btn_Preview, "lang_Apply_btnPreview"},
                      {ui->btn_Apply, "lang_Apply_btnApply"},
                      {ui->btn_Cancel, "lang_Fleet_btnCancel"},
                      {ui->btn_Close, "lang_Fleet_btnClose"},
                      {ui->rb_Form, "lang_Apply_rbForm"},
                      {ui->rb_Profile, "lang_Apply_rbProfile"},
                      {ui->lbl_Profile, "lang_Apply_lblProfile"},
                      {ui->lbl_Targets, "lang_Apply_lblTargets"},
                      {ui->chk_Store, "lang_Apply_chkStore"},
                      {ui->chk_Reset, "lang_Apply_chkReset"}});
    ui->btn_BrowseProfile->setAccessibleName(LookupText("lang_Fleet_Browse") + QLatin1Char(' ') +
                                             LookupText("lang_Apply_lblProfile"));
    ui->btn_BrowseTargets->setAccessibleName(LookupText("lang_Fleet_Browse") + QLatin1Char(' ') +
                                             LookupText("lang_Apply_lblTargets"));
    ui->lv_Fields->setAccessibleName(LookupText("lang_Apply_rbForm"));
    ui->lv_Modules->setAccessibleName(LookupText("lang_Apply_Title"));
    ui->lv_Fields->setHeaderLabels(
        {LookupText("lang_Apply_colField"), LookupText("lang_Apply_colPort"), LookupText("lang_Apply_colValue")});
    ui->lv_Modules->setHeaderLabels({LookupText("lang_Lv_MAC"), LookupText("lang_Lv_DevIP"),
                                     LookupText("lang_Apply_colField"), LookupText("lang_Apply_colPort"),
                                     LookupText("lang_Apply_colBefore"), LookupText("lang_Apply_colAfter"),
                                     LookupText("lang_Fleet_colResult")});
    // showFields re-captions the items already in the list from their stored UserRole data,
    // without reading the form again.
    showFields();
    showRowsAndStatus();
    // The size is fitted after every text is set.
    FitResizableDialogSize(this, DesignedSize);
}

void Tfrm_Apply::openFromMenu() {
    // While a job runs, the window is only raised: its rows and fields stay those of the running
    // job.
    if (!m_runner->running())
        takeSelection();
    show();
    raise();
    activateWindow();
}

void Tfrm_Apply::takeSelection() {
    m_askedForFields = false;
    // Rows are taken before setBusy, which enables Preview and Apply only when there is at least
    // one row.
    takeRows();
    refreshFields();
    setBusy(false);
}

void Tfrm_Apply::refreshFields() {
    // The values of the main form as they stand; the ticks stay.
    QSet<QString> ticked;
    // Ticks are remembered by cliName. A ticked port-3 field disappears after a refresh that
    // leaves the form with two ports.
    for (int i = 0; i < ui->lv_Fields->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ui->lv_Fields->topLevelItem(i);
        if (item->checkState(FieldColName) == Qt::Checked)
            ticked.insert(item->data(FieldColName, Qt::UserRole).toString());
    }
    ui->lv_Fields->clear();
    const std::optional<ModuleSettings> form = m_host.formSettings ? m_host.formSettings() : std::nullopt;
    // Without form settings the list stays empty, and a Form-source Apply then finds no ticked
    // field.
    if (!form)
        return;
    for (const FieldRef& field : AllFields(form->portCount())) {
        auto* item = new QTreeWidgetItem(ui->lv_Fields);
        item->setText(FieldColPort, PortText(field));
        item->setData(FieldColName, Qt::UserRole, field.cliName());
        // The raw value is kept in UserRole; showFields turns it into the caption that is shown.
        item->setData(FieldColValue, Qt::UserRole,
                      field.isSecret() ? QString::fromLatin1(MaskedPassword) : FieldValueText(*form, field));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(FieldColName, ticked.contains(field.cliName()) ? Qt::Checked : Qt::Unchecked);
    }
    showFields();
}

void Tfrm_Apply::showFields() {
    // Each field by its label on the main form, its value as the form's box shows it; the key name that
    // profiles and vyrctl use in the tooltip.
    for (int i = 0; i < ui->lv_Fields->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui->lv_Fields->topLevelItem(i);
        const QString name = item->data(FieldColName, Qt::UserRole).toString();
        // An item whose name FindField does not know keeps its current texts.
        const std::optional<FieldRef> field = FindField(name);
        if (!field)
            continue;
        item->setText(FieldColName, FieldCaption(*field));
        item->setToolTip(FieldColName, name);
        item->setText(FieldColValue, FieldValueCaption(*field, item->data(FieldColValue, Qt::UserRole).toString()));
    }
    ui->lv_Fields->resizeColumnToContents(FieldColName);
    ui->lv_Fields->resizeColumnToContents(FieldColPort);
}

// prepare returns false after setting a status whenever nothing can run. On true, m_changes holds
// the changes for every covered row, and the remaining rows are marked NotRun.
bool Tfrm_Apply::prepare() {
    m_askedForFields = false;
    m_changes.clear();
    resetRows();
    if (m_rows.isEmpty()) {
        setStatus([] { return LookupText("lang_Hint_NoTarget"); });
        return false;
    }
    ApplyPlan plan;
    try {
        if (ui->rb_Form->isChecked()) {
            // The list is refreshed here, so the values sent are the form's at the moment of the
            // click, not when the window opened.
            refreshFields();
            const std::optional<ModuleSettings> form = m_host.formSettings ? m_host.formSettings() : std::nullopt;
            for (int i = 0; form && i < ui->lv_Fields->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = ui->lv_Fields->topLevelItem(i);
                if (item->checkState(FieldColName) != Qt::Checked)
                    continue;
                const std::optional<FieldRef> field = FindField(item->data(FieldColName, Qt::UserRole).toString());
                if (!field)
                    continue;
                // For a secret field the real password is taken from the form and decoded from
                // GBK; the masked list text is never sent.
                const QString value = field->isSecret() ? FromGbk(form->base.password) : FieldValueText(*form, *field);
                plan.profile.append({*field, value});
            }
            // m_askedForFields lets the itemChanged handler clear this status as soon as a field
            // is ticked.
            if (plan.profile.isEmpty()) {
                m_askedForFields = true;
                setStatus([] { return LookupText("lang_Fleet_NoFields"); });
                return false;
            }
            PrecheckChanges(plan.profile);
        } else {
            const QString profile = ui->edt_Profile->text().trimmed();
            if (profile.isEmpty()) {
                setStatus([] { return LookupText("lang_Fleet_NoProfile"); });
                return false;
            }
            // The same loading as vyrctl apply's: the profile, the targets file, every row checked.
            plan = LoadApplyPlan(profile, ui->edt_Targets->text().trimmed(), m_host.settingsFolder);
        }
        // The old-firmware check comes before the coverage check, so a row that fails both shows
        // the firmware reason.
        for (FleetRow& row : m_rows) {
            const QByteArray mac = row.module.info.macText;
            if (MarkNotConfigurable(row))
                continue;
            if (!plan.covers(mac)) {
                MarkSkipped(row, "lang_Fleet_NoRow");
                continue;
            }
            // Changes are keyed by MAC, since the task factory receives only the module.
            m_changes.insert(mac, plan.changesFor(mac));
        }
    } catch (const ClientError& error) {
        setStatus(FileErrorStatus(error));
        return false;
    }
    return true;
}

void Tfrm_Apply::start(bool preview) {
    // A click while a job runs is ignored.
    if (m_runner->running())
        return;
    if (!prepare()) {
        // After a failed prepare every row is redrawn, so resets and NotRun marks become visible.
        for (int row = 0; row < m_rows.size(); ++row)
            showRow(row);
        return;
    }
    // Only rows that are not NotRun go to the job, which is why results are matched back by MAC
    // and not by position.
    QList<FoundModule> modules;
    for (const FleetRow& row : m_rows)
        if (row.state != FleetRow::State::NotRun)
            modules.append(row.module);
    // One StaticIP for several modules is named before a preview too; another listed module's address
    // before an Apply.
    const QString clash = AddressClashNote(m_changes, m_host.listedModules ? m_host.listedModules() : QList<FoundModule>(),
                                           !preview);
    // The question before an Apply names the modules it leaves out, and why.
    const QString leftOut = preview ? QString() : LeftOutNote(m_rows);
    // A preview passes no confirm text and no left-out note; the address clash note is passed
    // either way.
    const QString question = FleetQuestion(
        modules, preview ? QString() : LookupText("lang_Fleet_ConfirmApply").arg(static_cast<int>(modules.size())),
        leftOut + (leftOut.isEmpty() || clash.isEmpty() ? QString() : QStringLiteral("\n")) + clash);
    // No question is asked when there are no modules or the question text is empty. A refusal
    // resets the rows and starts nothing.
    if (!modules.isEmpty() && !question.isEmpty() && !confirm(question)) {
        resetRows();
        return;
    }
    ApplyOptions options;
    // Store and reset apply only to a real Apply and only when their boxes are ticked; a preview
    // only checks.
    options.check = preview;
    options.store = !preview && ui->chk_Store->isChecked();
    options.reset = !preview && ui->chk_Reset->isChecked();
    // The lambda captures a copy, so the factory keeps this plan even if a later prepare clears
    // m_changes.
    const QMap<QByteArray, QList<FieldChange>> changes = m_changes;
    // m_preview is set only when startJob reports a start, so a refused start leaves the summary
    // mode of the previous job.
    if (startJob(modules, [changes, options](const FoundModule& module) {
            // QMap::value gives an empty list for a MAC with no entry.
            return std::make_unique<ApplyTask>(changes.value(module.info.macText), options);
        }))
        m_preview = preview;
}

void Tfrm_Apply::btn_PreviewClick() {
    start(true);
}

void Tfrm_Apply::btn_ApplyClick() {
    start(false);
}

QString Tfrm_Apply::summaryText() const {
    // After a reset the device list still shows the old addresses of the modules that moved. A preview
    // moves nothing.
    bool moved = false;
    // Only a real Apply counts: a row moved when its result carries a newIp that differs from the
    // IP the device list holds.
    for (const FleetRow& row : m_rows)
        moved |= !m_preview && row.result && !row.result->newIp.isEmpty() && row.result->newIp != row.module.info.ipText;
    // For example, an Apply that readdressed one module gets the search-again hint appended after
    // a space.
    return FleetSummaryText(m_rows, m_preview) + (moved ? QStringLiteral(" ") + LookupText("lang_Fleet_SearchAgain") : QString());
}

void Tfrm_Apply::showRow(int row) {
    // The base class draws the row first; the IP column then shows the new IP whenever the result
    // carries one.
    FleetJobWindow::showRow(row);
    QTreeWidgetItem* item = ui->lv_Modules->topLevelItem(row);
    if (!item)
        return;
    const FleetRow& r = m_rows[row];
    if (r.result)
        item->setText(ColIp, QString::fromLatin1(r.result->newIp.isEmpty() ? r.module.info.ipText : r.result->newIp));
    // One child row per field that changes (or would change).
    QList<FieldDiff> diffs = r.state == FleetRow::State::Finished && r.result ? r.result->changes : QList<FieldDiff>();
    // In the order of the settings file: base fields, then each port's.
    const QList<FieldRef> order = AllFields(PortCountMax);
    const auto rank = [&order](const FieldDiff& diff) {
        const std::optional<FieldRef> field = FindField(diff.field);
        return field ? order.indexOf(*field) : order.size();
    };
    std::stable_sort(diffs.begin(), diffs.end(),
                     [&rank](const FieldDiff& a, const FieldDiff& b) { return rank(a) < rank(b); });
    // Child items are rebuilt only when their count differs; otherwise the existing ones are
    // rewritten in place.
    if (item->childCount() != diffs.size()) {
        qDeleteAll(item->takeChildren());
        for (qsizetype i = 0; i < diffs.size(); ++i)
            new QTreeWidgetItem(item);
    }
    for (qsizetype i = 0; i < diffs.size(); ++i) {
        QTreeWidgetItem* child = item->child(static_cast<int>(i));
        const std::optional<FieldRef> field = FindField(diffs[i].field);
        // A field name FindField does not know is shown raw in the field, tooltip and value
        // columns, with the port left empty.
        child->setText(ColField, field ? FieldCaption(*field) : diffs[i].field);
        child->setToolTip(ColField, field ? field->cliName() : diffs[i].field);
        child->setText(ColPort, field ? PortText(*field) : QString());
        child->setText(ColBefore, field ? FieldValueCaption(*field, diffs[i].before) : diffs[i].before);
        child->setText(ColAfter, field ? FieldValueCaption(*field, diffs[i].after) : diffs[i].after);
    }
    // The row is expanded, so its changes show without a click.
    item->setExpanded(true);
}

void Tfrm_Apply::setBusy(bool busy) {
    // Close is disabled while busy, and Preview and Apply also need at least one row.
    const bool haveRows = !m_rows.isEmpty();
    ui->btn_Preview->setEnabled(!busy && haveRows);
    ui->btn_Apply->setEnabled(!busy && haveRows);
    ui->btn_Cancel->setEnabled(busy);
    ui->btn_Close->setEnabled(!busy);
    ui->grp_Source->setEnabled(!busy);
    ui->chk_Store->setEnabled(!busy);
    ui->chk_Reset->setEnabled(!busy);
}

void Tfrm_Apply::browse(bool profile) {
    // The profile filter offers INI files and the targets filter CSV files, each with an all-files
    // choice.
    const QString path =
        m_chooseFile(this, profile ? QStringLiteral("INI (*.ini);;* (*)") : QStringLiteral("CSV (*.csv);;* (*)"));
    // A cancelled dialog leaves the edit box unchanged.
    if (path.isEmpty())
        return;
    (profile ? ui->edt_Profile : ui->edt_Targets)->setText(path);
    // Choosing either file switches the source to the profile, since the targets file is used only
    // with a profile.
    ui->rb_Profile->setChecked(true);
}

} // namespace vyr
