// The alarm list over the map.
#include "alarmlistwidget.h"

#include "alarmlistmodel.h"

#include <channellivestate.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// An upper limit: _place() uses less when the parent is narrower, for example 384 pixels in a
// parent 400 wide (400 - 2 * 8).
constexpr int kWidth = 520;
constexpr int kMargin = 8;
constexpr int kNoticeMs = 15000;
} // namespace

// Builds the header, the list and the buttons, then connects them. Selection, model and parent
// size each have a slot that brings the widget up to date, so the constructor only has to run
// onAlarmsChanged() once at the end.
AlarmListWidget::AlarmListWidget(QWidget* parent) : QFrame(parent), _model(new AlarmListModel(this))
{
    setObjectName(QStringLiteral("alarmList"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral(
        "#alarmList{background:rgb(38,44,53);border:1px solid rgb(90,100,115);}"
        "#alarmList QLabel{color:rgb(230,235,240);}"
        "#alarmCount{background:rgb(230,30,30);color:white;border-radius:8px;padding:0 6px;"
        "font-weight:bold;}"
        "#alarmList QTreeView{background:rgb(30,35,42);color:rgb(230,235,240);}"));

    _fold = new QToolButton(this);
    _fold->setObjectName(QStringLiteral("alarmFold"));
    _fold->setCheckable(true);
    _fold->setArrowType(Qt::DownArrow);
    // A click on the arrow leaves the keyboard focus where it was.
    _fold->setFocusPolicy(Qt::NoFocus);
    _title = new QLabel(tr("Alarms"), this);
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("alarmCount"));
    _notice = new QLabel(this);
    _notice->setObjectName(QStringLiteral("alarmNotice"));
    // Alarm text and camera names are shown literally; with the default automatic format, text
    // that looks like markup would be rendered as rich text.
    _notice->setTextFormat(Qt::PlainText);
    auto header = new QHBoxLayout;
    header->setContentsMargins(6, 4, 6, 4);
    header->addWidget(_fold);
    header->addWidget(_title);
    header->addWidget(_count);
    header->addWidget(_notice, 1);

    _list = new QTreeView(this);
    _list->setObjectName(QStringLiteral("alarmListView"));
    _list->setModel(_model);
    _list->setRootIsDecorated(false);
    _list->setUniformRowHeights(true);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setSelectionBehavior(QAbstractItemView::SelectRows);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The alarm column takes the spare width instead of the last one, so the state column keeps
    // its 100 pixels.
    _list->header()->setStretchLastSection(false);
    _list->header()->setSectionResizeMode(AlarmListModel::AlarmColumn, QHeaderView::Stretch);
    _list->setColumnWidth(AlarmListModel::TimeColumn, 90);
    _list->setColumnWidth(AlarmListModel::CameraColumn, 130);
    _list->setColumnWidth(AlarmListModel::StateColumn, 100);

    _showOnMap = new QPushButton(tr("Show on map"), this);
    _acknowledge = new QPushButton(tr("Acknowledge"), this);
    _liveVideo = new QPushButton(tr("Live video"), this);
    _placement = new QLabel(this);
    _placement->setObjectName(QStringLiteral("alarmPlacement"));
    _placement->setWordWrap(true);
    _placement->setTextFormat(Qt::PlainText);
    _placement->hide();
    auto buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(_showOnMap);
    buttons->addWidget(_acknowledge);
    buttons->addWidget(_liveVideo);
    buttons->addStretch(1);

    // Everything that folds away lives in this frame, so folding is a single setVisible() and the
    // header stays.
    _body = new QFrame(this);
    auto bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(6, 0, 6, 6);
    bodyLayout->addWidget(_list);
    bodyLayout->addLayout(buttons);
    bodyLayout->addWidget(_placement);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(_body);

    // Single shot: the notice is cleared once, 15 seconds after the last start().
    _noticeTimer.setSingleShot(true);
    _noticeTimer.setInterval(kNoticeMs);
    connect(&_noticeTimer, &QTimer::timeout, _notice, &QLabel::clear);
    connect(_fold, &QToolButton::toggled, this, &AlarmListWidget::onFoldToggled);
    connect(_showOnMap, &QPushButton::clicked, this, &AlarmListWidget::onShowOnMapClicked);
    connect(_acknowledge, &QPushButton::clicked, this, &AlarmListWidget::onAcknowledgeClicked);
    connect(_liveVideo, &QPushButton::clicked, this, &AlarmListWidget::onLiveVideoClicked);
    // The double click makes its row current first, so the slot can work from the current index
    // and ignore the one in the signal.
    connect(_list, &QTreeView::doubleClicked, this, &AlarmListWidget::onShowOnMapClicked);
    connect(_model, &AlarmListModel::alarmsChanged, this, &AlarmListWidget::onAlarmsChanged);
    // This selection model was created by setModel() above. Setting another model on the view
    // creates a new one, and this connection would have to be made again.
    connect(_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &AlarmListWidget::onCurrentChanged);
    connect(znChannelLiveState(), &ChannelLiveState::alarmRaised, this,
            &AlarmListWidget::onAlarmRaised);
    // A child gets no event of its own when its parent is resized, so the parent's events are
    // watched instead.
    if (parent)
        parent->installEventFilter(this);
    // Brings the buttons, the count and the visibility in line with what the model holds now; with
    // no rows the widget starts hidden.
    onAlarmsChanged();
}

