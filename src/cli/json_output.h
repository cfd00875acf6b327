#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace vyr {

// vyrctl's JSON documents (docs/json.md). Every document goes through these helpers, which give it
// the format version and its name. Qt Core only, so any layer can print documents.

// Raised when a document changes in a way that can break a reader (a key renamed or removed, a value
// that changes type or meaning); new keys and new documents leave it.
inline constexpr int JsonFormatVersion = 1;

// The body with "formatVersion" and "document" added.
QJsonObject JsonDocumentObject(const QString& document, QJsonObject body = {});

// A document as standard output shows it: indented, ending in a newline.
QByteArray JsonDocumentText(const QString& document, const QJsonObject& body);

// One document of a stream (JSON Lines): compact, ending in a newline.
QByteArray JsonLineText(const QString& document, const QJsonObject& body);

// The error object: {"exitCode": n, "message": text}.
QJsonObject JsonError(int exitCode, const QString& message);

// The error document of a failed command; command is null when none was named.
QByteArray JsonErrorDocumentText(const QString& command, int exitCode, const QString& message);
// The same as one line of a stream.
QByteArray JsonErrorLineText(const QString& command, int exitCode, const QString& message);

} // namespace vyr
