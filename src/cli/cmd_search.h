#pragma once
#include <QSet>

#include "cli/command.h"

namespace vyr {

// vyrctl search: lists the modules that answer the search, one row per MAC in arrival order.
class SearchCommand final : public Command {
public:
    using Command::Command;
    QString name() const override { return QStringLiteral("search"); }
    QString summary() const override { return QStringLiteral("list the modules on the network"); }
    QString help() const override;

protected:
    QStringList ownFlags() const override { return {QStringLiteral("csv")}; }
    QStringList ownValueOptions() const override { return {QStringLiteral("jobs")}; }
    int run(const ParsedArguments& args) override;

private:
    int printCsv(const ParsedArguments& args, const QList<FoundModule>& found, const QSet<QByteArray>& shared);
};

} // namespace vyr
