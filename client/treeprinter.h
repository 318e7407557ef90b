// The loaded map tree as text, one node per line, for scripts and tests that check what a
// client finds in a database.
#pragma once

#include <QString>

class EMapTreeNode;

class TreePrinter
{
public:
    // Every node under root (not root itself), depth first in display order, one line each:
    // two spaces of indentation per level below the top, then tab-separated kind ("map",
    // "gis", "region", "channel"), name, GUID, x (or longitude), y (or latitude) and zoom.
    // Coordinates are written with the digits that read back as the same number. A tab,
    // line break or backslash in a name is written as \t, \n, \r or \\, so that every node
    // keeps to its line. Null gives the empty text.
    static QString text(const EMapTreeNode* root);
};
