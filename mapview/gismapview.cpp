// The view of GIS maps.
#include "gismapview.h"

GisMapView::GisMapView(QWidget* parent) : EMapView(parent) {}

GisMapView::~GisMapView() = default;

void GisMapView::showMapNode(EMapTreeNode* mapNode)
{
    EMapView::showMapNode(mapNode);
}

void GisMapView::setState(ZN::StateType state)
{
    IClientUiElement::setState(state);
}

void GisMapView::setNotify(const ZN::_NOTIFY_PARAM*) {}
