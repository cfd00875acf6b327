/*
 * Turns user files into field changes for a fleet: ChangesFromIni reads the sections and keys of a
 * backup-format INI file, ReadTargetRows reads a CSV targets file of one row per MAC, and
 * MergeChanges lays a row's changes over a profile's. Each fault of a file's contents is thrown as
 * a FileContentError built through ContentFault, which carries the path and, where known, the
 * line, section, key, field, value and cell counts; read and encoding faults are thrown as
 * FileError. SplitCsvLine splits the targets file's lines, and JoinCsvLine writes cells with the
 * quoting SplitCsvLine reads.
 */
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
    // A 50-character name becomes its first 40 characters plus "...", 43 in all; control
    // characters, DEL included, then show as '?' so the name cannot break the message's line.
    QString shown = text.size() > 40 ? text.left(40) + QStringLiteral("...") : text;
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return shown;
}

// A fault of a file's contents with what a window needs to say it again; the message is vyrctl's.
struct ContentFault {
    ContentFault(ContentProblem problem, QString path, QString message)
        : problem(problem), path(std::move(path)), message(std::move(message)) {}
    ContentProblem problem;
    QString path;
    QString message;
    // Zero, empty and nullopt mean the fault has no such detail; raise() copies every one of them
    // onto the thrown error.
    int line = 0;
    QString section;
    QString name;
    std::optional<FieldRef> field;
    QString value;
    int cells = 0;
    int columns = 0;

    [[noreturn]] void raise() const {
        FileContentError error(problem, path, message);
        error.line = line;
        error.section = section;
        error.name = name;
        error.field = field;
        error.value = value;
        error.cells = cells;
        error.columns = columns;
        throw error;
    }
};

// The field table's refusal of a value, at its place in a file.
[[noreturn]] void RaiseBadValue(const FieldValueError& error, const QString& path, const QString& where, int line) {
    // The message is the place (the path, or path and line) followed by the field table's own
    // text.
    ContentFault fault(ContentProblem::BadValue, path, where + QStringLiteral(": ") + QString::fromStdString(error.what()));
    fault.line = line;
    fault.field = error.field;
    fault.name = line > 0 ? error.field.cliName() : error.field.iniKey();
    fault.section = error.field.section();
    fault.value = error.value;
    fault.raise();
}

} // namespace

