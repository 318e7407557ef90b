// The text in the empty map area.
#include "mapareahint.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <skinmgr.h>

#include <QEvent>

// Shows a hint in place of a map while neither map view is in use. As an event filter on both
// views it learns of their being shown or hidden, and the tree's dataChanged signal tells it of
// changed maps. Both routes lead to _update(), which works out text and visibility from scratch.
// The views are bare pointers read at each update, so they must outlive its use.
MapAreaHint::MapAreaHint(QWidget* pictureView, QWidget* gisView, QWidget* parent)
    : QLabel(parent), _pictureView(pictureView), _gisView(gisView)
{
    setObjectName(QStringLiteral("mapAreaHint"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setContentsMargins(QMargins(40, 40, 40, 40) * znSkinMgr()->scale());
    _pictureView->installEventFilter(this);
    _gisView->installEventFilter(this);
    connect(znEMapTree(), &EMapTree::dataChanged, this, &MapAreaHint::onEMapTreeDataChanged);
    _update();
}

bool MapAreaHint::eventFilter(QObject* watched, QEvent* event)
{
    // The ToParent events report a view hidden or shown explicitly even while its page is off
    // screen.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
        event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent)
        _update();
    return QLabel::eventFilter(watched, event);
}

void MapAreaHint::onEMapTreeDataChanged(EMapTreeNode*, int)
{
    _update();
}

void MapAreaHint::_update()
{
    bool anyMap = false;
    // With no nodes the loop never runs, and the text explains how to add the first map.
    for (const EMapTreeNode* node : znEMapTree()->rootNode()->childs(false))
        anyMap = anyMap || node->isMap();
    setText(anyMap ? tr("Choose a map in the list on the left to show it here.")
                   : tr("There is no map yet. Click \"Edit Map\" in the toolbar, then \"Add "
                        "New Map\" at the top of the list on the left."));
    // Hidden by hand, not by a hidden page: a page in another tab keeps its hint.
    setVisible(_pictureView->isHidden() && _gisView->isHidden());
}
