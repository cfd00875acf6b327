#pragma once
#include <QString>
#include <QStringView>

namespace vyr {

// What TerminalSafeText does with line feeds: a one-line field (a module name in a table row) must
// not start a row of its own; a block of lines that the program put together keeps its lines.
enum class LineFeeds { Replace, Keep };

// Text that came from outside (a module's name from the network) made safe to print on a terminal:
// every control character (C0, DEL, C1, including ESC and CR, and the bidirectional formatting
// characters that reorder what is shown) becomes U+FFFD, so no escape sequence reaches the terminal
// and nothing shown can be moved or hidden. Tabs count as controls too. Everything else is kept.
QString TerminalSafeText(QStringView text, LineFeeds lineFeeds = LineFeeds::Replace);

} // namespace vyr
