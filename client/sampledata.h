// Sample maps, pictures and channels for a client that starts on an empty database.
#pragma once

class EMapTree;
class QString;

class SampleData
{
public:
    // Fills an empty map tree with sample floor plans, a hot region, a GIS map and channels,
    // draws the floor-plan pictures next to the database and saves. Does nothing when the
    // tree already holds maps. Returns false when the samples could not be saved.
    static bool seedIfEmpty(EMapTree* tree);
    // Fills an empty map tree with a floor plan and a GIS map that each hold the same
    // `cameras` channels on a grid, and saves: a database to feel the client at scale with.
    // False when the tree already holds maps (lastError tells) or could not be saved.
    static bool seedScaleDemo(EMapTree* tree, int cameras, QString* error);
    // The stream address of the one sample camera that is down: on 192.0.2.0/24, a network
    // reserved for documentation that no host answers on.
    static QString unreachableStreamUrl();
};
