// The view of picture maps.
#include "customizemapview.h"

CustomizeMapView::CustomizeMapView(QWidget* parent) : EMapView(parent) {}

CustomizeMapView::~CustomizeMapView() = default;

void CustomizeMapView::showMapNode(EMapTreeNode* mapNode)
{
    EMapView::showMapNode(mapNode);
}

void CustomizeMapView::setState(ZN::StateType state)
{
    IClientUiElement::setState(state);
}

void CustomizeMapView::setNotify(const ZN::_NOTIFY_PARAM*) {}
