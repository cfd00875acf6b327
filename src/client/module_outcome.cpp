/*
 * Maps each Outcome to the one word that vyrctl prints and writes into its JSON; None maps to an
 * empty string.
 */
#include "client/module_outcome.h"

namespace vyr {

QString OutcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::None:
        return {};
    case Outcome::Done:
        return QStringLiteral("done");
    case Outcome::Changed:
        return QStringLiteral("changed");
    case Outcome::Unchanged:
        return QStringLiteral("unchanged");
    case Outcome::WouldChange:
        return QStringLiteral("would change");
    case Outcome::Skipped:
        return QStringLiteral("skipped");
    case Outcome::Failed:
        return QStringLiteral("failed");
    case Outcome::NotDone:
        return QStringLiteral("not done");
    case Outcome::Cancelled:
        return QStringLiteral("cancelled");
    case Outcome::Upgraded:
        return QStringLiteral("upgraded");
    case Outcome::NotUpgraded:
        return QStringLiteral("not upgraded");
    }
    // Reached only for a value outside the enumerators, such as a cast integer, which then also
    // yields an empty string.
    return {};
}

} // namespace vyr
