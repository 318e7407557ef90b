// The widths of many map labels at once, shaped on the thread pool's threads and the caller's.
#pragma once

#include "znelectronicmappage_global.h"

#include <QFont>
#include <QString>

#include <vector>

// Shaping the labels is most of a map's first showing, and every label must be measured
// before the items are grouped: an item's icon lies left of its label, the two centred on the
// item's position, so the width places the icon. The labels are cut into blocks that the caller
// and the idle threads of the global thread pool take in turn. The caller never waits for a
// thread to start, only for blocks other threads have taken, so a busy pool leaves it as quick
// as measuring alone. Qt's fonts may be used in any thread; each thread measures with a font of
// its own, so that each keeps its own font engines.
class ZNEMAPPAGE_EXPORT MapLabelWidths
{
public:
    // Fewer labels are measured by the caller alone: other threads would cost more than they
    // save.
    static constexpr int ParallelFrom = 2000;
    // How many labels a thread takes at a time.
    static constexpr int BlockSize = 200;

    // MyGraphicsItem::textWidth of every text with the metrics of font, in the order given;
    // returns when all are known.
    static std::vector<int> measure(const QFont& font, std::vector<QString> texts);
};
