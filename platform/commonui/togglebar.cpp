// A bar of tool buttons with the two toggles that show or hide the page's list and menu.
#include "togglebar.h"

#include <skinmgr.h>
#include <znlogic.h>

#include <QHBoxLayout>
#include <QPushButton>

ToggleBar::ToggleBar(QWidget* parent, bool rightAligned)
    : QFrame(parent), _rightAligned(rightAligned), _layout(new QHBoxLayout(this)),
      _listToggleBtn(_createToggle(QStringLiteral("listToggleBtn"),
                                   QStringLiteral("list-toggle.png"), tr("Show or hide the list"))),
      _menuToggleBtn(_createToggle(QStringLiteral("menuToggleBtn"),
                                   QStringLiteral("menu-toggle.png"), tr("Show or hide the menu")))
{
    setObjectName(QStringLiteral("toggleBar"));
    const int scale = znSkinMgr()->scale();
    _layout->setContentsMargins(4 * scale, 0, 4 * scale, 0);
    _layout->setSpacing(4 * scale);

    // Row order: right-aligned [far end][stretch][toggles' side][list][menu],
    // left-aligned [toggles' side][list][menu][stretch][far end].
    if (_rightAligned) {
        _layout->addStretch(1);
        _layout->addWidget(_listToggleBtn);
        _layout->addWidget(_menuToggleBtn);
    } else {
        _layout->addWidget(_listToggleBtn);
        _layout->addWidget(_menuToggleBtn);
        _layout->addStretch(1);
    }

    connect(_listToggleBtn, &QPushButton::clicked, this, &ToggleBar::onListToggleBtnClicked);
    connect(_menuToggleBtn, &QPushButton::clicked, this, &ToggleBar::onMenuToggleBtnClicked);
}

ToggleBar::~ToggleBar() = default;

void ToggleBar::addButton(QWidget* button, bool visible, bool beforeToggles)
{
    if (!button)
        return;
    int index = 0;
    if (_rightAligned)
        index = beforeToggles ? _farCount + 1 + _nearCount : _farCount;
    else
        index = beforeToggles ? _nearCount : _nearCount + 3 + _farCount;
    (beforeToggles ? _nearCount : _farCount) += 1;

    _layout->insertWidget(index, button, 0, Qt::AlignVCenter);
    // An explicit hide or show: it wins over whatever the caller set before adding it, and
    // a hidden button stays hidden when the bar is shown.
    button->setHidden(!visible);
}

void ToggleBar::onListToggleBtnClicked(bool checked)
{
    emit listToggleBtnClicked(checked);
}

void ToggleBar::onMenuToggleBtnClicked(bool checked)
{
    emit menuToggleBtnClicked(checked);
}

QPushButton* ToggleBar::_createToggle(const QString& objectName, const QString& image,
                                      const QString& toolTip)
{
    auto button = new QPushButton(this);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setChecked(true);
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    const QPixmap pixmap = znSkinMgr()->getPixmap(QStringLiteral("Common"), image);
    button->setIcon(QIcon(pixmap));
    // The images are 24px in the default skin and twice that in the 4K one; under Qt's own
    // scaling the pixmap holds more pixels than it covers.
    button->setIconSize(pixmap.isNull() ? QSize(24, 24) * znSkinMgr()->scale()
                                        : pixmap.deviceIndependentSize().toSize());
    ZnLogic::setMyFixedSize(button, 30, 30);
    return button;
}
