#pragma once
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "client/fleet_job.h"
#include "client/module_session.h"

namespace vyr {

class Clock;
class DatagramTransport;

// What a fleet window takes from the main window: the selected modules, the endpoint it shares
// with it, the search port and credentials, and the switch that hands the endpoint's replies to
// the job (the single-module commands are disabled meanwhile).
struct FleetHost {
    std::function<QList<FoundModule>()> selectedModules;
    // Every module of the device list (an Apply asks before it gives one of them another's address).
    std::function<QList<FoundModule>()> listedModules;
    std::function<DatagramTransport*()> endpoint;
    std::function<SessionOptions()> sessionOptions;
    std::function<bool()> jobRunning;
    std::function<void(bool running)> setJobRunning;
    // The main form's settings (base group and port tabs) as they stand; nullopt when it has none.
    std::function<std::optional<ModuleSettings>()> formSettings;
    QString settingsFolder; // the password key that seals and opens backups
    // A job read a module's settings: its number of serial ports is known (the device list shows it).
    std::function<void(const QByteArray& mac, int portCount)> portCountRead;
    // The addresses each MAC of the main window's search answered from: a job's session takes them,
    // so a module whose MAC answered from two addresses gets nothing. Null: none known.
    std::function<const AddressBook*()> addressBook;
    // Reads the modules of these MACs again into the device list (after Apply and Restore changed
    // them). Null: nothing is read again.
    std::function<void(const QList<QByteArray>& macs)> refreshModules;
    // Where the job's session reads the time; null: a steady clock (tests move a clock by hand).
    Clock* clock = nullptr;
};

// Runs one fleet job at a time on the main window's endpoint: a client session on that endpoint
// takes the replies its requests asked for while the main window takes none. Each module is named
// by its MAC in what the runner reports: a window finds its row by MAC, never by position (the job is
// given only the modules that can run, not every row of the window). The windows' Cancel is a Graceful stop: no further module starts and the
// modules under way finish (a module is never left between a set and its store).
class FleetRunner : public QObject {
    Q_OBJECT
public:
    explicit FleetRunner(FleetHost host, QObject* parent = nullptr);
    ~FleetRunner() override;

    const FleetHost& host() const { return host_; }
    // Starts the job; an empty text, or why it cannot start (the endpoint is not open, another job
    // runs). Nothing is sent before the event loop runs.
    QString start(const QList<FoundModule>& modules, TaskFactory factory, int jobs = DefaultJobs);
    // Stops the job that runs (see FleetJob); nothing when none runs.
    void stop(StopMode mode);
    bool running() const { return job_ != nullptr; }
    // The results of the last job, in the order the modules finished (each names its module).
    const QList<ModuleResult>& results() const { return results_; }

    static constexpr int DefaultJobs = 32;

signals:
    void moduleStarted(const QByteArray& mac);
    // result.module.info.macText names the module.
    void moduleFinished(const vyr::ModuleResult& result);
    void progress(int done, int total);
    void finished();

private:
    void jobFinished();

    FleetHost host_;
    std::unique_ptr<ModuleSession> session_;
    FleetJob* job_ = nullptr;
    QList<ModuleResult> results_;
};

// The text of a result in the current language: "done", "no change", "would change",
// "cancelled", "failed: <reason>" (the reason by its kind: "no reply", "wrong user name or password").
QString FleetResultText(const ModuleResult& result);
// The result's text with, for a failure, the client's own reason below it (a row's tooltip).
QString FleetResultToolTip(const ModuleResult& result);

} // namespace vyr
