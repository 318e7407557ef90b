// Tabs as a row of checkable buttons over a stack of pages.
#pragma once

#include "zncommonui_global.h"

#include <QWidget>

class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;

// A row of mutually exclusive tab buttons over a stack of pages. Tabs are numbered from 0
// in the order added; clicking a tab's button makes it current.
class ZNCOMMONUI_EXPORT BtnTabWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BtnTabWidget(QWidget* parent = nullptr);
    ~BtnTabWidget() override;

    // Adds a tab: a button showing title, named buttonObjectName for the style sheet, and
    // page (owned by the widget from now on; null adds an empty page). minButtonWidth: the
    // button's minimum width in pixels of the default skin (doubled on the 4K skin).
    // Returns the tab's index. The first tab added becomes current.
    int addTab(const QString& title, const QString& buttonObjectName, QWidget* page,
               int minButtonWidth);
    // Shows or hides a tab's button; out-of-range indexes are ignored. Hiding the current
    // tab makes the first visible tab current (it stays current if no tab is left visible).
    void setTabVisible(int index, bool visible);
    bool isTabVisible(int index) const;
    // Makes a tab current; an index out of range or of a hidden tab is ignored.
    void setCurrenTab(int index);
    // The current tab, -1 while there is none.
    int currentIndex() const;
    int count() const;
    // The tab's button or page, owned by the widget; null for an index out of range.
    QPushButton* tabButton(int index) const;
    QWidget* widget(int index) const;

private slots:
    void onButtonGroupIdClicked(int id);
    void onStackCurrentChanged(int index);

signals:
    // The current tab changed, also when the first tab is added.
    void currentChanged(int index);

private:
    QFrame* _buttonBar;
    QHBoxLayout* _buttonLayout;
    QButtonGroup* _buttonGroup;
    QStackedWidget* _stack;
};
