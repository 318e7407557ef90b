// The client's message box: a question or a notice in the skin's dialog style.
#pragma once

#include "zncommonui_global.h"
#include "zndialog.h"

class QAbstractButton;
class QDialogButtonBox;
class QLabel;

// A modal box with the caption in the title bar, an icon, the text and standard buttons.
// Buttons are a mask of QMessageBox::StandardButton values (Ok 0x400, Yes 0x4000,
// No 0x10000, Cancel 0x400000, ...); unknown bits are ignored and an empty mask shows Ok.
// The text is always plain text: markup in it is shown as typed.
class ZNCOMMONUI_EXPORT ZnMessageBox : public ZnDialog
{
    Q_OBJECT

public:
    enum class Kind
    {
        Question,
        Information,
    };

    // Builds the box without showing it. defaultButton: the standard button that Enter
    // presses, or 0 (or a button not in the mask) for none.
    ZnMessageBox(Kind kind, const QString& text, const QString& caption, int buttons,
                 int defaultButton, QWidget* parent = nullptr);
    ~ZnMessageBox() override;

    // Asks modally, centred on parent's window (on the screen when parent is null or not
    // shown). Returns the value of the standard button pressed, or 0 when the box was
    // closed without one (close button, Escape).
    static int question(QWidget* parent, const QString& text, const QString& caption, int buttons,
                        int defaultButton);
    // The same with the information icon.
    static int information(QWidget* parent, const QString& text, const QString& caption,
                           int buttons, int defaultButton);

    Kind kind() const { return _kind; }
    // Owned by the box, never null.
    QLabel* textLabel() const { return _textLabel; }
    QLabel* iconLabel() const { return _iconLabel; }
    QDialogButtonBox* buttonBox() const { return _buttonBox; }
    // Moves the box to the centre of parent's window, or of the screen.
    void centreOnParent();

private slots:
    void onButtonBoxClicked(QAbstractButton* button);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static int _run(Kind kind, QWidget* parent, const QString& text, const QString& caption,
                    int buttons, int defaultButton);
    void _applyDefaultButton();

    Kind _kind;
    QLabel* _iconLabel;
    QLabel* _textLabel;
    QDialogButtonBox* _buttonBox;
    int _defaultButton = 0;
};
