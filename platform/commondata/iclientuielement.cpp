// Base behaviour of the client's page-element interface.
#include "iclientuielement.h"

namespace {
// Shared by all elements and not owned, so whoever installs a sink must replace or remove it
// before destroying it.
IClientNotifySink* s_sink = nullptr;
}

IClientUiElement::~IClientUiElement() = default;

bool IClientUiElement::preSetTab(ZN::TabType)
{
    return true;
}

bool IClientUiElement::preSetState(ZN::StateType)
{
    return true;
}

void IClientUiElement::setTab(ZN::TabType tab)
{
    _tab = tab;
}

void IClientUiElement::setState(ZN::StateType state)
{
    _state = state;
}

void IClientUiElement::setMode(int mode)
{
    _mode = mode;
}

void IClientUiElement::init(ZN::TabType tab, ZN::StateType state, void*)
{
    // Written directly rather than through the virtual setTab() and setState(), so a subclass's
    // overrides of those do not run from here.
    _tab = tab;
    _state = state;
}

void IClientUiElement::unInit(void*) {}

void IClientUiElement::setNotify(const ZN::_NOTIFY_PARAM*) {}

void IClientUiElement::setEvent(int, void*) {}

void IClientUiElement::rightControl(quint32 rights)
{
    _rights = rights;
}

void IClientUiElement::menu(const QPoint&) {}

void IClientUiElement::restore() {}

void IClientUiElement::notify(const ZN::_NOTIFY_PARAM* param)
{
    // A null record is dropped here, so deliver() never receives one from this path.
    if (s_sink && param)
        s_sink->deliver(this, param);
}

void IClientUiElement::notify(ZN::NotifyType type, const void* data)
{
    // The record lives on this stack frame, so a sink must copy what it wants to keep.
    const ZN::_NOTIFY_PARAM param{type, data};
    notify(&param);
}

IClientNotifySink* IClientUiElement::setNotifySink(IClientNotifySink* sink)
{
    IClientNotifySink* previous = s_sink;
    s_sink = sink;
    return previous;
}

IClientNotifySink* IClientUiElement::notifySink()
{
    return s_sink;
}
