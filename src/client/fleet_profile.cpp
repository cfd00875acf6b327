#include "client/fleet_profile.h"

#include "client/file_error.h"
#include "client/module_target.h"
#include "client/text_codec.h"
#include "core/settings/ini_file.h"

#include <QSet>
#include <QStringDecoder>

namespace vyr {

namespace {

// A name from a file as an error message shows it: at most 40 characters, no control characters.
QString Clipped(const QString& text) {
    QString shown = text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return shown;
}

} // namespace

QList<FieldChange> ChangesFromIni(const IniFile& ini, const QString& path, const UnsealFn& unseal) {
    if (const std::optional<QString> error = ini.readError())
        throw ClientError(ResultUsage, QStringLiteral("%1: %2").arg(path, *error));
    if (ini.text().contains('\0'))
        throw FileError(FileProblem::NotText, path,
                        QStringLiteral("%1 holds NUL bytes: it is no INI text file (UTF-16 or binary?)").arg(path));
    QList<FieldChange> changes;
    QSet<QByteArray> sections;
    for (const QByteArray& section : ini.sectionNames()) {
        // Only the first section of a name is read: a second one would be ignored without a word.
        if (sections.contains(section.toLower()))
            throw ClientError(
                ResultUsage, QStringLiteral("%1: section [%2] is given twice").arg(path, QString::fromLatin1(section)));
        sections.insert(section.toLower());
        QSet<QByteArray> keys;
        for (const QByteArray& key : ini.keyNames(section)) {
            if (keys.contains(key.toLower()))
                throw ClientError(ResultUsage, QStringLiteral("%1: [%2] %3 is given twice")
                                                   .arg(path, QString::fromLatin1(section), QString::fromLatin1(key)));
            keys.insert(key.toLower());
            const auto field = FindFieldInSection(QString::fromLatin1(section), QString::fromLatin1(key));
            if (!field)
                throw ClientError(ResultUsage, QStringLiteral("%1: [%2] %3 is not a settings key")
                                                   .arg(path, Clipped(QString::fromLatin1(section)),
                                                        Clipped(QString::fromLatin1(key))));
            QByteArray value = ini.value(section, key).value_or(QByteArray());
            if (field->isSecret() && unseal) {
                const auto opened = unseal(value);
                if (!opened)
                    throw FileError(FileProblem::SealedElsewhere, path,
                                    QStringLiteral("%1: the password was sealed by another user or on another "
                                                   "machine; write the plain password in its place")
                                        .arg(path));
                value = *opened;
            }
            changes.append({*field, FromGbk(value)});
        }
    }
    if (changes.isEmpty())
        throw ClientError(ResultUsage, QStringLiteral("%1 holds no settings keys").arg(path));
    try {
        PrecheckChanges(changes);
    } catch (const ClientError& error) {
        throw ClientError(ResultUsage, path + QStringLiteral(": ") + QString::fromStdString(error.what()));
    }
    return changes;
}

QStringList SplitCsvLine(const QString& line) {
    QStringList cells;
    // Most lines hold no quote: their cells are slices of the line, no character copied one by one.
    if (!line.contains(QLatin1Char('"'))) {
        for (const QStringView cell : QStringView(line).split(QLatin1Char(',')))
            cells << cell.trimmed().toString();
        return cells;
    }
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            cells << cell.trimmed();
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells << cell.trimmed();
    return cells;
}

QString JoinCsvLine(const QStringList& cells) {
    QStringList out;
    for (QString cell : cells) {
        if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) || cell != cell.trimmed())
            cell = QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        out << cell;
    }
    return out.join(QLatin1Char(','));
}

TargetRows ReadTargetRows(const QByteArray& text, const QString& path) {
    // A binary or UTF-16 file is named as such, not echoed back as replacement characters.
    if (text.contains('\0'))
        throw FileError(FileProblem::NotText, path,
                        QStringLiteral("%1 holds NUL bytes: it is no text file (UTF-16 or binary?); a targets file is "
                                       "CSV text in UTF-8")
                            .arg(path));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(text);
    if (utf8.hasError())
        throw FileError(FileProblem::NotText, path,
                        QStringLiteral("%1 is not UTF-8 text; a targets file is CSV text in UTF-8").arg(path));
    const QStringList lines = decoded.split(QLatin1Char('\n'));
    TargetRows rows;
    QList<std::optional<FieldRef>> columns; // nullopt: the MAC column
    int macColumn = -1;
    bool header = true;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QStringList cells = SplitCsvLine(line);
        const QString where = QStringLiteral("%1, line %2").arg(path).arg(n + 1);
        if (header) {
            header = false;
            for (qsizetype c = 0; c < cells.size(); ++c) {
                if (cells[c].compare(QLatin1String("MAC"), Qt::CaseInsensitive) == 0) {
                    if (macColumn >= 0)
                        throw ClientError(ResultUsage, QStringLiteral("%1: two MAC columns").arg(where));
                    macColumn = static_cast<int>(c);
                    columns.append(std::nullopt);
                    continue;
                }
                const auto field = FindField(cells[c]);
                if (!field)
                    throw ClientError(ResultUsage,
                                      QStringLiteral("%1: column '%2' is no settings field (the fields of vyrctl set "
                                                     "--help)")
                                          .arg(where, Clipped(cells[c])));
                if (columns.contains(field))
                    throw ClientError(ResultUsage,
                                      QStringLiteral("%1: column '%2' is given twice").arg(where, field->cliName()));
                columns.append(field);
            }
            if (macColumn < 0)
                throw ClientError(ResultUsage, QStringLiteral("%1: the header has no MAC column").arg(where));
            continue;
        }
        if (cells.size() > columns.size())
            throw ClientError(
                ResultUsage,
                QStringLiteral("%1: %2 cells, the header has %3").arg(where).arg(cells.size()).arg(columns.size()));
        const QByteArray mac = CanonicalMac(cells.value(macColumn));
        if (mac.isEmpty())
            throw ClientError(ResultUsage,
                              QStringLiteral("%1: '%2' is not a MAC address").arg(where, cells.value(macColumn)));
        if (rows.changes.contains(mac))
            throw ClientError(ResultUsage,
                              QStringLiteral("%1: MAC %2 is listed twice").arg(where, QString::fromLatin1(mac)));
        QList<FieldChange> changes;
        for (qsizetype c = 0; c < cells.size(); ++c)
            if (columns[c] && !cells[c].isEmpty())
                changes.append({*columns[c], cells[c]});
        try {
            PrecheckChanges(changes);
        } catch (const ClientError& error) {
            throw ClientError(ResultUsage, where + QStringLiteral(": ") + QString::fromStdString(error.what()));
        }
        rows.macs.append(mac);
        rows.changes.insert(mac, changes);
    }
    if (header)
        throw ClientError(ResultUsage, QStringLiteral("%1 is empty: a header with a MAC column is needed").arg(path));
    return rows;
}

QList<FieldChange> MergeChanges(const QList<FieldChange>& profile, const QList<FieldChange>& row) {
    QList<FieldChange> merged;
    for (const FieldChange& change : profile) {
        bool overridden = false;
        for (const FieldChange& own : row)
            overridden = overridden || own.field == change.field;
        if (!overridden)
            merged.append(change);
    }
    merged.append(row);
    return merged;
}

} // namespace vyr
