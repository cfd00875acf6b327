// Which module starts next: lanes of modules sharing an address go in turn, `jobs` bounds the rest,
// stop() starts nothing more. Each row drives the queue with a script and reads what it did.
#include <gtest/gtest.h>

#include <QStringList>

#include "client/lane_queue.h"

namespace vyr::test {
namespace {

// lanes: one letter per module, its address ("AAB": modules 0 and 1 share one). script: words
// separated by spaces: "n" asks next() until it gives none and writes "start 0,2" (or "start -");
// "f1" says module 1 finished; "s" stops and writes "never 3,4". "done" / "busy" is written at the end.
std::string Drive(int jobs, const char* lanes, const char* script) {
    LaneQueue queue(jobs);
    for (int i = 0; lanes[i] != '\0'; ++i)
        queue.add(i, static_cast<quint32>(lanes[i]));
    const auto list = [](const QList<int>& indexes) {
        QStringList texts;
        for (const int index : indexes)
            texts << QString::number(index);
        return texts.isEmpty() ? QStringLiteral("-") : texts.join(QLatin1Char(','));
    };
    QStringList trace;
    for (const QString& word : QString::fromLatin1(script).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QLatin1String("n")) {
            QList<int> started;
            while (const auto index = queue.next())
                started << *index;
            trace << QStringLiteral("start ") + list(started);
        } else if (word.startsWith(QLatin1Char('f'))) {
            queue.finished(word.mid(1).toInt());
        } else if (word == QLatin1String("s")) {
            trace << QStringLiteral("never ") + list(queue.stop());
        }
    }
    trace << (queue.done() ? QStringLiteral("done") : QStringLiteral("busy"));
    return trace.join(QStringLiteral(" | ")).toStdString();
}

TEST(LaneQueue, Table) {
    const struct {
        const char* name;
        int jobs;
        const char* lanes;
        const char* script;
        const char* trace;
    } rows[] = {
        {"distinct addresses start together up to the limit", 2, "ABC", "n f0 n f1 f2 n",
         "start 0,1 | start 2 | start - | done"},
        {"modules sharing an address go one at a time, in order", 8, "AAA", "n f0 n f1 n f2 n",
         "start 0 | start 1 | start 2 | start - | done"},
        {"a free lane goes on before a later lane", 1, "AAB", "n f0 n f1 n f2 n",
         "start 0 | start 1 | start 2 | start - | done"},
        {"a lane that is done hands its place to the next lane", 2, "ABBC", "n f0 n f1 n f3 f2 n",
         "start 0,1 | start 3 | start 2 | start - | done"},
        {"a finished module frees only its own lane", 2, "AAB", "n f1 n", "start 0,2 | start - | busy"},
        {"finished for a module never started changes nothing", 1, "AB", "n f1 n", "start 0 | start - | busy"},
        {"stop: nothing starts, the running one is waited for", 1, "ABC", "n s n f0 n",
         "start 0 | never 1,2 | start - | start - | done"},
        {"stop names the waiting modules of every lane", 2, "AABB", "n s f0 f2", "start 0,2 | never 1,3 | done"},
        {"stop before anything started", 4, "AB", "s n", "never 0,1 | start - | done"},
        {"an empty queue is done at once", 4, "", "n", "start - | done"},
        {"a limit below one counts as one", 0, "AB", "n", "start 0 | busy"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Drive(row.jobs, row.lanes, row.script), row.trace) << row.name;
}

} // namespace
} // namespace vyr::test
