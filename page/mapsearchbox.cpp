// The search field and its results.
#include "mapsearchbox.h"

#include "livestatemark.h"
#include "livestaterollup.h"
#include "mapsearchindex.h"

#include <channellivestate.h>
#include <emapplanplacement.h>
#include <emaptree.h>
#include <emaptreenode.h>
#include <searchlineedit.h>
#include <skinmgr.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// The node of a result row, by GUID: a node gone since the search is simply not found.
constexpr int GuidRole = Qt::UserRole + 1;
// Taller lists scroll. The Page keys step by the same number, so one press moves about one list
// height.
constexpr int kVisibleRows = 10;
} // namespace

// Builds two separate widget trees: the field inside this box, and the results popup on
// overlayParent. Typing, focusing, the refresh timer and the keys all lead to _search(), which
// fills _model and opens the popup; _choose() closes it and emits resultChosen(). The index gets a
// null tree and so follows znEMapTree(), the same tree in which nodeAt() looks up a row's GUID.
MapSearchBox::MapSearchBox(QWidget* overlayParent, QWidget* parent)
    : QFrame(parent), _field(new SearchLineEdit), _index(new MapSearchIndex(nullptr, this))
{
    setObjectName(QStringLiteral("mapSearchBox"));
    _field->setObjectName(QStringLiteral("mapSearchField"));
    _field->setPlaceholderText(tr("Find camera or map (Ctrl+F)"));
    _field->setAccessibleName(tr("Find camera or map"));
    _field->installEventFilter(this);
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_field);

    _popup = new QFrame(overlayParent);
    _popup->setObjectName(QStringLiteral("mapSearchResults"));
    _popup->setFrameShape(QFrame::StyledPanel);
    _popup->setAutoFillBackground(true);
    _resultsView = new QListView(_popup);
    _resultsView->setObjectName(QStringLiteral("mapSearchResultsView"));
    // The field keeps the keyboard: the operator goes on typing while the list is open.
    _resultsView->setFocusPolicy(Qt::NoFocus);
    _resultsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // _showResults() relies on equal rows too: it measures row 0 and multiplies.
    _resultsView->setUniformItemSizes(true);
    _resultsView->setFrameShape(QFrame::NoFrame);
    const int iconSize = int(16 * znSkinMgr()->scale());
    _resultsView->setIconSize(QSize(iconSize, iconSize));
    _model = new QStandardItemModel(this);
    _resultsView->setModel(_model);
    auto popupLayout = new QVBoxLayout(_popup);
    popupLayout->setContentsMargins(1, 1, 1, 1);
    popupLayout->addWidget(_resultsView);
    _popup->hide();

    connect(_field, &QLineEdit::textChanged, this, &MapSearchBox::onFieldTextChanged);
    connect(_resultsView, &QListView::clicked, this, &MapSearchBox::onResultClicked);
    // The list follows the maps and the live state while it is open.
    _refreshTimer.setSingleShot(true);
    _refreshTimer.setInterval(100);
    connect(&_refreshTimer, &QTimer::timeout, this, &MapSearchBox::onSearchedChanged);
    // Each start() restarts the running 100 ms, so a burst of changes leads to one search after
    // the last of them. qOverload<>() picks the start() without a duration, which lets the
    // signals' arguments be dropped.
    connect(znLiveStateRollup(), &LiveStateRollup::summariesChanged, &_refreshTimer,
            qOverload<>(&QTimer::start));
    connect(znEMapTree(), &EMapTree::dataChanged, &_refreshTimer, qOverload<>(&QTimer::start));
}

MapSearchBox::~MapSearchBox()
{
    // The popup belongs to overlayParent and would otherwise outlive the box. If the page has
    // already destroyed it, the guarded pointer is null and the delete does nothing.
    delete _popup;
}

bool MapSearchBox::resultsShown() const
{
    return _popup && _popup->isVisible();
}

