// A path field that stays readable when the path is longer than the field.
#include "elidedpathedit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// QLineEdit's own horizontal margin around its text.
constexpr int TextMargin = 2;

} // namespace

ElidedPathEdit::ElidedPathEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &ElidedPathEdit::onTextChanged);
}

QRect ElidedPathEdit::_textRect() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const QMargins margins = textMargins();
    return r.marginsRemoved(margins).adjusted(TextMargin, 0, -TextMargin, 0);
}

QString ElidedPathEdit::displayedText() const
{
    const QString full = text();
    if (hasFocus() || echoMode() != QLineEdit::Normal)
        return full;
    return fontMetrics().elidedText(full, Qt::ElideMiddle, _textRect().width());
}

void ElidedPathEdit::paintEvent(QPaintEvent* event)
{
    const QString shown = displayedText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The frame as the style draws it, then the cut text where the field's own would be.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(_textRect(), int(Qt::AlignLeft | Qt::AlignVCenter), shown);
}

void ElidedPathEdit::onTextChanged(const QString& text)
{
    setToolTip(text);
}
