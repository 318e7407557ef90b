// The alarm list over the map: the active alarms, and the operator's answers to them (show on
// map, acknowledge, live video). A new alarm is announced here without taking the focus.
#pragma once

#include "znelectronicmappage_global.h"

#include <livestatetypes.h>

#include <QFrame>
#include <QPoint>
#include <QString>
#include <QTimer>

class AlarmListModel;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeView;

// Floats at the bottom-right corner of its parent (the map area) and follows its size, so
// that the map keeps its own. Shown only while there are active alarms. The header shows
// the number of unacknowledged alarms and the newest one; the list folds away with the
// header's button. Nothing here takes the focus or activates a window.
class ZNEMAPPAGE_EXPORT AlarmListWidget : public QFrame
{
    Q_OBJECT

public:
    explicit AlarmListWidget(QWidget* parent);
    ~AlarmListWidget() override;

    // The parts, for the page's tests and the client; owned by the widget, never null.
    AlarmListModel* model() const { return _model; }
    QTreeView* listView() const { return _list; }
    QPushButton* showOnMapButton() const { return _showOnMap; }
    QPushButton* acknowledgeButton() const { return _acknowledge; }
    QPushButton* liveVideoButton() const { return _liveVideo; }
    QToolButton* foldButton() const { return _fold; }
    QLabel* countLabel() const { return _count; }
    QLabel* noticeLabel() const { return _notice; }
    QLabel* placementLabel() const { return _placement; }

    // The channel identifier and alarm id of the current row; empty without one.
    QString currentChannelId() const;
    QString currentAlarmId() const;
    // A line under the list about where "Show on map" went (the camera's other maps).
    void setPlacementNote(const QString& text);

public slots:
    void onShowOnMapClicked();
    void onAcknowledgeClicked();
    void onLiveVideoClicked();
    void onFoldToggled(bool folded);

signals:
    // The operator asks to see the camera on a map.
    void showOnMapRequested(const QString& channelId);
    // The operator asks for the camera's live video; pos: a screen point for the popup.
    void liveVideoRequested(const QString& channelId, const QPoint& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onAlarmsChanged();
    void onAlarmRaised(const ChannelAlarm& alarm);
    void onCurrentChanged();

private:
    void _place();

    AlarmListModel* _model;
    QToolButton* _fold;
    QLabel* _title;
    QLabel* _count;
    QLabel* _notice;
    QTreeView* _list;
    QFrame* _body;
    QPushButton* _showOnMap;
    QPushButton* _acknowledge;
    QPushButton* _liveVideo;
    QLabel* _placement;
    // The alarm the current row shows, kept over a reset of the model.
    QString _currentAlarmId;
    QTimer _noticeTimer;
};