EMapTreeNode* MapSearchBox::nodeAt(int row) const
{
    // A row out of range gives an invalid index, whose data is empty, so it ends as null just like
    // a note row.
    const QString guid = _model->index(row, 0).data(GuidRole).toString();
    return guid.isEmpty() ? nullptr : znEMapTree()->findNode(guid, EMapTreeNode::GuidRole, nullptr);
}

void MapSearchBox::focusField()
{
    _field->setFocus(Qt::ShortcutFocusReason);
    _field->selectAll();
    if (!_field->text().trimmed().isEmpty())
        _search();
}

void MapSearchBox::onFieldTextChanged(const QString&)
{
    _search();
}

void MapSearchBox::onSearchedChanged()
{
    // _search() ends by opening the popup; without this test a change in the tree would open the
    // list unasked.
    if (resultsShown())
        _search();
}

void MapSearchBox::_search()
{
    const QString text = _field->text();
    if (text.trimmed().isEmpty()) {
        _hideResults();
        return;
    }
    int total = 0;
    const QVector<EMapTreeNode*> found = _index->find(text, s_maxResults, &total);
    // The current row is remembered by GUID before the model is cleared, so a refresh keeps the
    // operator's place even when rows move. With no current row this is empty.
    const QString current =
        _model->index(_resultsView->currentIndex().row(), 0).data(GuidRole).toString();
    _model->clear();
    ChannelLiveState* live = znChannelLiveState();
    LiveStateRollup* rollup = znLiveStateRollup();
    const qreal dpr = _resultsView->devicePixelRatioF();
    const int iconSize = _resultsView->iconSize().width();
    // Stays at the first result when the earlier current one is no longer found.
    int currentRow = 0;
    for (EMapTreeNode* node : found) {
        QString line = node->name();
        QString second;
        QString state;
        LiveStateMark::Look look;
        if (node->isMap()) {
            // A map's own name is the first line: the second says where it lies, or what it is.
            const ChannelLiveState::Summary summary = rollup->summary(node);
            look = LiveStateMark::lookOf(summary);
            state = LiveStateMark::summaryText(summary);
            second = node->parentNode() ? MapSearchIndex::pathOf(node->parentNode())
                     : node->kind() == EMapTreeNode::KindGisMap ? tr("GIS map")
                                                                : tr("Picture map");
        } else {
            const QString& id = node->channelId();
            line += QStringLiteral(" (%1)").arg(id);
            look = LiveStateMark::lookOf(id);
            state = LiveStateMark::stateText(live->status(id));
            if (live->summarize({id}).activeAlarms > 0)
                state = tr("%1, in alarm").arg(state);
            second = MapSearchIndex::pathOf(node);
        }
        if (!state.isEmpty())
            second += QStringLiteral(" \u00B7 ") + state;
        auto item = new QStandardItem(line + QLatin1Char('\n') + second);
        item->setIcon(QIcon(LiveStateMark::symbol(look, iconSize, dpr)));
        item->setData(node->guid(), GuidRole);
        QString tip = line + QLatin1Char('\n') + second;
        // A camera on a plan placed on a GIS map lies at a longitude and latitude too.
        QPointF lngLat;
        if (EMapPlanPlacement::geoPositionOf(node, &lngLat))
            tip += QLatin1Char('\n') + tr("Longitude %1, latitude %2")
                                           .arg(lngLat.x(), 0, 'f', 7)
                                           .arg(lngLat.y(), 0, 'f', 7);
        item->setToolTip(tip);
        // Read before the append, the row count is the row this item is about to get.
        if (node->guid() == current)
            currentRow = _model->rowCount();
        _model->appendRow(item);
    }
    // With 73 matches, 50 are listed and the note says 23 more were found. With none, the note is
    // the only row.
    if (found.isEmpty() || total > found.size()) {
        const QString note =
            found.isEmpty()
                ? tr("No camera or map matches \"%1\".").arg(text.trimmed())
                : tr("%1 more found; type more to narrow the search.").arg(total - found.size());
        auto item = new QStandardItem(note);
        // The note cannot be selected and carries no GUID, so nodeAt() returns null for it and
        // _choose() does nothing.
        item->setEnabled(false);
        item->setSelectable(false);
        _model->appendRow(item);
    }
    if (!found.isEmpty())
        _resultsView->setCurrentIndex(_model->index(currentRow, 0));
    _showResults();
}

