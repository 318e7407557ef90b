// The dialog that asks for the name and picture of a new customized map (or hot region).
#pragma once

#include "znelectronicmappage_global.h"

#include <zndialog.h>

class CustomizeMapNodePropertyWidget;
class EMapTreeNode;
struct __tagPzEMapInfo;

// A modal dialog over an empty CustomizeMapNodePropertyWidget. It only collects values:
// exec() returns Accepted after Add (or Enter in a line of the form), and the caller then
// reads the text members or lets createMapNode() make the map.
class ZNEMAPPAGE_EXPORT AddCustomizedMapDlg : public ZnDialog
{
    Q_OBJECT

public:
    explicit AddCustomizedMapDlg(QWidget* parent = nullptr);
    ~AddCustomizedMapDlg() override;

    // The input form, owned by the dialog; never null.
    CustomizeMapNodePropertyWidget* propertyWidget() const { return _propertyWidget; }

    // Filled from the form when Add is pressed; empty until then. Not validated.
    QString _mapName;
    QString _imagePath;
    // The form's description box, carried into the new map (not part of the record).
    QString _description;

    // The record of the map the dialog describes: zero everywhere but a fresh GUID, the kind
    // 1 (customized map), _imagePath at 728 and the name at 1764 (tr("New map") of LeftBar
    // when _mapName is empty), as UTF-8 cut at a character boundary to fit with the NUL.
    __tagPzEMapInfo mapInfo() const;
    // After exec() returned Accepted: makes the map from mapInfo(), gives it _description
    // and adds it at the top level of znEMapTree(). The new node (owned by the tree; not in it if
    // the tree refused it), or null when the tree made none.
    EMapTreeNode* createMapNode() const;

public slots:
    void onOkBtnClicked();

private:
    CustomizeMapNodePropertyWidget* _propertyWidget;
};
