// The search field of the client's lists: a search icon in front and a clear button behind.
#include "searchlineedit.h"

#include <skinmgr.h>

#include <QAction>

SearchLineEdit::SearchLineEdit(QWidget* parent)
    : QLineEdit(parent),
      _searchAction(new QAction(
          QIcon(znSkinMgr()->getPixmap(QStringLiteral("Common"), QStringLiteral("search.png"))),
          QString(), this)),
      _clearAction(new QAction(
          QIcon(znSkinMgr()->getPixmap(QStringLiteral("Common"), QStringLiteral("clear.png"))),
          tr("Clear"), this))
{
    setObjectName(QStringLiteral("searchLineEdit"));
    setPlaceholderText(tr("Search"));
    _searchAction->setObjectName(QStringLiteral("searchAction"));
    _clearAction->setObjectName(QStringLiteral("clearAction"));
    _clearAction->setToolTip(tr("Clear"));
    addAction(_searchAction, QLineEdit::LeadingPosition);
    addAction(_clearAction, QLineEdit::TrailingPosition);
    _clearAction->setVisible(false);

    connect(this, &QLineEdit::textChanged, this, &SearchLineEdit::onTextChanged);
    connect(_clearAction, &QAction::triggered, this, &SearchLineEdit::onClearActionTriggered);
}

SearchLineEdit::~SearchLineEdit() = default;

void SearchLineEdit::onTextChanged(const QString& text)
{
    _clearAction->setVisible(!text.isEmpty());
}

void SearchLineEdit::onClearActionTriggered()
{
    clear();
    // The operator goes on typing the next search right away.
    setFocus(Qt::OtherFocusReason);
}
