// The files of a fleet job: a profile (INI in the backup format) and a targets file (comma-separated
// values). The first input byte picks which; the CSV line splitter is also checked against its
// joiner.
#include "client/fleet_profile.h"
#include "core/settings/ini_file.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        if (data[0] & 1) {
            const vyr::TargetRows rows = vyr::ReadTargetRows(text, QStringLiteral("targets.csv"));
            for (const QByteArray& mac : rows.macs)
                (void)vyr::MergeChanges({}, rows.changes.value(mac));
        } else {
            const vyr::IniFile ini = vyr::IniFile::FromText(text);
            (void)vyr::ChangesFromIni(ini, QStringLiteral("profile.ini"),
                                      [](const QByteArray&) { return std::optional<QByteArray>(); });
        }
    } catch (const std::exception&) {
        // Refused with an error naming the file, line and column.
    }
    // Cells joined into a line split back into the same cells.
    const QString line = QString::fromUtf8(text).section(QChar('\n'), 0, 0).remove(QChar('\r'));
    const QStringList cells = vyr::SplitCsvLine(line);
    if (vyr::SplitCsvLine(vyr::JoinCsvLine(cells)) != cells)
        std::abort();
    return 0;
}
