// Tabs as a row of checkable buttons over a stack of pages.
#include "btntabwidget.h"

#include <skinmgr.h>

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

BtnTabWidget::BtnTabWidget(QWidget* parent)
    : QWidget(parent), _buttonBar(new QFrame(this)), _buttonLayout(new QHBoxLayout(_buttonBar)),
      _buttonGroup(new QButtonGroup(this)), _stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("btnTabWidget"));
    _buttonBar->setObjectName(QStringLiteral("tabBtnBar"));
    _stack->setObjectName(QStringLiteral("tabStack"));
    _buttonGroup->setExclusive(true);
    _buttonLayout->setContentsMargins(0, 0, 0, 0);
    _buttonLayout->setSpacing(0);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buttonBar);
    layout->addWidget(_stack, 1);

    connect(_buttonGroup, &QButtonGroup::idClicked, this, &BtnTabWidget::onButtonGroupIdClicked);
    connect(_stack, &QStackedWidget::currentChanged, this, &BtnTabWidget::onStackCurrentChanged);
}

BtnTabWidget::~BtnTabWidget() = default;

int BtnTabWidget::addTab(const QString& title, const QString& buttonObjectName, QWidget* page,
                         int minButtonWidth)
{
    const int index = _stack->count();
    auto button = new QPushButton(title, _buttonBar);
    button->setObjectName(buttonObjectName);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    // The buttons share the row; the minimum keeps a short title readable.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumWidth(qMax(0, minButtonWidth) * znSkinMgr()->scale());
    _buttonGroup->addButton(button, index);
    _buttonLayout->addWidget(button);

    // The button is in the group before its page goes in: adding the first page makes it
    // current, and onStackCurrentChanged() checks the button it finds there.
    if (!page)
        page = new QWidget;
    _stack->addWidget(page);
    return index;
}

void BtnTabWidget::setTabVisible(int index, bool visible)
{
    QPushButton* button = tabButton(index);
    if (!button)
        return;
    button->setHidden(!visible);
    if (visible || index != currentIndex())
        return;
    for (int i = 0; i < count(); ++i) {
        if (isTabVisible(i)) {
            setCurrenTab(i);
            return;
        }
    }
}

bool BtnTabWidget::isTabVisible(int index) const
{
    QPushButton* button = tabButton(index);
    // isHidden rather than isVisible: the answer must not depend on the widget being shown.
    return button && !button->isHidden();
}

void BtnTabWidget::setCurrenTab(int index)
{
    if (!isTabVisible(index))
        return;
    _stack->setCurrentIndex(index);
}

int BtnTabWidget::currentIndex() const
{
    return _stack->currentIndex();
}

int BtnTabWidget::count() const
{
    return _stack->count();
}

QPushButton* BtnTabWidget::tabButton(int index) const
{
    return qobject_cast<QPushButton*>(_buttonGroup->button(index));
}

QWidget* BtnTabWidget::widget(int index) const
{
    return _stack->widget(index);
}

void BtnTabWidget::onButtonGroupIdClicked(int id)
{
    setCurrenTab(id);
}

void BtnTabWidget::onStackCurrentChanged(int index)
{
    if (QPushButton* button = tabButton(index))
        button->setChecked(true);
    emit currentChanged(index);
}
