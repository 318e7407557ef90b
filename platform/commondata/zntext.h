// Bounding of texts from outside (names read from files or databases) before they are shaped.
#pragma once

#include "commondata_global.h"

#include <QString>

namespace ZnText {

// More characters than any widget of the client can show on one line.
constexpr qsizetype DisplayLimit = 1024;

// text as it may be handed to eliding, measuring or a widget that lays out a whole string:
// unchanged when it has at most limit characters, else its first limit characters (never
// half a surrogate pair) followed by an ellipsis. Shaping costs time in the length of the
// text, so a name of millions of characters would stall painting; cutting is constant time.
COMMONDATA_EXPORT QString displayPrefix(const QString& text, qsizetype limit = DisplayLimit);

} // namespace ZnText
