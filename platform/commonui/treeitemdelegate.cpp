// Draws the rows of the map tree in the skin's colours, all of one fixed height.
#include "treeitemdelegate.h"

#include <skinmgr.h>
#include <zntext.h>

#include <QPainter>

namespace {

// Default-skin pixels.
constexpr int s_rowHeight = 28;
constexpr int s_iconSize = 16;
constexpr int s_leftPadding = 4;
constexpr int s_iconTextGap = 6;
constexpr int s_rightPadding = 4;

int scaled(int pixels)
{
    return pixels * znSkinMgr()->scale();
}

} // namespace

TreeItemDelegate::TreeItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

TreeItemDelegate::~TreeItemDelegate() = default;

int TreeItemDelegate::rowHeight()
{
    return scaled(s_rowHeight);
}

int TreeItemDelegate::iconSize()
{
    return scaled(s_iconSize);
}

QColor TreeItemDelegate::hoverBackground()
{
    return QColor(0x2a, 0x33, 0x40);
}

QColor TreeItemDelegate::selectedBackground()
{
    // Translucent so the branch lines and the view's alternating rows still show through.
    QColor colour(0x2f, 0x8f, 0xff);
    colour.setAlpha(0xb3);
    return colour;
}

QColor TreeItemDelegate::textColor()
{
    return QColor(0xd7, 0xdd, 0xe5);
}

QColor TreeItemDelegate::selectedTextColor()
{
    return QColor(Qt::white);
}

QSize TreeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    int width = scaled(s_leftPadding) + opt.fontMetrics.horizontalAdvance(opt.text) +
                scaled(s_rightPadding);
    if (!opt.icon.isNull())
        width += iconSize() + scaled(s_iconTextGap);
    return QSize(width, rowHeight());
}

void TreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect rect = opt.rect;
    const bool selected = opt.state & QStyle::State_Selected;
    const bool hovered = opt.state & QStyle::State_MouseOver;

    painter->save();
    // Nothing of a row may spill into its neighbours, whatever the text's length.
    painter->setClipRect(rect);
    if (selected)
        painter->fillRect(rect, selectedBackground());
    else if (hovered)
        painter->fillRect(rect, hoverBackground());

    int x = rect.left() + scaled(s_leftPadding);
    if (!opt.icon.isNull()) {
        const int size = iconSize();
        const QRect iconRect(x, rect.top() + (rect.height() - size) / 2, size, size);
        // Normal mode in selected rows too: the selected mode would tint the skin's colours.
        const QIcon::Mode mode =
            opt.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
        opt.icon.paint(painter, iconRect, Qt::AlignCenter, mode, QIcon::Off);
        x += size + scaled(s_iconTextGap);
    }

    const QRect textRect(x, rect.top(), rect.right() - scaled(s_rightPadding) - x + 1,
                         rect.height());
    if (textRect.width() > 0 && !opt.text.isEmpty()) {
        painter->setFont(opt.font);
        painter->setPen(selected ? selectedTextColor() : textColor());
        const QString text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter->restore();
}

QString TreeItemDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // A name of millions of characters would be shaped whole on every paint of its row.
    if (value.userType() == QMetaType::QString)
        return QStyledItemDelegate::displayText(ZnText::displayPrefix(value.toString()), locale);
    return ZnText::displayPrefix(QStyledItemDelegate::displayText(value, locale));
}
