// Property form of a customized map or hot region: name, picture file and description.
#include "customizemapnodepropertywidget.h"

#include "elidedpathedit.h"
#include "emaptree.h"
#include "emaptreenode.h"
#include "fieldsofviewswitch.h"

#include <zntext.h>

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Tall enough for a short paragraph without crowding the panel.
void setFewLinesHigh(QPlainTextEdit* edit)
{
    const int lines = 4;
    const int margin = qRound(edit->document()->documentMargin());
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 2 * margin +
                         2 * edit->frameWidth());
}

} // namespace

CustomizeMapNodePropertyWidget::CustomizeMapNodePropertyWidget(EMapTreeNode* node, QWidget* parent)
    : QWidget(parent), _node(node), _nameEdit(new QLineEdit(this)),
      _imagePathEdit(new ElidedPathEdit(this)), _browseButton(new QPushButton(tr("Browse…"), this)),
      _descriptionEdit(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("customizeMapNodePropertyWidget"));
    _nameEdit->setObjectName(QStringLiteral("nameEdit"));
    _imagePathEdit->setObjectName(QStringLiteral("imagePathEdit"));
    _browseButton->setObjectName(QStringLiteral("browseBtn"));
    _descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    _descriptionEdit->setTabChangesFocus(true);
    setFewLinesHigh(_descriptionEdit);

    auto pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(0, 0, 0, 0);
    pathRow->addWidget(_imagePathEdit, 1);
    pathRow->addWidget(_browseButton);

    auto form = new QFormLayout(this);
    form->addRow(tr("Name"), _nameEdit);
    form->addRow(tr("Picture"), pathRow);
    form->addRow(tr("Description"), _descriptionEdit);
    if (_node)
        form->addRow(QString(), new FieldsOfViewSwitch(_node, this));

    if (_node) {
        _nameEdit->setText(ZnText::displayPrefix(_node->name()));
        _imagePathEdit->setText(_node->imagePath());
        _descriptionEdit->setPlainText(_node->description());
        connect(_node, &EMapTreeNode::displayNameChanged, this,
                &CustomizeMapNodePropertyWidget::onNodeDisplayNameChanged);
        connect(_node, &EMapTreeNode::imagePathChanged, this,
                &CustomizeMapNodePropertyWidget::onNodeImagePathChanged);
    }

    connect(_nameEdit, &QLineEdit::editingFinished, this,
            &CustomizeMapNodePropertyWidget::onNameEditingFinished);
    connect(_imagePathEdit, &QLineEdit::editingFinished, this,
            &CustomizeMapNodePropertyWidget::onImagePathEditingFinished);
    connect(_browseButton, &QPushButton::clicked, this,
            &CustomizeMapNodePropertyWidget::onBrowseButtonClicked);
    // QPlainTextEdit has no editingFinished; losing focus is when the operator is done.
    _descriptionEdit->installEventFilter(this);
}

CustomizeMapNodePropertyWidget::~CustomizeMapNodePropertyWidget()
{
    // A shown top-level form is closed by QWidget's destructor, after this part of the object
    // is gone; the focused editor would then report editingFinished into a half-destroyed
    // form. A form that is destroyed writes nothing; the property bar hides it first, while
    // it is whole, so an edit in progress is finished there.
    _nameEdit->disconnect(this);
    _imagePathEdit->disconnect(this);
    _descriptionEdit->removeEventFilter(this);
}

QLineEdit* CustomizeMapNodePropertyWidget::lineEdit(int index) const
{
    switch (index) {
    case 0:
        return _nameEdit;
    case 1:
        return _imagePathEdit;
    default:
        return nullptr;
    }
}

void CustomizeMapNodePropertyWidget::onNameEditingFinished()
{
    const QString name = _nameEdit->text();
    // The field shows a long name cut (ZnText): leaving it as shown keeps the whole name.
    if (_node && name != ZnText::displayPrefix(_node->name()))
        _node->setData(EMapTreeNode::DisplayNameRole, name);
}

void CustomizeMapNodePropertyWidget::onImagePathEditingFinished()
{
    const QString path = _imagePathEdit->text();
    if (_node && path != _node->imagePath())
        _node->setData(EMapTreeNode::ImagePathRole, path);
}

void CustomizeMapNodePropertyWidget::onBrowseButtonClicked()
{
    QString current = _imagePathEdit->text().trimmed();
    // A relative picture path is kept next to the database; start browsing where it lies.
    if (!current.isEmpty() && QFileInfo(current).isRelative() && _node && _node->tree()) {
        const QString folder = _node->tree()->pictureFolder();
        if (!folder.isEmpty())
            current = QDir(folder).filePath(current);
    }
    const QString dir = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Choose map picture"), dir, tr("Images (*.png *.jpg *.jpeg *.bmp *.gif *.svg)"));
    if (file.isEmpty())
        return;
    _imagePathEdit->setText(file);
    onImagePathEditingFinished();
}

void CustomizeMapNodePropertyWidget::onNodeDisplayNameChanged(EMapTreeNode*, const QString& name)
{
    if (!_nameEdit->hasFocus())
        _nameEdit->setText(ZnText::displayPrefix(name));
}

void CustomizeMapNodePropertyWidget::onNodeImagePathChanged(EMapTreeNode* node)
{
    if (!_imagePathEdit->hasFocus())
        _imagePathEdit->setText(node->imagePath());
}

bool CustomizeMapNodePropertyWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _descriptionEdit && event->type() == QEvent::FocusOut && _node) {
        const QString text = _descriptionEdit->toPlainText();
        if (text != _node->description())
            _node->setData(EMapTreeNode::DescriptionRole, text);
    }
    return QWidget::eventFilter(watched, event);
}