QList<FieldChange> ChangesFromIni(const IniFile& ini, const QString& path, const UnsealFn& unseal) {
    // A file that could not be read is reported before any check of its contents.
    if (const std::optional<QString> error = ini.readError())
        throw FileError(FileProblem::Unreadable, path, QStringLiteral("%1: %2").arg(path, *error));
    // NUL bytes are checked before the sections, so a UTF-16 or binary file is named as such
    // rather than failing on its first key.
    if (ini.text().contains('\0'))
        throw FileError(FileProblem::NotText, path,
                        QStringLiteral("%1 holds NUL bytes: it is no INI text file (UTF-16 or binary?)").arg(path));
    QList<FieldChange> changes;
    QSet<QByteArray> sections;
    for (const QByteArray& section : ini.sectionNames()) {
        // Only the first section of a name is read: a second one would be ignored without a word.
        if (sections.contains(section.toLower())) {
            ContentFault fault(ContentProblem::SectionTwice, path,
                               QStringLiteral("%1: section [%2] is given twice").arg(path, QString::fromLatin1(section)));
            fault.section = QString::fromLatin1(section);
            fault.raise();
        }
        sections.insert(section.toLower());
        // Keys are tracked per section: one key may appear in two sections, but not twice in one,
        // case ignored.
        QSet<QByteArray> keys;
        for (const QByteArray& key : ini.keyNames(section)) {
            if (keys.contains(key.toLower())) {
                ContentFault fault(ContentProblem::KeyTwice, path,
                                   QStringLiteral("%1: [%2] %3 is given twice")
                                       .arg(path, QString::fromLatin1(section), QString::fromLatin1(key)));
                fault.section = QString::fromLatin1(section);
                fault.name = QString::fromLatin1(key);
                fault.raise();
            }
            keys.insert(key.toLower());
            // The field is looked up by section and key together, so a key placed in the wrong
            // section is refused as no settings key.
            const auto field = FindFieldInSection(QString::fromLatin1(section), QString::fromLatin1(key));
            if (!field) {
                // Section and key are shown clipped, as they are text the field table did not
                // recognise.
                ContentFault fault(ContentProblem::NotASettingsKey, path,
                                   QStringLiteral("%1: [%2] %3 is not a settings key")
                                       .arg(path, Clipped(QString::fromLatin1(section)),
                                            Clipped(QString::fromLatin1(key))));
                fault.section = Clipped(QString::fromLatin1(section));
                fault.name = Clipped(QString::fromLatin1(key));
                fault.raise();
            }
            // A key without a value gives an empty value here rather than a fault; the value check
            // below judges it.
            QByteArray value = ini.value(section, key).value_or(QByteArray());
            // Secret fields are unsealed only when an unseal function is given; without one the
            // stored bytes are taken as they stand.
            if (field->isSecret() && unseal) {
                const auto opened = unseal(value);
                if (!opened)
                    throw FileError(FileProblem::SealedElsewhere, path,
                                    QStringLiteral("%1: the password was sealed by another user or on another "
                                                   "machine; write the plain password in its place")
                                        .arg(path));
                value = *opened;
            }
            // Values are decoded from GBK bytes into the text a user would type.
            changes.append({*field, FromGbk(value)});
        }
    }
    // A file with no sections, or sections without keys, is refused rather than giving an empty
    // change list.
    if (changes.isEmpty())
        ContentFault(ContentProblem::NoSettingsKeys, path, QStringLiteral("%1 holds no settings keys").arg(path)).raise();
    // The checks of PrecheckChanges in its order, each fault with its data: a field given twice (two
    // keys of a section for one field, "BaudRate0" and "BaudRate"), then the value.
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const FieldRef& field = changes[i].field;
        // Each change is compared with every earlier one, so the fault is raised at the later of
        // the two.
        for (qsizetype j = 0; j < i; ++j)
            if (changes[j].field == field) {
                ContentFault fault(ContentProblem::FieldTwice, path,
                                   QStringLiteral("%1: %2 is given twice").arg(path, field.cliName()));
                fault.section = field.section();
                fault.name = field.iniKey();
                fault.field = field;
                fault.raise();
            }
        try {
            // Checked one change at a time so that duplicates and bad values are reported in the
            // order the keys appear.
            PrecheckChanges({changes[i]});
        } catch (const FieldValueError& error) {
            RaiseBadValue(error, path, path, 0);
        }
    }
    return changes;
}

