// The loaded map tree as text, one node per line.
#include "treeprinter.h"

#include <emaptreenode.h>
#include <pzrecords.h>

namespace {

// A kind without a word here is written as its decimal number, so the first column is never empty
// and an unlisted kind still shows up in the text.
QString kindWord(int kind)
{
    switch (kind) {
    case EMapTreeNode::KindCustomizedMap:
        return QStringLiteral("map");
    case EMapTreeNode::KindGisMap:
        return QStringLiteral("gis");
    case EMapTreeNode::KindHotRegion:
        return QStringLiteral("region");
    case EMapTreeNode::KindChannel:
        return QStringLiteral("channel");
    default:
        return QString::number(kind);
    }
}

// The backslash is escaped along with the control characters to keep the result unambiguous: a
// real tab becomes \t, while a backslash followed by the letter t becomes \\t.
QString escaped(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Appends the node's own line before descending, so a parent precedes its whole subtree and
// siblings keep the order of the child list.
void appendNode(QString& out, const EMapTreeNode* node, int depth)
{
    const QPointF pos = node->position();
    // Indenting with spaces leaves the tabs to separate columns: at depth 2 the first field is
    // four spaces and the kind word.
    out += QString(depth * 2, QLatin1Char(' '));
    out += kindWord(node->kind());
    out += QLatin1Char('\t') + escaped(node->name());
    out += QLatin1Char('\t') + node->guid();
    out += QLatin1Char('\t') + QString::fromLatin1(Pz::positionText(pos.x()));
    out += QLatin1Char('\t') + QString::fromLatin1(Pz::positionText(pos.y()));
    out += QLatin1Char('\t') + QString::number(node->zoom());
    out += QLatin1Char('\n');
    for (const EMapTreeNode* child : node->childs(false)) {
        if (child)
            appendNode(out, child, depth + 1);
    }
}

} // namespace

QString TreePrinter::text(const EMapTreeNode* root)
{
    QString out;
    if (!root)
        return out;
    for (const EMapTreeNode* child : root->childs(false)) {
        if (child)
            appendNode(out, child, 0);
    }
    return out;
}
