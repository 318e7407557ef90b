// Draws the rows of the map tree in the skin's colours, all of one fixed height.
#pragma once

#include "zncommonui_global.h"

#include <QColor>
#include <QStyledItemDelegate>

// Paints a row as its decoration icon followed by its display text, elided to the row's
// width, over the skin's hover or selection background. Texts longer than
// ZnText::DisplayLimit are cut before they are measured or elided. Keeps no state per row, so one
// delegate can serve several views.
class ZNCOMMONUI_EXPORT TreeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TreeItemDelegate(QObject* parent = nullptr);
    ~TreeItemDelegate() override;

    // Sizes in pixels of the current skin: the default skin's value, doubled on 4K.
    static int rowHeight();
    static int iconSize();
    // The skin's colours of a row.
    static QColor hoverBackground();
    static QColor selectedBackground();
    static QColor textColor();
    static QColor selectedTextColor();

    // The row's height is always rowHeight(); the width is what the icon and text need.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The row's text, bounded by ZnText::displayPrefix.
    QString displayText(const QVariant& value, const QLocale& locale) const override;
};
