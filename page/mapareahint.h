// The text in the empty map area: how to show a map, or how to make the first one.
#pragma once

#include <QLabel>

class EMapTreeNode;

// Shown exactly while both map views are hidden (no map shown); the text follows whether the
// tree holds any map.
class MapAreaHint : public QLabel
{
    Q_OBJECT

public:
    // The views are watched, not owned; parent holds the hint.
    MapAreaHint(QWidget* pictureView, QWidget* gisView, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onEMapTreeDataChanged(EMapTreeNode* node, int dataStatusType);

private:
    void _update();

    QWidget* _pictureView;
    QWidget* _gisView;
};
