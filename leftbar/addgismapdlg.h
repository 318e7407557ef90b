// The dialog that asks for the name, extra text, centre and zoom level of a new GIS map.
#pragma once

#include "znelectronicmappage_global.h"

#include <zndialog.h>

class GisMapNodePropertyWidget;
class EMapTreeNode;
struct __tagPzEMapInfo;

// A modal dialog over a GisMapNodePropertyWidget that starts with the defaults "New gis",
// an empty second line, "113.275", "23.117" and "15". It only collects values: exec()
// returns Accepted after Add (or Enter in a line of the form), and the caller then reads the
// text members or lets createMapNode() make the map.
class ZNEMAPPAGE_EXPORT AddGisMapDlg : public ZnDialog
{
    Q_OBJECT

public:
    explicit AddGisMapDlg(QWidget* parent = nullptr);
    ~AddGisMapDlg() override;

    // The input form, owned by the dialog; never null.
    GisMapNodePropertyWidget* propertyWidget() const { return _propertyWidget; }

    // Filled from the form when Add is pressed; empty until then. Not validated.
    QString _mapName;
    QString _secondText;
    QString _longitudeText;
    QString _latitudeText;
    QString _zoomText;
    // The form's description box, carried into the new map (not part of the record).
    QString _description;

    // The record of the map the dialog describes: zero everywhere but a fresh GUID, the kind
    // 2 (GIS map), _secondText at 148, _longitudeText at 660, _latitudeText at 692 (as typed),
    // the zoom level at 724 (_zoomText as a base-10 integer, 0 when it is not one) and the
    // name at 1764 (tr("New gis map") of LeftBar when _mapName is empty); texts as UTF-8 cut at
    // a character boundary to fit with the NUL.
    __tagPzEMapInfo mapInfo() const;
    // After exec() returned Accepted: makes the map from mapInfo(), gives it _description
    // and adds it at the top level of znEMapTree(). The new node (owned by the tree; not in it if
    // the tree refused it), or null when the tree made none.
    EMapTreeNode* createMapNode() const;

public slots:
    void onOkBtnClicked();

private:
    GisMapNodePropertyWidget* _propertyWidget;
};
