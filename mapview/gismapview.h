// The view of GIS maps.
#pragma once

#include "emapview.h"

class ZNEMAPPAGE_EXPORT GisMapView : public EMapView
{
    Q_OBJECT

public:
    explicit GisMapView(QWidget* parent = nullptr);
    ~GisMapView() override;

    void showMapNode(EMapTreeNode* mapNode) override;
    void setState(ZN::StateType state) override;
    void setNotify(const ZN::_NOTIFY_PARAM* param) override;
};