void MapSearchBox::_showResults()
{
    QWidget* host = _popup ? _popup->parentWidget() : nullptr;
    if (!host)
        return;
    // The size hint is -1 when there is no row to measure; the lower bound keeps the height
    // positive.
    const int rowHeight = qMax(_resultsView->sizeHintForRow(0), 1);
    const int rows = qMin(_model->rowCount(), kVisibleRows);
    const int width = qMax(_field->width(), int(380 * znSkinMgr()->scale()));
    // The last 2 is the popup layout's margin of 1 above and below. Twelve rows of 36 pixels give
    // 10 * 36 + 0 + 2 = 362, the view having no frame.
    const int height = rows * rowHeight + 2 * _resultsView->frameWidth() + 2;
    // Below the field, its right edge under the field's, inside the page.
    const QPoint fieldBottomRight = _field->mapTo(host, _field->rect().bottomRight());
    // bottomRight() is the last pixel inside the field, hence the + 1: with that pixel at 899 and
    // a width of 380, x is 520 and the popup covers 520 to 899. On a host narrower than the popup
    // the upper bound becomes 0, so the left edge stays in view.
    int x = qBound(0, fieldBottomRight.x() - width + 1, qMax(0, host->width() - width));
    _popup->setGeometry(x, fieldBottomRight.y() + 1, width, height);
    // Puts the popup above its siblings on the page.
    _popup->raise();
    _popup->show();
}

void MapSearchBox::_hideResults()
{
    if (_popup)
        _popup->hide();
}

void MapSearchBox::_moveCurrent(int step)
{
    // The one note row, if any, is the last: the current row stays among the results.
    int last = _model->rowCount() - 1;
    if (last >= 0 && !nodeAt(last))
        --last;
    if (last < 0)
        return;
    // With three results and a note, last is 2: Page Down from row 1 asks for 11 and lands on 2.
    // With no current row, -1 + 1 makes Down start at row 0.
    const int row = qBound(0, _resultsView->currentIndex().row() + step, last);
    _resultsView->setCurrentIndex(_model->index(row, 0));
}

void MapSearchBox::_choose(int row)
{
    EMapTreeNode* node = nodeAt(row);
    if (!node)
        return;
    // Closed before the signal goes out, so the receiver acts with the list already gone.
    _hideResults();
    emit resultChosen(node);
}

void MapSearchBox::onResultClicked(const QModelIndex& index)
{
    _choose(index.row());
}

bool MapSearchBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _field)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        // The list takes no focus: a click in it leaves the keyboard here.
        _hideResults();
    } else if (event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event);
        // Keypad keys carry KeypadModifier and count as plain ones. Any other modifier leaves the
        // key to the field, so its own shortcuts and selection keys still work.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Escape:
            // With the list closed, Escape is not consumed and goes on to the field.
            if (!resultsShown())
                return false;
            _hideResults();
            return true;
        case Qt::Key_Down:
        case Qt::Key_Up:
            // The first press only opens the list, without moving the current row.
            if (!resultsShown()) {
                _search();
                return true;
            }
            _moveCurrent(key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
            if (!resultsShown())
                return false;
            _moveCurrent(key->key() == Qt::Key_PageDown ? kVisibleRows : -kVisibleRows);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!resultsShown())
                _search();
            // After a search without matches no row is current; row 0 is then the note, and
            // nothing is chosen.
            _choose(_resultsView->currentIndex().isValid() ? _resultsView->currentIndex().row()
                                                           : 0);
            return true;
        default:
            return false;
        }
    }
    return false;
}
