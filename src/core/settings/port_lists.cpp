/*
 * Serves each port's baud list by cutting the shared 16-item table to that port's count. Items
 * past the count never appear, give empty text and never match.
 */
#include "core/settings/port_lists.h"

namespace vyr {

int BaudItemCount(int port) {
    // Port 0's list ends at 256000; ports 1 and 2 add 460800 and 1024000.
    return port == 0 ? 14 : 16;
}

QList<QByteArray> BaudRateItemsOf(int port) {
    QList<QByteArray> items;
    for (int i = 0; i < BaudItemCount(port); ++i)
        items.append(BaudRateItems[i]);
    return items;
}

QByteArray BaudItemText(int port, int index) {
    if (index < 0 || index >= BaudItemCount(port))
        return {};
    return BaudRateItems[index];
}

int BaudItemIndex(int port, const QByteArray& text) {
    // The search stops at the port's count, so "460800" gives -1 for port 0 although the table
    // holds it at index 14.
    for (int i = 0; i < BaudItemCount(port); ++i)
        if (text == BaudRateItems[i])
            return i;
    return -1;
}

} // namespace vyr
