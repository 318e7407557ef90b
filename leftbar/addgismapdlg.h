// The dialog that asks for the name, note, centre and zoom level of a new GIS map.
#pragma once

#include "znelectronicmappage_global.h"

#include <zndialog.h>

class GisMapNodePropertyWidget;
class EMapTreeNode;

class ZNEMAPPAGE_EXPORT AddGisMapDlg : public ZnDialog
{
    Q_OBJECT

public:
    explicit AddGisMapDlg(QWidget* parent = nullptr);
    ~AddGisMapDlg() override;

    // The input form, owned by the dialog.
    GisMapNodePropertyWidget* propertyWidget() const { return _propertyWidget; }

    // Filled from the form when Add is pressed; empty until then. Not validated.
    QString _mapName;
    QString _secondText;
    QString _longitudeText;
    QString _latitudeText;
    QString _zoomText;

    // After exec() returned Accepted: makes the map described by the dialog and adds it at the
    // top level of znEMapTree(). The new node, or null when the tree made none.
    EMapTreeNode* createMapNode() const;

public slots:
    void onOkBtnClicked();

private:
    GisMapNodePropertyWidget* _propertyWidget;
};
