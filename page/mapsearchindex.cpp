// The search index over the map tree's names.
#include "mapsearchindex.h"

#include <emaptree.h>
#include <emaptreenode.h>

#include <QStringList>
#include <QStringMatcher>

#include <algorithm>

namespace {
// Ends a field; never part of a query (queries lose their control characters).
constexpr QChar kSeparator(0x1F);

QString foldedQuery(const QString& text)
{
    QString query;
    query.reserve(text.size());
    for (const QChar c : text.trimmed()) {
        if (!c.isNonCharacter() && c.category() != QChar::Other_Control)
            query.append(c);
    }
    return query.toCaseFolded();
}

bool isSearched(const EMapTreeNode* node)
{
    return node->isMap() || node->kind() == EMapTreeNode::KindChannel;
}

// A node's entry as laid out: its name, then for a channel its identifier, each ended by a
// separator. Not yet folded.
void appendEntry(QString& text, const EMapTreeNode* node)
{
    text += node->name();
    text += kSeparator;
    if (node->kind() == EMapTreeNode::KindChannel) {
        text += node->channelId();
        text += kSeparator;
    }
}
} // namespace

MapSearchIndex::MapSearchIndex(EMapTree* tree, QObject* parent)
    : QObject(parent), _tree(tree ? tree : znEMapTree())
{
    // The index never reads a node after any of these: the next search lays it out anew, so a
    // removed node (destroyed later) or a reloaded tree is never touched. A changed node's own
    // entry is rewritten only while the index is current, when every node it holds is in the
    // tree.
    connect(_tree, &EMapTree::dataChanged, this, &MapSearchIndex::onTreeDataChanged);
    connect(_tree, &EMapTree::nodeAdded, this, &MapSearchIndex::onTreeChanged);
    connect(_tree, &EMapTree::nodeAboutToBeRemoved, this, &MapSearchIndex::onTreeChanged);
    connect(_tree, &EMapTree::aboutToReload, this, &MapSearchIndex::onTreeChanged);
}

MapSearchIndex::~MapSearchIndex() = default;

void MapSearchIndex::onTreeChanged()
{
    _stale = true;
}

void MapSearchIndex::onTreeDataChanged(EMapTreeNode* node, int dataStatusType)
{
    // A rename would otherwise lay out a hundred thousand entries again for one; a position or
    // any other field leaves the entry as it is.
    if (_stale || dataStatusType != EMapTree::StatusDataChanged || !node || !_update(node))
        _stale = true;
}

bool MapSearchIndex::_update(const EMapTreeNode* node)
{
    if (!isSearched(node))
        return true;
    // A linear look-up: cheaper, for the one rename, than a hash kept for every node.
    const qsizetype entry = _nodes.indexOf(const_cast<EMapTreeNode*>(node));
    if (entry < 0)
        return false;
    QString fresh;
    appendEntry(fresh, node);
    fresh = std::move(fresh).toCaseFolded();
    const int start = _starts.at(entry);
    const int length = _starts.at(entry + 1) - start;
    if (QStringView(_text).mid(start, length) == fresh)
        return true;
    _text.replace(start, length, fresh);
    _nameLengths[entry] = int(node->name().size());
    const int shift = int(fresh.size()) - length;
    if (shift != 0) {
        for (qsizetype i = entry + 1; i < _starts.size(); ++i)
            _starts[i] += shift;
    }
    return true;
}

void MapSearchIndex::_append(EMapTreeNode* node)
{
    if (isSearched(node)) {
        _starts.append(int(_text.size()));
        _nodes.append(node);
        // Folded all at once when laid out (folding keeps every length).
        _nameLengths.append(int(node->name().size()));
        appendEntry(_text, node);
    }
    for (EMapTreeNode* child : node->childs(false))
        _append(child);
}

void MapSearchIndex::_build()
{
    if (!_stale)
        return;
    _stale = false;
    const qsizetype previousSize = _text.size();
    _text.clear();
    _starts.clear();
    _nameLengths.clear();
    _nodes.clear();
    if (!_tree)
        return;
    const int count = _tree->nodeCount();
    _starts.reserve(count + 1);
    _nameLengths.reserve(count);
    _nodes.reserve(count);
    _text.reserve(qMax(previousSize, qsizetype(count) * 24));
    for (EMapTreeNode* top : _tree->rootNode()->childs(false))
        _append(top);
    _starts.append(int(_text.size()));
    _text = std::move(_text).toCaseFolded();
}

int MapSearchIndex::size()
{
    _build();
    return int(_nodes.size());
}

QVector<EMapTreeNode*> MapSearchIndex::find(const QString& text, int limit, int* total)
{
    if (total)
        *total = 0;
    const QString query = foldedQuery(text);
    if (query.isEmpty())
        return {};
    _build();

    // One pass over the whole text; after a hit the matcher goes on at the next entry.
    const QStringMatcher matcher(query, Qt::CaseSensitive);
    const QStringView all(_text);
    QVector<int> leading;
    QVector<int> inner;
    for (qsizetype at = matcher.indexIn(all, 0); at >= 0;) {
        const auto next = std::upper_bound(_starts.cbegin(), _starts.cend(), int(at));
        const int entry = int(next - _starts.cbegin()) - 1;
        const int start = _starts.at(entry);
        const int idStart = start + _nameLengths.at(entry) + 1;
        const bool begins = at == start || at == idStart;
        (begins ? leading : inner).append(entry);
        at = matcher.indexIn(all, *next);
    }
    if (total)
        *total = int(leading.size() + inner.size());

    QVector<EMapTreeNode*> found;
    const int wanted = int(qMin<qsizetype>(qMax(limit, 0), leading.size() + inner.size()));
    found.reserve(wanted);
    for (const QVector<int>* part : {&leading, &inner}) {
        for (const int entry : *part) {
            if (found.size() >= wanted)
                return found;
            found.append(_nodes.at(entry));
        }
    }
    return found;
}

QString MapSearchIndex::pathOf(const EMapTreeNode* node)
{
    QStringList names;
    for (const EMapTreeNode* map = node && node->isMap() ? node
                                   : node                ? node->parentNode()
                                                         : nullptr;
         map; map = map->parentNode())
        names.prepend(map->name());
    return names.join(QStringLiteral(" \u203A "));
}
