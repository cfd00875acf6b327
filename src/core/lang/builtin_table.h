#pragma once
#include <QList>

#include "core/lang/lang_list.h"
#include "core/lang/lang_row.h"

namespace vyr {

// The program's 107 rows and our own after them (108 on), in table order (the order of a freshly written lang.txt), Chinese
// texts as GBK bytes.
const QList<LangRow>& BuiltinLangTable();

// Adds every built-in row to list with AddText, in table order.
void FillBuiltinTable(TVyrLangList& list);

} // namespace vyr
