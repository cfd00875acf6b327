// The words vyrctl prints and writes into its JSON for each outcome: they stay as they are.
#include <gtest/gtest.h>

#include "client/module_outcome.h"

namespace vyr::test {
namespace {

TEST(ModuleOutcome, EachOutcomeHasItsWord) {
    const struct {
        Outcome outcome;
        const char* word;
    } rows[] = {
        {Outcome::None, ""},
        {Outcome::Done, "done"},
        {Outcome::Changed, "changed"},
        {Outcome::Unchanged, "unchanged"},
        {Outcome::WouldChange, "would change"},
        {Outcome::Skipped, "skipped"},
        {Outcome::Failed, "failed"},
        {Outcome::NotDone, "not done"},
        {Outcome::Cancelled, "cancelled"},
        {Outcome::Upgraded, "upgraded"},
        {Outcome::NotUpgraded, "not upgraded"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(OutcomeText(row.outcome).toStdString(), row.word);
}

} // namespace
} // namespace vyr::test
