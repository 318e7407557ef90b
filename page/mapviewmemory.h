// Remembers the map shown on this workstation and its view, so that the next start opens it
// again as it was.
#pragma once

#include <lastmapview.h>

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>

class CustomizeMapView;
class EMapTreeNode;
class EMapView;
class GisMapView;

// Writes LastMapView a moment after the shown map or its view last changed (a pan or a wheel
// sends many changes) and at once on save(). Only a host that opened the last map through
// the page is remembered for: a page shown without it leaves the settings alone.
class MapViewMemory : public QObject
{
    Q_OBJECT

public:
    // How long after the last change the settings are written.
    static constexpr int WriteDelayMs = 500;

    // Both views are the page's and outlive this object (a child of the page).
    MapViewMemory(CustomizeMapView* picture, GisMapView* gis, QObject* parent);

    // The map to open: the stored one while it is still a map of the kind stored, else the
    // first map of the tree; null when there is none.
    static EMapTreeNode* mapToOpen(const LastMapView& stored);
    // Gives shown, just shown by its view, the stored view when it is the stored map and the
    // view fits it (a centre off its plan is dropped), and starts remembering.
    void restore(EMapTreeNode* shown, const LastMapView& stored);
    // Writes what is shown now; nothing while no map is shown or before restore().
    void save();

protected:
    // Keeps a restored centre through the resizes of the window's first moments (a resize
    // centres the scene again) until the operator's hand moves the view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onViewChanged();
    void onCompassBarDirectionChanged();
    void onEMapViewMapShowed(EMapTreeNode* mapNode);
    void onGisMapViewViewChanged(double lng, double lat, int zoom);
    void onGisItemsShownChanged(bool shown);

private:
    void _restorePicture(const LastMapView& stored);
    void _applyPendingCentre();

    CustomizeMapView* _picture;
    GisMapView* _gis;
    QTimer _writeTimer;
    bool _remembering = false;
    // The restored centre of the picture map, while it is still to be kept.
    bool _centrePending = false;
    QPointF _pendingCentre;
    // The shown GIS map's centre and zoom as last reported (the page reports only what the
    // operator does).
    QPointF _gisCentre;
    int _gisZoom = 0;
    // The view waiting for the GIS page of _gisPendingMap to show its items; a QPointer,
    // because the map may be deleted before.
    QPointer<EMapTreeNode> _gisPendingMap;
    LastMapView _gisPending;
};
