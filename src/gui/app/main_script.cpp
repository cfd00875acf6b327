/*
 * Runs a text script of GUI commands, read from the file named by VYR_GUI_SCRIPT, and drives the
 * windows as an operator would. A runner object polls every 50 ms. Each step runs lines until a
 * wait is unmet, and action commands are queued one at a time on the event loop. A wait that stays
 * unmet for more than 10 seconds fails. Any failure prints the line number to stderr and exits
 * with 3. Fleet window questions are answered yes.
 */
#include "gui/app/main_script.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPair>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <functional>

#include "gui/fleet/fleet_windows.h"
#include "gui/fleet/frm_apply.h"
#include "gui/fleet/frm_backup.h"
#include "gui/widgets/gbk.h"
#include "gui/app/main_windows.h"

namespace vyr {

namespace {

// Interval of the timer that drives step.
constexpr int PollMs = 50;
// How long one wait command may stay unmet before the script fails.
constexpr int WaitLimitMs = 10000;

class ScriptRunner : public QObject {
public:
    // The main window is the parent, so the runner lives as long as the window. The first step
    // comes one interval after construction, from the running event loop.
    ScriptRunner(Tfrm_Main* window, QStringList lines) : QObject(window), m_window(window), m_lines(std::move(lines)) {
        connect(&m_timer, &QTimer::timeout, this, &ScriptRunner::step);
        m_timer.start(PollMs);
    }

private:
    // Stopping the timer marks the failure: step and the queued action test isActive to stop.
    // exit(3) makes exec return 3.
    void fail(const QString& why) {
        m_timer.stop();
        std::fprintf(stderr, "vyrconfig script, line %d: %s\n", m_current + 1, qPrintable(why));
        QCoreApplication::exit(3);
    }

    // Searches only below m_root, which the window command changes. On a miss it fails and returns
    // null, which callers test.
    template <typename T> T* control(const QString& name) {
        T* found = m_root->findChild<T*>(name);
        if (!found)
            fail(QStringLiteral("no control named %1").arg(name));
        return found;
    }

    // The modal message box standing open, if any.
    static QMessageBox* openBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

    // Answers the open message box with the button of ANSWER (ok, yes, no, cancel); prints its text.
    void answerBox(QMessageBox* box, const QString& answer) {
        // The standard button is tried first; a button with the matching role serves boxes built
        // with custom buttons.
        const QHash<QString, QPair<QMessageBox::StandardButton, QMessageBox::ButtonRole>> buttons = {
            {QStringLiteral("ok"), {QMessageBox::Ok, QMessageBox::AcceptRole}},
            {QStringLiteral("yes"), {QMessageBox::Yes, QMessageBox::YesRole}},
            {QStringLiteral("no"), {QMessageBox::No, QMessageBox::NoRole}},
            {QStringLiteral("cancel"), {QMessageBox::Cancel, QMessageBox::RejectRole}}};
        if (!buttons.contains(answer))
            return fail(QStringLiteral("no answer %1 (ok, yes, no, cancel)").arg(answer));
        QAbstractButton* button = box->button(buttons.value(answer).first);
        for (QAbstractButton* b : box->buttons())
            if (!button && box->buttonRole(b) == buttons.value(answer).second)
                button = b;
        if (!button)
            return fail(QStringLiteral("the message box has no button %1: %2").arg(answer, box->text()));
        // Prints before clicking and flushes, so the log keeps its order even when stdout is
        // piped.
        std::printf("box: %s %s\n", qPrintable(box->text()), qPrintable(answer));
        std::fflush(stdout);
        button->click();
    }

    // Lets run fail and return false in one statement.
    bool failed(const QString& why) {
        fail(why);
        return false;
    }

    // Wait commands run inside the timer's event and are retried. "answer" is among them because
    // it must wait for a box to open.
    static bool waits(const QString& command) {
        return command.startsWith(QLatin1String("wait-")) || command == QLatin1String("answer");
    }

