// Property form of a GIS map: name, extra text, centre longitude and latitude, zoom level
// and description.
#include "gismapnodepropertywidget.h"

#include "emaptreenode.h"

#include <zntext.h>

#include "fieldsofviewswitch.h"
#include <QEvent>

#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStyle>

#include <cmath>

namespace {

// Tall enough for a short paragraph without crowding the panel.
void setFewLinesHigh(QPlainTextEdit* edit)
{
    const int lines = 4;
    const int margin = qRound(edit->document()->documentMargin());
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 2 * margin +
                         2 * edit->frameWidth());
}

// The shortest text that reads back as the same double, so showing a value and finishing
// the edit unchanged never rewrites the node.
QString coordinateText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool parseInRange(const QString& text, double low, double high, double* value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high)
        return false;
    if (value)
        *value = v;
    return true;
}

// The style sheet keys on the "invalid" property, which only takes effect after a re-polish.
void setMarked(QLineEdit* edit, bool invalid, const QString& toolTip)
{
    if (edit->property("invalid").toBool() != invalid) {
        edit->setProperty("invalid", invalid);
        edit->style()->unpolish(edit);
        edit->style()->polish(edit);
        edit->update();
    }
    edit->setToolTip(invalid ? toolTip : QString());
}

} // namespace

GisMapNodePropertyWidget::GisMapNodePropertyWidget(EMapTreeNode* node, QWidget* parent)
    : QWidget(parent), _node(node), _nameEdit(new QLineEdit(this)),
      _extraTextEdit(new QLineEdit(this)), _longitudeEdit(new QLineEdit(this)),
      _latitudeEdit(new QLineEdit(this)), _zoomEdit(new QLineEdit(this)),
      _descriptionEdit(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("gisMapNodePropertyWidget"));
    _nameEdit->setObjectName(QStringLiteral("nameEdit"));
    _extraTextEdit->setObjectName(QStringLiteral("extraTextEdit"));
    _longitudeEdit->setObjectName(QStringLiteral("longitudeEdit"));
    _latitudeEdit->setObjectName(QStringLiteral("latitudeEdit"));
    _zoomEdit->setObjectName(QStringLiteral("zoomEdit"));
    _descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    _descriptionEdit->setTabChangesFocus(true);
    setFewLinesHigh(_descriptionEdit);

    auto form = new QFormLayout(this);
    form->addRow(tr("Name"), _nameEdit);
    form->addRow(tr("Note"), _extraTextEdit);
    form->addRow(tr("Longitude"), _longitudeEdit);
    form->addRow(tr("Latitude"), _latitudeEdit);
    form->addRow(tr("Zoom level"), _zoomEdit);
    form->addRow(tr("Description"), _descriptionEdit);
    if (_node)
        form->addRow(QString(), new FieldsOfViewSwitch(_node, this));

    if (_node) {
        _nameEdit->setText(ZnText::displayPrefix(_node->name()));
        _extraTextEdit->setText(_node->extraText());
        _descriptionEdit->setPlainText(_node->description());
        onNodeCenterAndZoomChanged(_node, _node->position(), _node->zoom());
        connect(_node, &EMapTreeNode::displayNameChanged, this,
                &GisMapNodePropertyWidget::onNodeDisplayNameChanged);
        connect(_node, &EMapTreeNode::centerAndZoomChanged, this,
                &GisMapNodePropertyWidget::onNodeCenterAndZoomChanged);
    }

    connect(_nameEdit, &QLineEdit::editingFinished, this,
            &GisMapNodePropertyWidget::onNameEditingFinished);
    connect(_extraTextEdit, &QLineEdit::editingFinished, this,
            &GisMapNodePropertyWidget::onExtraTextEditingFinished);
    connect(_longitudeEdit, &QLineEdit::editingFinished, this,
            &GisMapNodePropertyWidget::onCenterEditingFinished);
    connect(_latitudeEdit, &QLineEdit::editingFinished, this,
            &GisMapNodePropertyWidget::onCenterEditingFinished);
    connect(_zoomEdit, &QLineEdit::editingFinished, this,
            &GisMapNodePropertyWidget::onZoomEditingFinished);
    // QPlainTextEdit has no editingFinished; losing focus is when the operator is done.
    _descriptionEdit->installEventFilter(this);
}

GisMapNodePropertyWidget::~GisMapNodePropertyWidget()
{
    // A shown top-level form is closed by QWidget's destructor, after this part of the object
    // is gone; the focused editor would then report editingFinished into a half-destroyed
    // form. A form that is destroyed writes nothing; the property bar hides it first, while
    // it is whole, so an edit in progress is finished there.
    _nameEdit->disconnect(this);
    _extraTextEdit->disconnect(this);
    _longitudeEdit->disconnect(this);
    _latitudeEdit->disconnect(this);
    _zoomEdit->disconnect(this);
    _descriptionEdit->removeEventFilter(this);
}

