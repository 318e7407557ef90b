// Property form of a channel item: its editable name, read-only identifier, exact place (and,
// on a placed plan, its longitude and latitude) and field of view.
#include "channelnodepropertywidget.h"

#include "emaptreenode.h"
#include "itemplacementfields.h"

#include <zntext.h>

#include <QFormLayout>
#include <QLineEdit>

ChannelNodePropertyWidget::ChannelNodePropertyWidget(EMapTreeNode* node, QWidget* parent)
    : QWidget(parent), _node(node), _nameEdit(new QLineEdit(this)),
      _channelIdEdit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("channelNodePropertyWidget"));
    _nameEdit->setObjectName(QStringLiteral("nameEdit"));
    _channelIdEdit->setObjectName(QStringLiteral("channelIdEdit"));
    // The identifier ties the item to its device channel; renaming it would break that link.
    _channelIdEdit->setReadOnly(true);

    auto form = new QFormLayout(this);
    form->addRow(tr("Name"), _nameEdit);
    form->addRow(tr("Channel ID"), _channelIdEdit);
    QPointF lngLat;
    if (EMapPlanPlacement::geoPositionOf(_node, &lngLat)) {
        // Computed from the plan's placement: moved on the plan, never typed.
        _longitudeEdit = new QLineEdit(this);
        _latitudeEdit = new QLineEdit(this);
        _longitudeEdit->setObjectName(QStringLiteral("longitudeEdit"));
        _latitudeEdit->setObjectName(QStringLiteral("latitudeEdit"));
        _longitudeEdit->setReadOnly(true);
        _latitudeEdit->setReadOnly(true);
        form->addRow(tr("Longitude"), _longitudeEdit);
        form->addRow(tr("Latitude"), _latitudeEdit);
        onNodePositionChanged();
        connect(_node, &EMapTreeNode::positionChanged, this,
                &ChannelNodePropertyWidget::onNodePositionChanged);
    }

    if (_node)
        _placement = new ItemPlacementFields(_node, form, this);
    if (_node) {
        _nameEdit->setText(ZnText::displayPrefix(_node->name()));
        _channelIdEdit->setText(_node->channelId());
        connect(_node, &EMapTreeNode::displayNameChanged, this,
                &ChannelNodePropertyWidget::onNodeDisplayNameChanged);
    }
    connect(_nameEdit, &QLineEdit::editingFinished, this,
            &ChannelNodePropertyWidget::onNameEditingFinished);
}

ChannelNodePropertyWidget::~ChannelNodePropertyWidget()
{
    // A shown top-level form is closed by QWidget's destructor, after this part of the object
    // is gone; the focused editor would then report editingFinished into a half-destroyed
    // form. A form that is destroyed writes nothing; the property bar hides it first, while
    // it is whole, so an edit in progress is finished there.
    _nameEdit->disconnect(this);
}

void ChannelNodePropertyWidget::onNameEditingFinished()
{
    const QString name = _nameEdit->text();
    // The field shows a long name cut (ZnText): leaving it as shown keeps the whole name.
    if (_node && name != ZnText::displayPrefix(_node->name()))
        _node->setData(EMapTreeNode::DisplayNameRole, name);
}

void ChannelNodePropertyWidget::onNodeDisplayNameChanged(EMapTreeNode*, const QString& name)
{
    if (!_nameEdit->hasFocus())
        _nameEdit->setText(ZnText::displayPrefix(name));
}

void ChannelNodePropertyWidget::onNodePositionChanged()
{
    QPointF lngLat;
    if (!_longitudeEdit || !EMapPlanPlacement::geoPositionOf(_node, &lngLat))
        return;
    // About 1 cm on the ground.
    _longitudeEdit->setText(QString::number(lngLat.x(), 'f', 7));
    _latitudeEdit->setText(QString::number(lngLat.y(), 'f', 7));
}
