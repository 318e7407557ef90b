// An open modal box or dialog of the electronic-map page, during which the map tree must not
// be loaded again.
#pragma once

#include "znelectronicmappage_global.h"

#include <functional>

class QObject;

// Every question box and dialog of the page runs a nested event loop, and the code around it
// holds nodes of znEMapTree() across it. A ModalSection lives on the stack around such an
// exec() and the work that follows its answer; while any section is open, work that would
// replace the tree's nodes (loading another workstation's save) waits in whenAllClosed().
// GUI thread only; sections of every page count, as all pages share the one tree.
class ZNEMAPPAGE_EXPORT ModalSection
{
public:
    ModalSection();
    ~ModalSection();
    ModalSection(const ModalSection&) = delete;
    ModalSection& operator=(const ModalSection&) = delete;

    // Whether a section is open anywhere in the process.
    static bool isAnyOpen();
    // Calls call from the event loop once no section is open (never from inside the caller,
    // nor from inside the closing section's scope), unless context is destroyed first.
    static void whenAllClosed(QObject* context, std::function<void()> call);
};