    // Runs commands until one has to wait. An action runs from the event loop, outside the timer's
    // event: an action that opens a modal message box then lets the timer go on with the script in
    // the box's event loop (to answer it), since a timer does not fire inside its own event.
    void step() {
        // While an action is queued, no further line runs, so lines keep their order.
        while (m_line < m_lines.size() && !m_actionQueued) {
            const QString line = m_lines.at(m_line).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
                ++m_line;
                continue;
            }
            if (!waits(line.section(QLatin1Char(' '), 0, 0))) {
                // The lambda captures the line index, so errors from the action name its own line.
                const int at = m_line++;
                m_actionQueued = true;
                // If the action opens a modal box, run does not return until the box closes.
                // Meanwhile the timer calls step in the box's loop and the answer line runs there.
                // After the action, step continues at once unless it failed.
                QTimer::singleShot(0, this, [this, line, at] {
                    m_actionQueued = false;
                    m_current = at;
                    run(line);
                    if (m_timer.isActive())
                        step();
                });
                return;
            }
            m_current = m_line;
            const bool done = run(line);
            if (!m_timer.isActive())
                return; // failed
            if (!done) {
                // The clock starts at the first unmet try. It is reset when the wait is met, so
                // each wait gets its own 10000 ms.
                if (!m_waiting.isValid())
                    m_waiting.start();
                if (m_waiting.elapsed() > WaitLimitMs)
                    fail(QStringLiteral("timed out: %1").arg(line));
                return;
            }
            m_waiting.invalidate();
            ++m_line;
        }
        // Stopping at the end leaves the program and its windows running; only a close command
        // ends them.
        if (m_line >= m_lines.size() && !m_actionQueued)
            m_timer.stop();
    }

