// The dialog that asks for the name and picture of a new customized map (or hot region).
#pragma once

#include "znelectronicmappage_global.h"

#include <zndialog.h>

class CustomizeMapNodePropertyWidget;
class EMapTreeNode;

class ZNEMAPPAGE_EXPORT AddCustomizedMapDlg : public ZnDialog
{
    Q_OBJECT

public:
    explicit AddCustomizedMapDlg(QWidget* parent = nullptr);
    ~AddCustomizedMapDlg() override;

    // The input form, owned by the dialog.
    CustomizeMapNodePropertyWidget* propertyWidget() const { return _propertyWidget; }

    // Filled from the form when Add is pressed; empty until then.
    QString _mapName;
    QString _imagePath;

    // After exec() returned Accepted: makes the map described by the dialog and adds it at the
    // top level of znEMapTree(). The new node, or null when the tree made none.
    EMapTreeNode* createMapNode() const;

public slots:
    void onOkBtnClicked();

private:
    CustomizeMapNodePropertyWidget* _propertyWidget;
};
