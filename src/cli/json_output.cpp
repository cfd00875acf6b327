/*
 * Builds every JSON document by stamping the body with formatVersion and its document name, then
 * renders it either indented for standard output or compact with a trailing newline for a stream;
 * the error helpers share one body shape.
 */
#include "cli/json_output.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace vyr {

QJsonObject JsonDocumentObject(const QString& document, QJsonObject body) {
    // Both keys are inserted into the caller's copy, so a body that already holds formatVersion or
    // document has them overwritten.
    body.insert(QStringLiteral("formatVersion"), JsonFormatVersion);
    body.insert(QStringLiteral("document"), document);
    return body;
}

QByteArray JsonDocumentText(const QString& document, const QJsonObject& body) {
    return QJsonDocument(JsonDocumentObject(document, body)).toJson(QJsonDocument::Indented);
}

QByteArray JsonLineText(const QString& document, const QJsonObject& body) {
    return QJsonDocument(JsonDocumentObject(document, body)).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject JsonError(int exitCode, const QString& message) {
    return {{QStringLiteral("exitCode"), exitCode}, {QStringLiteral("message"), message}};
}

namespace {

QJsonObject ErrorBody(const QString& command, int exitCode, const QString& message) {
    // An empty command becomes JSON null rather than an empty string.
    return {{QStringLiteral("command"), command.isEmpty() ? QJsonValue() : QJsonValue(command)},
            {QStringLiteral("error"), JsonError(exitCode, message)}};
}

} // namespace

QByteArray JsonErrorDocumentText(const QString& command, int exitCode, const QString& message) {
    return JsonDocumentText(QStringLiteral("error"), ErrorBody(command, exitCode, message));
}

QByteArray JsonErrorLineText(const QString& command, int exitCode, const QString& message) {
    return JsonLineText(QStringLiteral("error"), ErrorBody(command, exitCode, message));
}

} // namespace vyr
