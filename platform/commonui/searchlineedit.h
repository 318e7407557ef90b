// The search field of the client's lists: a search icon in front and a clear button behind.
#pragma once

#include "zncommonui_global.h"

#include <QLineEdit>

class QAction;

// A line edit with the skin's search icon at the leading position and a clear button at
// the trailing one, shown only while there is text. The clear button empties the field,
// which emits textChanged() (not textEdited()).
class ZNCOMMONUI_EXPORT SearchLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchLineEdit(QWidget* parent = nullptr);
    ~SearchLineEdit() override;

    // Owned by the field, never null.
    QAction* searchAction() const { return _searchAction; }
    QAction* clearAction() const { return _clearAction; }

private slots:
    void onTextChanged(const QString& text);
    void onClearActionTriggered();

private:
    QAction* _searchAction;
    QAction* _clearAction;
};
