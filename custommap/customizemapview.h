// The view of picture maps (customized maps and hot regions): scene, zoomable view and compass.
#pragma once

#include "emapview.h"

class QAction;
class CompassBar;
class MapPictureNote;
class MyGraphicsItem;
class MyGraphicsScene;
class MyGraphicsView;

// The compass floats over the graphics view's top-left corner, 21 pixels from the frame's
// edges; the view's zoom level and the compass slider follow each other. A note about a
// picture that cannot be shown floats at the bottom.
class ZNEMAPPAGE_EXPORT CustomizeMapView : public EMapView
{
    Q_OBJECT

public:
    explicit CustomizeMapView(QWidget* parent = nullptr);
    ~CustomizeMapView() override;

    // Owned by this view, never null.
    MyGraphicsScene* scene() const { return _scene; }
    MyGraphicsView* graphicsView() const { return _graphicsView; }
    CompassBar* compassBar() const { return _compassBar; }
    // Shows the whole plan (MyGraphicsView::zoomToFit): the compass bar's fit button, and
    // Ctrl+0 while the view is shown.
    QAction* zoomToFitAction() const { return _zoomToFitAction; }
    // The note over the map when its picture cannot be shown.
    MapPictureNote* pictureNote() const { return _pictureNote; }
    // The rectangle item's icon covers on the screen now, beside which its live popup opens.
    QRect iconOnScreen(const MyGraphicsItem* item) const;

    // Shows mapNode's picture and items; null empties the scene. Zoom and scroll position
    // stay as they are, unless the view was fitted or the plan does not fit at its own size
    // (level 1): then the whole plan is fitted. A picture that could not be shown before is
    // read again.
    void showMapNode(EMapTreeNode* mapNode) override;
    // Stores the state and gives every item the flags of the new state.
    void setState(ZN::StateType state) override;
    // Acts on the toolbar's delete-item command (edit state only) and on a channel chosen in
    // the client's video tree (42: its item alone is selected and notification 39 sent).
    void setNotify(const ZN::_NOTIFY_PARAM* param) override;

public slots:
    void onMyGraphicsViewZoomChanged(int value);
    // The items' level of detail follows the view's scale.
    void onMyGraphicsViewScaleChanged(double scale);
    void onCompassBarZoomChanged(int value);
    // Pans by 150 viewport pixels: 0 right arm, 1 bottom, 2 left, 3 top; others do nothing.
    void onCompassBarDirectionChanged(int dir);
    void onZoomToFitTriggered();

private:
    MyGraphicsScene* _scene;
    MyGraphicsView* _graphicsView;
    CompassBar* _compassBar;
    MapPictureNote* _pictureNote;
    QAction* _zoomToFitAction;
};
