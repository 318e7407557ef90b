// Finds cameras and maps of the map tree by name and channel identifier as the operator types:
// an index over every node's names, kept current from the tree's signals.
#pragma once

#include "znelectronicmappage_global.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class EMapTree;
class EMapTreeNode;

// The names of every map (customized map, GIS map, hot region) and every channel item (its
// display name and channel identifier) are folded to one case and laid end to end in one
// string, so that a search is one pass of a string matcher over it, however many nodes there
// are. A node renamed (or given another channel identifier) has its own entry rewritten in
// place; any other change of the tree's shape (a node added or removed, a reload) only marks
// the index stale, and the next search lays it out again, once.
class ZNEMAPPAGE_EXPORT MapSearchIndex : public QObject
{
    Q_OBJECT

public:
    // Follows tree, which must outlive no use of the index (null: znEMapTree()).
    explicit MapSearchIndex(EMapTree* tree = nullptr, QObject* parent = nullptr);
    ~MapSearchIndex() override;

    // The nodes whose name, or channel identifier, contains text (ignoring case; blanks at
    // either end and control characters are not searched for): those whose name or
    // identifier begins with it first, then the rest, each in tree order. At most limit of
    // them; total, when given, receives how many there are in all. Empty text finds nothing.
    // The nodes stay valid until the tree changes (see EMapTreeNode).
    QVector<EMapTreeNode*> find(const QString& text, int limit, int* total = nullptr);

    // Number of nodes the index holds (lays it out when stale).
    int size();

    // The names of the maps from the top down to node's map, joined by " › ": for an item its
    // map, for a map the map itself ("Headquarters › Floor 2").
    static QString pathOf(const EMapTreeNode* node);

private slots:
    void onTreeChanged();
    void onTreeDataChanged(EMapTreeNode* node, int dataStatusType);

private:
    void _build();
    void _append(EMapTreeNode* node);
    // Rewrites node's entry from its name and identifier now; false when it has none.
    bool _update(const EMapTreeNode* node);

    QPointer<EMapTree> _tree;
    bool _stale = true;
    // Every entry's folded name, then a separator and its folded identifier for a channel,
    // each entry ended by a separator: a match never runs from one field into the next.
    QString _text;
    // Where each entry begins in _text; one more than there are entries (the end).
    QVector<int> _starts;
    // Length of each entry's name in _text.
    QVector<int> _nameLengths;
    QVector<EMapTreeNode*> _nodes;
};