QStringList SplitCsvLine(const QString& line) {
    QStringList cells;
    // Most lines hold no quote: their cells are slices of the line, no character copied one by one.
    if (!line.contains(QLatin1Char('"'))) {
        // Without quotes every comma splits: "a, b," gives three cells, a, b and an empty one.
        for (const QStringView cell : QStringView(line).split(QLatin1Char(',')))
            cells << cell.trimmed().toString();
        return cells;
    }
    QString cell;
    bool quoted = false;
    // Quotes only switch mode and are never kept, except a doubled quote inside quotes, which
    // gives one: "a""b" reads as a"b, x"y"z as xyz; commas split only outside quotes.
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
            // Cells are trimmed after unquoting, so white space inside quotes at a cell's ends
            // goes as well.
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
        // A cell is quoted when it holds a comma or a quote or starts or ends with white space;
        // each quote inside is doubled, so a"b becomes "a""b".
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
    // The whole file is decoded at once; any invalid UTF-8 sequence refuses the file rather than
    // being replaced.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(text);
    if (utf8.hasError())
        throw FileError(FileProblem::NotText, path,
                        QStringLiteral("%1 is not UTF-8 text; a targets file is CSV text in UTF-8").arg(path));
    // Lines are split on LF alone; a CR left by a CRLF ending is dropped below.
    const QStringList lines = decoded.split(QLatin1Char('\n'));
    TargetRows rows;
    QList<std::optional<FieldRef>> columns; // nullopt: the MAC column
    int macColumn = -1;
    bool header = true;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Blank lines and lines whose first non-blank character is # are skipped, before the
        // header too, but still count for the line numbers in messages.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QStringList cells = SplitCsvLine(line);
        const int lineNumber = static_cast<int>(n + 1);
        const QString where = QStringLiteral("%1, line %2").arg(path).arg(lineNumber);
        // Builds a fault carrying this line's number; each caller adds its details before raising.
        const auto fault = [&](ContentProblem problem, const QString& message) {
            ContentFault made(problem, path, message);
            made.line = lineNumber;
            return made;
        };
        // The first line that is neither blank nor a comment is the header; it fixes which field
        // each cell position sets.
        if (header) {
            header = false;
            for (qsizetype c = 0; c < cells.size(); ++c) {
                // MAC is matched without case; its slot in columns is nullopt so its cells yield
                // no change.
                if (cells[c].compare(QLatin1String("MAC"), Qt::CaseInsensitive) == 0) {
                    if (macColumn >= 0)
                        fault(ContentProblem::TwoMacColumns, QStringLiteral("%1: two MAC columns").arg(where)).raise();
                    macColumn = static_cast<int>(c);
                    columns.append(std::nullopt);
                    continue;
                }
                // Columns are looked up by field name alone, not by INI section and key as in
                // ChangesFromIni.
                const auto field = FindField(cells[c]);
                if (!field) {
                    ContentFault made = fault(ContentProblem::NotAFieldColumn,
                                              QStringLiteral("%1: column '%2' is no settings field (the fields of "
                                                             "vyrctl set --help)")
                                                  .arg(where, Clipped(cells[c])));
                    made.name = Clipped(cells[c]);
                    made.raise();
                }
                // The found field is compared, so two header names that find the same field are
                // refused as well.
                if (columns.contains(field)) {
                    ContentFault made = fault(ContentProblem::ColumnTwice, QStringLiteral("%1: column '%2' is given twice")
                                                                                .arg(where, field->cliName()));
                    made.name = field->cliName();
                    made.field = field;
                    made.raise();
                }
                columns.append(field);
            }
            if (macColumn < 0)
                fault(ContentProblem::NoMacColumn, QStringLiteral("%1: the header has no MAC column").arg(where)).raise();
            continue;
        }
        // Fewer cells than columns are allowed: missing cells leave their fields to the profile,
        // and a missing MAC cell reads as empty and is refused as no MAC.
        if (cells.size() > columns.size()) {
            ContentFault made = fault(
                ContentProblem::TooManyCells,
                QStringLiteral("%1: %2 cells, the header has %3").arg(where).arg(cells.size()).arg(columns.size()));
            made.cells = static_cast<int>(cells.size());
            made.columns = static_cast<int>(columns.size());
            made.raise();
        }
        // CanonicalMac gives an empty result for text it does not take; the canonical form is also
        // the map key, so the duplicate check below compares canonical forms.
        const QByteArray mac = CanonicalMac(cells.value(macColumn));
        if (mac.isEmpty()) {
            ContentFault made = fault(ContentProblem::NotAMac,
                                      QStringLiteral("%1: '%2' is not a MAC address").arg(where, cells.value(macColumn)));
            made.value = cells.value(macColumn);
            made.raise();
        }
        if (rows.changes.contains(mac)) {
            ContentFault made = fault(ContentProblem::MacTwice,
                                      QStringLiteral("%1: MAC %2 is listed twice").arg(where, QString::fromLatin1(mac)));
            made.value = QString::fromLatin1(mac);
            made.raise();
        }
        // Only non-empty field cells become changes: with header MAC,StaticIP,ModName the row
        // "<mac>,,Door" gives just ModName=Door.
        QList<FieldChange> changes;
        for (qsizetype c = 0; c < cells.size(); ++c)
            if (columns[c] && !cells[c].isEmpty())
                changes.append({*columns[c], cells[c]});
        try {
            // The row's changes are prechecked together; the fault names the line as well as the
            // field.
            PrecheckChanges(changes);
        } catch (const FieldValueError& error) {
            RaiseBadValue(error, path, where, lineNumber);
        }
        // macs keeps file order, which the map by MAC does not.
        rows.macs.append(mac);
        rows.changes.insert(mac, changes);
    }
    // A header still expected means the file held nothing but blank and comment lines.
    if (header)
        ContentFault(ContentProblem::NoHeader, path,
                     QStringLiteral("%1 is empty: a header with a MAC column is needed").arg(path))
            .raise();
    return rows;
}

// Profile changes the row also names are dropped, then the row's are appended: profile {A=1, B=2}
// with row {B=3} gives {A=1, B=3}, the profile's remaining fields first in their order.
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
