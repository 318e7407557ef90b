// The page's search field and its list of results: cameras and maps found as the operator
// types, each with the path of its map and its live state.
#pragma once

#include "znelectronicmappage_global.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>

class EMapTreeNode;
class MapSearchIndex;
class QListView;
class QStandardItemModel;
class SearchLineEdit;

// The results open below the field, over the rest of overlayParent (the page), and close on
// Escape, when a result is chosen, when the field is emptied and when the keyboard leaves the
// field. The field keeps the keyboard while they are open: Up and Down move through them,
// Enter (or a click) chooses one, and resultChosen() tells which.
class ZNEMAPPAGE_EXPORT MapSearchBox : public QFrame
{
    Q_OBJECT

public:
    // At most this many results are listed; a last row says how many more were found.
    static constexpr int s_maxResults = 50;

    MapSearchBox(QWidget* overlayParent, QWidget* parent = nullptr);
    ~MapSearchBox() override;

    // Owned by the box, never null.
    SearchLineEdit* field() const { return _field; }
    QListView* resultsView() const { return _resultsView; }
    MapSearchIndex* index() const { return _index; }
    bool resultsShown() const;
    // The node of a result row; null for the note rows (nothing found, more found).
    EMapTreeNode* nodeAt(int row) const;

public slots:
    // Puts the keyboard into the field with its text selected, so that typing replaces it.
    void focusField();

signals:
    void resultChosen(EMapTreeNode* node);

private slots:
    void onFieldTextChanged(const QString& text);
    void onResultClicked(const QModelIndex& index);
    // The maps or the live states changed: an open list is searched again once they rest.
    void onSearchedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _search();
    void _showResults();
    void _hideResults();
    void _moveCurrent(int step);
    void _choose(int row);

    SearchLineEdit* _field;
    MapSearchIndex* _index;
    // The results' frame lives on the page, not in the box: it lies over the map. Guarded: the
    // page may destroy its children before the box.
    QPointer<QFrame> _popup;
    QListView* _resultsView;
    QStandardItemModel* _model;
    // Gathers the changes: an item dragged across the map changes the tree at every step.
    QTimer _refreshTimer;
};
