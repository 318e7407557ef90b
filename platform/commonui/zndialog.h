// The client's dialog: a frameless window with the skin's own title bar and close button.
#pragma once

#include "zncommonui_global.h"

#include <QDialog>
#include <QPoint>

class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

// A frameless dialog whose title bar is drawn by the skin. The title bar moves the dialog
// when dragged with the left mouse button; its close button and Escape reject the dialog.
// exec() runs it modally, as for any QDialog.
class ZNCOMMONUI_EXPORT ZnDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZnDialog(QWidget* parent = nullptr);
    ~ZnDialog() override;

    // Shows text in the title bar and uses it as the window title.
    void setTitleText(const QString& text);
    QString titleText() const;

    // Installs layout as the dialog's content below the title bar. The dialog takes
    // ownership of the layout and of the widgets in it; the content installed before is
    // deleted with its widgets. A null layout only removes the previous content.
    void setContentLayout(QLayout* layout);
    // The widget that holds the current content layout; null before the first call.
    QWidget* contentWidget() const { return _contentWidget; }

    // Parts of the title bar; owned by the dialog, never null.
    QFrame* titleBar() const { return _titleBar; }
    QLabel* titleLabel() const { return _titleLabel; }
    QPushButton* closeButton() const { return _closeBtn; }

private slots:
    void onCloseBtnClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* _mainLayout;
    QFrame* _titleBar;
    QLabel* _titleLabel;
    QPushButton* _closeBtn;
    QWidget* _contentWidget = nullptr;
    // Where the press landed relative to the dialog's top-left corner, kept while dragging.
    QPoint _dragOffset;
    bool _dragging = false;
};