QLineEdit* GisMapNodePropertyWidget::lineEdit(int index) const
{
    switch (index) {
    case 0:
        return _nameEdit;
    case 1:
        return _extraTextEdit;
    case 2:
        return _longitudeEdit;
    case 3:
        return _latitudeEdit;
    case 4:
        return _zoomEdit;
    default:
        return nullptr;
    }
}

bool GisMapNodePropertyWidget::isValidLongitude(const QString& text, double* value)
{
    return parseInRange(text, -180.0, 180.0, value);
}

bool GisMapNodePropertyWidget::isValidLatitude(const QString& text, double* value)
{
    return parseInRange(text, -90.0, 90.0, value);
}

bool GisMapNodePropertyWidget::isValidZoom(const QString& text, int* value)
{
    bool ok = false;
    const int zoom = text.trimmed().toInt(&ok);
    if (!ok || zoom < 1 || zoom > 19)
        return false;
    if (value)
        *value = zoom;
    return true;
}

void GisMapNodePropertyWidget::onNameEditingFinished()
{
    const QString name = _nameEdit->text();
    // The field shows a long name cut (ZnText): leaving it as shown keeps the whole name.
    if (_node && name != ZnText::displayPrefix(_node->name()))
        _node->setData(EMapTreeNode::DisplayNameRole, name);
}

void GisMapNodePropertyWidget::onExtraTextEditingFinished()
{
    const QString text = _extraTextEdit->text();
    if (_node && text != _node->extraText())
        _node->setData(EMapTreeNode::ExtraTextRole, text);
}

void GisMapNodePropertyWidget::onCenterEditingFinished()
{
    double lng = 0.0;
    double lat = 0.0;
    const bool lngOk = isValidLongitude(_longitudeEdit->text(), &lng);
    const bool latOk = isValidLatitude(_latitudeEdit->text(), &lat);
    // Only the line just left is judged: the other one of an empty input form has not been
    // typed into yet, and with a node it was judged when it was shown or last edited.
    QObject* from = sender();
    if (from == _longitudeEdit || !from)
        _markLongitude(!lngOk);
    if (from == _latitudeEdit || !from)
        _markLatitude(!latOk);
    if (!_node || !lngOk || !latOk)
        return;
    const QPointF center(lng, lat);
    if (center != _node->position())
        _node->setData(EMapTreeNode::PositionRole, center);
}

void GisMapNodePropertyWidget::onZoomEditingFinished()
{
    int zoom = 0;
    const bool ok = isValidZoom(_zoomEdit->text(), &zoom);
    _markZoom(!ok);
    if (_node && ok && zoom != _node->zoom())
        _node->setData(EMapTreeNode::ZoomRole, zoom);
}

void GisMapNodePropertyWidget::onNodeCenterAndZoomChanged(EMapTreeNode*, const QPointF& center,
                                                          int zoom)
{
    // A value shown from the node is judged like a typed one, so a stored value out of range
    // is pointed out rather than silently kept.
    if (!_longitudeEdit->hasFocus()) {
        _longitudeEdit->setText(coordinateText(center.x()));
        _markLongitude(!isValidLongitude(_longitudeEdit->text()));
    }
    if (!_latitudeEdit->hasFocus()) {
        _latitudeEdit->setText(coordinateText(center.y()));
        _markLatitude(!isValidLatitude(_latitudeEdit->text()));
    }
    if (!_zoomEdit->hasFocus()) {
        _zoomEdit->setText(QString::number(zoom));
        _markZoom(!isValidZoom(_zoomEdit->text()));
    }
}

void GisMapNodePropertyWidget::onNodeDisplayNameChanged(EMapTreeNode*, const QString& name)
{
    if (!_nameEdit->hasFocus())
        _nameEdit->setText(ZnText::displayPrefix(name));
}

void GisMapNodePropertyWidget::_markLongitude(bool invalid)
{
    setMarked(_longitudeEdit, invalid, tr("Enter a longitude from -180 to 180 degrees."));
}

void GisMapNodePropertyWidget::_markLatitude(bool invalid)
{
    setMarked(_latitudeEdit, invalid, tr("Enter a latitude from -90 to 90 degrees."));
}

void GisMapNodePropertyWidget::_markZoom(bool invalid)
{
    setMarked(_zoomEdit, invalid, tr("Enter a whole number from 1 to 19 for the zoom level."));
}

bool GisMapNodePropertyWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _descriptionEdit && event->type() == QEvent::FocusOut && _node) {
        const QString text = _descriptionEdit->toPlainText();
        if (text != _node->description())
            _node->setData(EMapTreeNode::DescriptionRole, text);
    }
    return QWidget::eventFilter(watched, event);
}