    // Runs one command; false while a wait is not met (or when the command failed).
    bool run(const QString& line) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        const QString name = words.value(1);
        // Gives the text from the third word on, inner spaces kept: "set edName my host" gives "my
        // host".
        const QString rest = line.section(QLatin1Char(' '), 2, -1, QString::SectionSkipEmpty);
        bool done = true;
        if (command == QLatin1String("click")) {
            if (auto* b = control<QPushButton>(name))
                b->click();
        } else if (command == QLatin1String("set")) {
            if (auto* e = control<QLineEdit>(name))
                e->setText(rest);
        } else if (command == QLatin1String("select")) {
            if (auto* box = control<QComboBox>(name)) {
                box->setCurrentIndex(rest.toInt());
                // setCurrentIndex alone does not emit activated, so the signal is sent as a user's
                // choice would send it.
                emit box->activated(rest.toInt());
            }
        } else if (command == QLatin1String("check")) {
            if (auto* c = control<QAbstractButton>(name))
                c->setChecked(rest == QLatin1String("1"));
        } else if (command == QLatin1String("menu")) {
            // Menu items and windows are searched from the main window, whatever m_root is.
            auto* item = m_window->findChild<QAction*>(name);
            if (!item)
                return failed(QStringLiteral("no menu item named %1").arg(name));
            item->trigger();
        } else if (command == QLatin1String("window")) {
            QWidget* window = name == m_window->objectName() ? m_window : m_window->findChild<QWidget*>(name);
            if (!window)
                return failed(QStringLiteral("no window named %1").arg(name));
            m_root = window;
        } else if (command == QLatin1String("select-all")) {
            // Does nothing, without failing, when the list is missing.
            if (auto* list = m_window->findChild<QTreeView*>(QStringLiteral("lv1")))
                list->selectAll();
        } else if (command == QLatin1String("wait-enabled")) {
            auto* w = control<QWidget>(name);
            done = w && w->isEnabled();
        } else if (command == QLatin1String("wait-text")) {
            auto* label = control<QLabel>(name);
            done = label && label->text().trimmed() == rest.trimmed();
        } else if (command == QLatin1String("answer")) {
            QMessageBox* box = openBox();
            done = box != nullptr;
            if (box)
                answerBox(box, name);
        } else if (command == QLatin1String("wait-file")) {
            // The path is everything after the command, so it may contain spaces.
            done = QFile::exists(line.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty));
        } else if (command == QLatin1String("row-mac")) {
            auto* list = control<QTreeView>(QStringLiteral("lv1"));
            // control has already failed the script.
            if (!list)
                return false;
            const QString mac = line.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty);
            const QModelIndex row = rowWithText(list, mac);
            if (!row.isValid())
                return failed(QStringLiteral("no row shows %1").arg(mac));
            list->setCurrentIndex(row);
            // setCurrentIndex does not emit clicked, so it is sent to run the list's click
            // handling.
            emit list->clicked(row);
        } else if (command == QLatin1String("row")) {
            if (auto* list = control<QTreeView>(QStringLiteral("lv1"))) {
                // An out-of-range row gives an invalid index and fails.
                const QModelIndex row = list->model()->index(name.toInt(), 0);
                if (!row.isValid())
                    return failed(QStringLiteral("no row %1").arg(name));
                list->setCurrentIndex(row);
                emit list->clicked(row);
            }
        } else if (command == QLatin1String("wait-rows")) {
            auto* list = control<QTreeView>(QStringLiteral("lv1"));
            done = list && list->model()->rowCount() == name.toInt();
        } else if (command == QLatin1String("wait-message")) {
            auto* panel = control<QLabel>(QStringLiteral("MessagePanel"));
            // The panel must contain the text that LookupText gives for the key NAME.
            done = panel && panel->text().contains(LookupText(name.toLatin1().constData()));
        } else if (command == QLatin1String("wait-edit")) {
            auto* e = control<QLineEdit>(name);
            done = e && e->text() == rest;
        } else if (command == QLatin1String("grab")) {
            // Saves the current root window; the file name's extension chooses the image format.
            if (!m_root->grab().save(name))
                return failed(QStringLiteral("cannot write %1").arg(name));
        } else if (command == QLatin1String("language")) {
            m_window->mniEnglish1Click();
        } else if (command == QLatin1String("close")) {
            // The timer stops before closing, so no step runs against a closing window.
            m_timer.stop();
            m_window->close();
        } else {
            return failed(QStringLiteral("unknown command %1").arg(command));
        }
        return done;
    }

    // The first cell of the list (row 0 of the shown order first) whose text is TEXT.
    static QModelIndex rowWithText(const QTreeView* list, const QString& text) {
        // Scans rows in model order and cells left to right, returning the row's column-0 index
        // for setCurrentIndex and clicked.
        const QAbstractItemModel* model = list->model();
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->index(r, c).data().toString() == text)
                    return model->index(r, 0);
        return {};
    }

    Tfrm_Main* m_window;
    // Must be declared after m_window, since it is initialised from it.
    QWidget* m_root = m_window; // where controls are looked for
    QStringList m_lines;
    int m_line = 0;    // the next line to run
    int m_current = 0; // the line being run, for messages
    // Set while a queued action has not run yet; step runs no line meanwhile.
    bool m_actionQueued = false; // an action waits for its turn of the event loop
    QTimer m_timer;
    // Invalid while no wait is pending.
    QElapsedTimer m_waiting;
};

} // namespace

// The runner is not kept here: it is owned by the main window as its parent.
void StartScript(MainWindows& windows, const QStringList& lines) {
    // The script is the operator: a fleet window's question is answered yes.
    if (windows.fleet) {
        // Prints each question, so the log shows what was confirmed.
        const auto yes = [](const QString& question) {
            std::printf("question: %s yes\n", qPrintable(question));
            std::fflush(stdout);
            return true;
        };
        windows.fleet->setConfirmHook(yes);
    }
    new ScriptRunner(windows.main.get(), lines);
}

void StartScriptFromEnvironment(MainWindows& windows) {
    const QString path = qEnvironmentVariable("VYR_GUI_SCRIPT");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "vyrconfig: cannot read the script %s\n", qPrintable(path));
        // exit has no effect before the event loop runs, so it is queued until exec starts.
        QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
        return;
    }
    // Text mode turns CRLF into LF before the split; a trailing empty line is skipped as blank.
    StartScript(windows, QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')));
}

} // namespace vyr
