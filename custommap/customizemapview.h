// The view of picture maps (customized maps and hot regions).
#pragma once

#include "emapview.h"

class ZNEMAPPAGE_EXPORT CustomizeMapView : public EMapView
{
    Q_OBJECT

public:
    explicit CustomizeMapView(QWidget* parent = nullptr);
    ~CustomizeMapView() override;

    void showMapNode(EMapTreeNode* mapNode) override;
    void setState(ZN::StateType state) override;
    void setNotify(const ZN::_NOTIFY_PARAM* param) override;
};
