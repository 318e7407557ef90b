// The map tree's rows with the live state of their channels and maps.
#include "maptreestatedelegate.h"

#include "livestatemark.h"
#include "livestaterollup.h"
#include "maplivestateoverlay.h"

#include <emapmodel.h>
#include <emaptreenode.h>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
// Paints the rows of the map tree with a live-state mark, and for maps a short count text, at the
// right end, and answers their tooltips. For each row, paint() gets a look from lookOfNode() and a
// text from badgeText(), lets the base class draw the row in what width remains, then adds both on
// top. A channel's state comes from its own identifier; other nodes use the shared roll-up.
// Nothing is cached here, so a repaint shows the state of that moment.
constexpr int kMarkSize = 16;
constexpr int kGap = 4;

// Dereferences node, so paint() tests for null first. A node the roll-up has no counted summary
// for gives Unknown.
LiveStateMark::Look lookOfNode(const EMapTreeNode* node)
{
    if (node->kind() == EMapTreeNode::KindChannel)
        return LiveStateMark::lookOf(node->channelId());
    ChannelLiveState::Summary summary;
    return znLiveStateRollup()->countedSummary(node, &summary) ? LiveStateMark::lookOf(summary)
                                                               : LiveStateMark::Unknown;
}
} // namespace

MapTreeStateDelegate::MapTreeStateDelegate(QObject* parent) : TreeItemDelegate(parent) {}

MapTreeStateDelegate::~MapTreeStateDelegate() = default;

// Accepts null, unlike lookOfNode(), because paint() passes its node on untested.
QString MapTreeStateDelegate::badgeText(const EMapTreeNode* node)
{
    ChannelLiveState::Summary summary;
    if (!node || !node->isMap() || !znLiveStateRollup()->countedSummary(node, &summary))
        return QString();
    return LiveStateMark::summaryText(summary);
}

QString MapTreeStateDelegate::toolTipText(const EMapTreeNode* node)
{
    return node ? MapLiveStateOverlay::toolTipOf(node) : QString();
}

void MapTreeStateDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const EMapTreeNode* node = EMapModel::nodeOf(index);
    const LiveStateMark::Look look = node ? lookOfNode(node) : LiveStateMark::Unknown;
    const QString text = badgeText(node);
    // Both must be missing for the plain row: a known look without text still needs room for its
    // mark.
    if (look == LiveStateMark::Unknown && text.isEmpty()) {
        TreeItemDelegate::paint(painter, option, index);
        return;
    }
    // The gap is counted only with a text. A text 30 pixels wide gives textWidth 34 and reserved
    // 54; without text reserved is 20.
    const int textWidth = text.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(text) + kGap;
    const int reserved = kMarkSize + kGap + textWidth;
    QStyleOptionViewItem narrowed = option;
    narrowed.rect.setRight(option.rect.right() - reserved);
    // The row's background reaches the whole width.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, selectedBackground());
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, hoverBackground());
    TreeItemDelegate::paint(painter, narrowed, index);

    // The clip and pen set below must not leak into the next row, which the view draws with the
    // same painter.
    painter->save();
    painter->setClipRect(option.rect);
    const QRect r = option.rect;
    // QRect::right() is the last pixel inside, hence the + 1. In a row spanning 0 to 199 the mark
    // covers 180 to 195, and a 34-pixel text area covers 146 to 179, right after the narrowed
    // row's end at 145.
    const QRectF mark(r.right() - kGap - kMarkSize + 1, r.top() + (r.height() - kMarkSize) / 2.0,
                      kMarkSize, kMarkSize);
    LiveStateMark::paintSymbol(painter, mark.adjusted(2, 2, -2, -2), look, true);
    if (!text.isEmpty()) {
        // Red where it can be read; on the selection's colour the text's own colour.
        const bool alarm = look == LiveStateMark::Alarm || look == LiveStateMark::AlarmAcknowledged;
        painter->setPen((option.state & QStyle::State_Selected) ? selectedTextColor()
                        : alarm                                 ? QColor(255, 90, 90)
                                                                : textColor());
        const QRect textRect(int(mark.left()) - textWidth, r.top(), textWidth, r.height());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter->restore();
}

bool MapTreeStateDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const EMapTreeNode* node = EMapModel::nodeOf(index);
    // Other help events, and rows without a node, keep the base behaviour. For a tooltip,
    // returning true marks the event as handled.
    if (event->type() != QEvent::ToolTip || !node)
        return TreeItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), toolTipText(node), view);
    return true;
}
