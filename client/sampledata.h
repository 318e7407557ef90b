// Sample maps, pictures and channels for a client that starts on an empty database.
#pragma once

class EMapTree;

class SampleData
{
public:
    // Fills an empty map tree with sample floor plans, a hot region, a GIS map and channels,
    // draws the floor-plan pictures next to the database and saves. Does nothing when the
    // tree already holds maps. Returns false when the samples could not be saved.
    static bool seedIfEmpty(EMapTree* tree);
};
