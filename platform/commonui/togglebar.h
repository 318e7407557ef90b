// A bar of tool buttons with the two toggles that show or hide the page's list and menu.
#pragma once

#include "zncommonui_global.h"

#include <QFrame>

class QHBoxLayout;
class QPushButton;

// Lays out a list toggle and a menu toggle, both checkable and checked ("shown") at the
// start, beside the buttons added with addButton(). The bar's row has two ends separated by
// a stretch: the toggles' end and the far end.
class ZNCOMMONUI_EXPORT ToggleBar : public QFrame
{
    Q_OBJECT

public:
    // rightAligned: true puts the toggles at the right end of the bar (the stretch on their
    // left), false at the left end (the stretch on their right).
    ToggleBar(QWidget* parent, bool rightAligned);
    ~ToggleBar() override;

    // Adds button to the bar, which takes ownership of it (a null button is ignored).
    // visible: whether the button starts visible; a hidden one keeps its place and can be
    // shown later with setVisible(). beforeToggles: true lays it out on the toggles' side,
    // directly before (left of) the toggles, after the buttons added there earlier; false
    // lays it out at the far end of the bar, after the buttons added there earlier.
    void addButton(QWidget* button, bool visible, bool beforeToggles);

    bool isRightAligned() const { return _rightAligned; }
    // Owned by the bar, never null.
    QPushButton* listToggleBtn() const { return _listToggleBtn; }
    QPushButton* menuToggleBtn() const { return _menuToggleBtn; }

private slots:
    void onListToggleBtnClicked(bool checked);
    void onMenuToggleBtnClicked(bool checked);

signals:
    // The new checked state of the toggle after the operator's click: true means shown.
    void listToggleBtnClicked(bool visible);
    void menuToggleBtnClicked(bool visible);

private:
    QPushButton* _createToggle(const QString& objectName, const QString& image,
                               const QString& toolTip);

    bool _rightAligned;
    QHBoxLayout* _layout;
    QPushButton* _listToggleBtn;
    QPushButton* _menuToggleBtn;
    // How many added buttons sit at each end: together with the alignment they give the
    // layout index where the next one goes.
    int _farCount = 0;
    int _nearCount = 0;
};
