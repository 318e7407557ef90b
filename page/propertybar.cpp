// The property panel.
#include "propertybar.h"

#include <emaptreenode.h>
#include <znlogic.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Builds a panel with a fixed title row above a layout that holds the form of one node at a time.
// Notifications and direct calls lead to showNodeProperty(), which takes the form from the node
// and watches for the node's destruction. clearProperty() undoes both, and runs before another
// node's form is shown, on leaving the edit state and when the node dies.
PropertyBar::PropertyBar(QWidget* parent) : QFrame(parent)
{
    auto titleFrame = new QFrame;
    ZnLogic::setMyFixedHeight(titleFrame, 31);
    titleFrame->setFrameShape(QFrame::Panel);
    titleFrame->setFrameShadow(QFrame::Plain);
    titleFrame->setObjectName(QStringLiteral("itemTitleFrame"));
    auto iconLabel = new QLabel;
    iconLabel->setObjectName(QStringLiteral("itemIconLabel"));
    auto titleLabel = new QLabel(tr("Property"));
    titleLabel->setObjectName(QStringLiteral("itemTitleText"));
    auto titleLayout = new QHBoxLayout(titleFrame);
    ZnLogic::setMySpacing(titleLayout, 8);
    ZnLogic::setMyContentsMargins(titleLayout, 20, 2, 2, 2);
    titleLayout->addWidget(iconLabel, 0, Qt::AlignCenter);
    titleLayout->addWidget(titleLabel, 0, Qt::AlignCenter);
    titleLayout->addStretch();

    _contentLayout = new QVBoxLayout;
    _contentLayout->setSpacing(0);
    ZnLogic::setMyContentsMargins(_contentLayout, 20, 20, 20, 20);

    auto layout = new QVBoxLayout(this);
    ZnLogic::setMySpacing(layout, 10);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleFrame);
    layout->addLayout(_contentLayout);
    layout->addStretch();
}

PropertyBar::~PropertyBar() = default;

void PropertyBar::clearProperty()
{
    if (_propertyWidget) {
        _contentLayout->removeWidget(_propertyWidget);
        // Out of the layout it would still be drawn until the event loop deletes it.
        _propertyWidget->hide();
        _propertyWidget->deleteLater();
        _propertyWidget = nullptr;
    }
    // Without this, the later death of a node shown earlier would discard the form of its
    // successor. When that death itself led here, the QPointer already reads null.
    if (_currentNode)
        disconnect(_currentNode, &QObject::destroyed, this, &PropertyBar::onCurrentNodeDestroyed);
    _currentNode = nullptr;
}

void PropertyBar::onCurrentNodeDestroyed()
{
    // The form describes a node that is gone: the operator must not edit it any further.
    clearProperty();
}

void PropertyBar::showNodeProperty(EMapTreeNode* node)
{
    if (state() != ZN::STATE_EDIT)
        return;
    if (!node) {
        clearProperty();
        return;
    }
    // Picking the same node again keeps its form as it stands; a caller that wants it made anew
    // calls clearProperty() first.
    if (node == _currentNode)
        return;
    clearProperty();
    // The form's address travels as a number. Zero, which an empty value also gives, means no
    // form: the panel stays empty, yet the node becomes the current one.
    const auto address = quintptr(node->data(EMapTreeNode::PropertyWidgetRole).toLongLong());
    if (auto widget = reinterpret_cast<QWidget*>(address)) {
        _contentLayout->addWidget(widget);
        _propertyWidget = widget;
    }
    _currentNode = node;
    connect(node, &QObject::destroyed, this, &PropertyBar::onCurrentNodeDestroyed);
}

void PropertyBar::setState(ZN::StateType state)
{
    IClientUiElement::setState(state);
    setVisible(state == ZN::STATE_EDIT);
    if (state != ZN::STATE_EDIT)
        clearProperty();
}

void PropertyBar::setNotify(const ZN::_NOTIFY_PARAM* param)
{
    if (!param)
        return;
    switch (param->type) {
    case ZN::NOTIFY_EMAP_NODE_CLICKED:
    case ZN::NOTIFY_EMAP_NODE_SELECTED:
        showNodeProperty(static_cast<EMapTreeNode*>(const_cast<void*>(param->data)));
        break;
    case ZN::NOTIFY_EMAP_PROPERTY_CLEAR:
    case ZN::NOTIFY_EMAP_NODE_DELETED:
        // The deleted node is not compared with the current one: any deletion empties the panel.
        clearProperty();
        break;
    default:
        break;
    }
}