AlarmListWidget::~AlarmListWidget() = default;

QString AlarmListWidget::currentChannelId() const
{
    // Without a current row the index is invalid, its data is an empty QVariant and the result an
    // empty string; the slots below test for that.
    return _list->currentIndex().data(AlarmListModel::ChannelIdRole).toString();
}

QString AlarmListWidget::currentAlarmId() const
{
    return _list->currentIndex().data(AlarmListModel::AlarmIdRole).toString();
}

void AlarmListWidget::setPlacementNote(const QString& text)
{
    _placement->setText(text);
    _placement->setVisible(!text.isEmpty());
    // Showing or hiding the note changes the size hint, so the height has to be worked out again.
    _place();
}

void AlarmListWidget::onShowOnMapClicked()
{
    const QString channelId = currentChannelId();
    if (!channelId.isEmpty())
        emit showOnMapRequested(channelId);
}

void AlarmListWidget::onAcknowledgeClicked()
{
    const QString alarmId = currentAlarmId();
    // The alarm is acknowledged in the name of this computer. The button is not switched here;
    // onCurrentChanged() does that from the model's data.
    if (!alarmId.isEmpty())
        znChannelLiveState()->acknowledge(alarmId, QSysInfo::machineHostName());
}

void AlarmListWidget::onLiveVideoClicked()
{
    const QString channelId = currentChannelId();
    // The point lies 300 pixels above the widget's top left corner on the screen: with the corner
    // at (1000, 700) it is (1000, 400).
    if (!channelId.isEmpty())
        emit liveVideoRequested(channelId, mapToGlobal(QPoint(0, 0)) - QPoint(0, 300));
}

void AlarmListWidget::onFoldToggled(bool folded)
{
    _fold->setArrowType(folded ? Qt::UpArrow : Qt::DownArrow);
    _body->setVisible(!folded);
    _place();
}

void AlarmListWidget::onCurrentChanged()
{
    // Remembered by id rather than by index, because an index does not survive a model reset;
    // onAlarmsChanged() looks the row up again from this.
    _currentAlarmId = currentAlarmId();
    const bool any = !_currentAlarmId.isEmpty();
    _showOnMap->setEnabled(any);
    _liveVideo->setEnabled(any);
    _acknowledge->setEnabled(
        any && !_list->currentIndex().data(AlarmListModel::AcknowledgedRole).toBool());
}

void AlarmListWidget::onAlarmsChanged()
{
    // The model was reset: the operator's row stays theirs, wherever it went.
    const QString keep = _currentAlarmId;
    // A reset makes the selection model drop its current index without emitting currentChanged, so
    // _currentAlarmId still names the old row here. The search uses a copy, as setCurrentIndex()
    // runs onCurrentChanged(), which writes the member. Nothing is searched when no row was
    // current.
    for (int row = 0; row < _model->rowCount() && !keep.isEmpty(); ++row) {
        const QModelIndex index = _model->index(row, 0);
        if (index.data(AlarmListModel::AlarmIdRole).toString() == keep) {
            _list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
            break;
        }
    }
    // Needed when the alarm is gone from the list: no signal reported the lost row, and without
    // this call the buttons would stay enabled and the old id would be kept.
    onCurrentChanged();
    const int unacknowledged = _model->unacknowledgedCount();
    _count->setText(QString::number(unacknowledged));
    _count->setVisible(unacknowledged > 0);
    _count->setToolTip(tr("Unacknowledged alarms: %1").arg(unacknowledged));
    // Depends on all rows, not on the unacknowledged ones: a list of acknowledged alarms stays
    // visible without the count. This comes before _place(), which sees _body as invisible as long
    // as the widget itself is hidden.
    setVisible(_model->rowCount() > 0);
    _place();
}

void AlarmListWidget::onAlarmRaised(const ChannelAlarm& alarm)
{
    _model->refresh();
    // Both values go into one arg() call, so a "%2" inside a camera name is not taken for a
    // placeholder.
    _notice->setText(
        tr("New alarm: %1 — %2").arg(AlarmListModel::cameraName(alarm.channelId), alarm.text));
    // Starting a running timer restarts it, so a second alarm after 10 seconds gets its full 15
    // seconds as well.
    _noticeTimer.start();
    // Above the map, but neither the focus nor the window changes.
    raise();
}

bool AlarmListWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed; the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _place();
    return QFrame::eventFilter(watched, event);
}

// Puts the widget in the parent's bottom right corner. In an area of 1000 x 600 with a size hint
// 180 high, the unfolded widget is 520 x 220 at (472, 372).
void AlarmListWidget::_place()
{
    QWidget* area = parentWidget();
    if (!area)
        return;
    const int width = qMin(kWidth, area->width() - 2 * kMargin);
    const int height = qMin(sizeHint().height(), area->height() - 2 * kMargin);
    // An unfolded list gets at least 220 pixels, a folded one just the height of the header.
    const int listHeight = _body->isVisible() ? qMax(height, 220) : height;
    // The minimum of 220 can exceed a low parent, so the limit is applied again: an area 150 high
    // gives 134.
    const int h = qMin(listHeight, area->height() - 2 * kMargin);
    setGeometry(area->width() - width - kMargin, area->height() - h - kMargin, width, h);
}
