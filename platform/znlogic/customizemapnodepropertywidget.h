// Property form of a customized map or hot region: name, picture file and description.
#pragma once

#include "emaptreenode.h"
#include "znlogic_global.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// With a null node an empty input form (the add-map dialog reads its line edits); with a
// node the form shows the node's values and writes edits back into it: the name when
// editing finishes, the picture path when editing finishes or a file is chosen with
// "Browse…", the description when the box loses focus. The node is not owned; when it is
// destroyed the form stops writing.
class ZNLOGIC_EXPORT CustomizeMapNodePropertyWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CustomizeMapNodePropertyWidget(EMapTreeNode* node, QWidget* parent = nullptr);
    ~CustomizeMapNodePropertyWidget() override;

    EMapTreeNode* node() const { return _node; }
    // Line edits in form order: 0 name, 1 image path.
    QLineEdit* nameEdit() const { return _nameEdit; }
    QLineEdit* imagePathEdit() const { return _imagePathEdit; }
    QLineEdit* lineEdit(int index) const;
    QPlainTextEdit* descriptionEdit() const { return _descriptionEdit; }
    QPushButton* browseButton() const { return _browseButton; }

private slots:
    void onNameEditingFinished();
    void onImagePathEditingFinished();
    void onBrowseButtonClicked();
    void onNodeDisplayNameChanged(EMapTreeNode* node, const QString& name);
    void onNodeImagePathChanged(EMapTreeNode* node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<EMapTreeNode> _node;
    QLineEdit* _nameEdit;
    QLineEdit* _imagePathEdit;
    QPushButton* _browseButton;
    QPlainTextEdit* _descriptionEdit;
};
