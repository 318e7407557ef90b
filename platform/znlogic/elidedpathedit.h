// A line edit for a file path that, while not being edited, shows a path too long for it cut
// in the middle (its start and its file name stay readable), with the whole path as tooltip.
#pragma once

#include "znlogic_global.h"

#include <QLineEdit>

// text() is always the whole path; only the drawing is cut.
class ZNLOGIC_EXPORT ElidedPathEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit ElidedPathEdit(QWidget* parent = nullptr);

    // What the field draws now: the text, or cut in the middle when it does not fit and the
    // field has no focus.
    QString displayedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onTextChanged(const QString& text);

private:
    QRect _textRect() const;
};
