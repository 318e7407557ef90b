// The breadcrumb bar.
#include "nodenavigationbar.h"

#include "livestatemark.h"
#include "livestaterollup.h"
#include "nodenavigationbarbutton.h"

#include <emaptree.h>
#include <emaptreenode.h>
#include <skinmgr.h>
#include <zntext.h>

#include <QHBoxLayout>
#include <QSpacerItem>

NodeNavigationBar::NodeNavigationBar(QWidget* parent)
    : QFrame(parent), _layout(new QHBoxLayout),
      _spacer(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum))
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    setObjectName(QStringLiteral("navigationBar"));
    setLayout(_layout);
    // Points follow the screen's resolution but not the skin: the 4K skin doubles them as it
    // doubles every other size.
    setStyleSheet(QStringLiteral("#navigationBar{background:none;}QPushButton{background:none;"
                                 "border:solid 1px rgb(51,51,51);"
                                 "font-size:%1pt;}QPushButton:hover{background:rgb(222,214,0);"
                                 "border:solid 1px rgb(51,51,51);}")
                      .arg(12 * znSkinMgr()->scale()));
    connect(znLiveStateRollup(), &LiveStateRollup::summariesChanged, this,
            &NodeNavigationBar::onLiveStateChanged);
}

NodeNavigationBar::~NodeNavigationBar()
{
    // The spacer is the layout's only while a path is shown.
    if (!_spacerInLayout)
        delete _spacer;
}

void NodeNavigationBar::clearButtons()
{
    // Asks the buttons rather than _mapNode: the shown node may have been destroyed while its
    // buttons are still up.
    if (_buttons.isEmpty() && !_spacerInLayout)
        return;
    for (NodeNavigationBarButton* button : std::as_const(_buttons)) {
        _layout->removeWidget(button);
        // Out of the layout it would still be drawn where it was until the event loop runs.
        button->hide();
        button->deleteLater();
    }
    _buttons.clear();
    if (_spacerInLayout) {
        _layout->removeItem(_spacer);
        _spacerInLayout = false;
    }
    _mapNode = nullptr;
}

void NodeNavigationBar::setCurrentMapNode(EMapTreeNode* node)
{
    clearButtons();
    if (!node)
        return;
    // Set first: the buttons' texts tell the shown map from those above it.
    _mapNode = node;
    for (EMapTreeNode* n = node; n; n = n->parentNode()) {
        auto button = new NodeNavigationBarButton(n, nullptr);
        _showLiveState(button);
        connect(button, qOverload<NodeNavigationBarButton*>(&NodeNavigationBarButton::clicked),
                this, &NodeNavigationBar::onBtnClicked);
        _buttons.append(button);
    }
    for (auto it = _buttons.crbegin(); it != _buttons.crend(); ++it) {
        _layout->addWidget(*it);
        // A widget added to the layout of a shown bar is shown from the event loop's next
        // pass, which lays out and paints the window a second time; shown here, the new path
        // joins the map's own showing.
        if (isVisible())
            (*it)->show();
    }
    _layout->addItem(_spacer);
    _spacerInLayout = true;
    _layout->activate();
}

void NodeNavigationBar::onBtnClicked(NodeNavigationBarButton* sender)
{
    EMapTreeNode* n = sender ? sender->node() : nullptr;
    // A destroyed node reads as null; a removed one waits for its deferred deletion and is
    // no map to open either.
    if (!n || n == _mapNode || !n->tree() || !n->tree()->isInTree(n))
        return;
    if (n->data(EMapTreeNode::KindRole).toInt() == 0)
        return;
    emit mapNodeClicked(n);
}

void NodeNavigationBar::onLiveStateChanged()
{
    for (NodeNavigationBarButton* button : std::as_const(_buttons))
        _showLiveState(button);
}

void NodeNavigationBar::_showLiveState(NodeNavigationBarButton* button)
{
    const EMapTreeNode* n = button->node();
    if (!n)
        return;
    const QString name = ZnText::displayPrefix(n->data(EMapTreeNode::DisplayNameRole).toString());
    // The roll-up of everything below the map: its worst look and what is wrong, in words
    // for the tooltip.
    const ChannelLiveState::Summary summary = znLiveStateRollup()->summary(n);
    const QString badge = LiveStateMark::summaryText(summary);
    // A button measures its whole text: names from outside are cut first. The shown map and
    // the maps above it have texts of their own, so that a catalogue can drop the separator
    // after the last one.
    const QString text = badge.isEmpty() ? name : name + QLatin1Char(' ') + badge;
    button->setText(n == _mapNode ? tr("%1> ", "breadcrumb: the map shown, at the end").arg(text)
                                  : tr("%1> ", "breadcrumb: a map above the one shown").arg(text));
    const LiveStateMark::Look look = LiveStateMark::lookOf(summary);
    button->setIcon(look == LiveStateMark::Unknown
                        ? QIcon()
                        : QIcon(LiveStateMark::symbol(look, 12, button->devicePixelRatioF())));
    button->setToolTip(summary.channels > 0 ? LiveStateMark::mapToolTip(name, summary) : QString());
}
