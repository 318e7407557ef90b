// Keyboard operation of a picture map: item cursor, open, pan, nudge and zoom keys.
#pragma once

#include "znelectronicmappage_global.h"

#include <QList>
#include <QObject>

class CustomizeMapView;
class MyGraphicsItem;
class MyGraphicsScene;
class QKeyEvent;

// Watches the view's graphics view, which it makes focusable (Tab and a click give it the
// keyboard). With the keyboard there:
// - Tab / Shift+Tab move the cursor (the selection, with the scene's focus) through the shown
//   map's items in the map tree's order, the order the left bar lists them in, which does not
//   change while an item is moved; past the last (or before the first) item the keyboard
//   goes on to the next (previous) widget of the window.
// - Enter opens the item under the cursor as a double click does.
// - The arrow keys pan the map by 50 viewport pixels; in the edit state with items selected
//   they move those items by one plan pixel instead, clamped and stored as a drag does. With
//   Shift either goes ten times as far.
// - + (also =) and − zoom one level in or out, as the compass's buttons do.
// Esc and Delete are left to the scene and the page. Every cursor move is reported to
// assistive technology as a focus change of the item.
class ZNEMAPPAGE_EXPORT MapKeyboard : public QObject
{
    Q_OBJECT

public:
    // view: the owner (QObject parent), never null.
    explicit MapKeyboard(CustomizeMapView* view);
    ~MapKeyboard() override;

    // The items of the scene's shown map in the map tree's order (an item of a node without
    // one in the tree last, in the scene's order).
    static QList<MyGraphicsItem*> itemsInOrder(const MyGraphicsScene* scene);
    // The item under the cursor: the scene's focus item, else the first selected item; null
    // when there is none.
    static MyGraphicsItem* currentItem(const MyGraphicsScene* scene);

    // Puts the cursor on item (null: nowhere) and reports the focus change.
    void setCurrentItem(MyGraphicsItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _keyPress(QKeyEvent* event);
    bool _moveCursor(bool forward);
    void _arrow(int dx, int dy);

    CustomizeMapView* _view;
    // The view's graphics view, compared with what the filter sees without calling into the
    // map view, which may be half destroyed while its children still get events.
    QObject* _watched;
};
