// The GIS map by keyboard: a cursor over the shown map's items. Tab and Shift+Tab move it in
// the order the program gave the items (the map tree's), past either end the keyboard goes on to
// the next control; a ring of its own marks the current item, whose name is announced; Enter opens
// it as a double click does; Delete deletes it in the edit state, where the arrows move it (a
// pixel, with Shift ten); an Esc the page leaves unused goes to the program. Otherwise the arrows
// and + / - stay Leaflet's own (pan, zoom).
// It reads the items and their places, never their markers, so it works however they are drawn
// and whether or not a cluster holds the item.
'use strict';

(function () {
    // map: the Leaflet map. source: what the markers' script lends it:
    //   items()         the items in order, each {guid, name, lng, lat, tip}
    //   item(guid)      one of them, or undefined
    //   selected()      the GUID selected by a click, or null
    //   select(guid)    selects as a click on the marker does (and reports it)
    //   open(guid, x, y) reports a double click on the marker at its point (x, y)
    //   remove()        deletes the selected item as the toolbar does; false when it may not
    //   nudge(guid, dx, dy) moves an item by map pixels in the edit state; false when it may not
    //   escape()        tells the program of an Esc that the page left unused
    //   bridge()        the program's bridge object, or null before the channel is ready
    window.znKeyCursor = function (map, source) {
        const container = map.getContainer();
        let current = null;
        // The selection the cursor last made or saw: a click elsewhere since moves the cursor
        // there, so that Tab goes on from the marker the operator clicked.
        let seenSelected = null;

        // Above the markers (600), below tooltips and popups.
        map.createPane('znKeyCursor').style.zIndex = 640;
        map.getPane('znKeyCursor').style.pointerEvents = 'none';
        const ringBox = document.createElement('div');
        ringBox.id = 'zn-key-cursor';
        ringBox.className = 'zn-key-ring';
        const ring = L.marker([0, 0], {
            icon: L.divIcon({ html: ringBox, className: 'zn-key-cursor-icon', iconSize: [32, 32],
                              iconAnchor: [16, 16] }),
            pane: 'znKeyCursor', interactive: false, keyboard: false,
        });

        // What a screen reader says: the map is one control whose active descendant is the ring;
        // a polite live region repeats the name for readers that ignore the descendant.
        container.setAttribute('role', 'application');
        const live = document.createElement('div');
        live.className = 'zn-key-live';
        live.setAttribute('role', 'status');
        live.setAttribute('aria-live', 'polite');
        document.body.appendChild(live);

        function announce(guid, text, role) {
            ringBox.setAttribute('aria-label', text);
            ringBox.setAttribute('role', role);
            live.textContent = text;
            container.setAttribute('aria-activedescendant', ringBox.id);
            // The program's words for it (name, live state, map), as its picture maps say them.
            const bridge = source.bridge();
            if (!bridge || typeof bridge.itemAccessible !== 'function')
                return;
            bridge.itemAccessible(guid, (answer) => {
                if (current !== guid || !answer || !answer.name)
                    return;
                ringBox.setAttribute('aria-label', answer.name);
                ringBox.setAttribute('role', answer.role || role);
                live.textContent = answer.name;
            });
        }

        function hide() {
            current = null;
            ring.remove();
            container.removeAttribute('aria-activedescendant');
            live.textContent = '';
        }

        function place(item) {
            ring.setLatLng([item.lat, item.lng]);
            if (!map.hasLayer(ring))
                ring.addTo(map);
        }

        function setCurrent(guid) {
            const item = guid && source.item(guid);
            if (!item) {
                hide();
                return;
            }
            current = guid;
            source.select(guid);
            seenSelected = source.selected();
            // Off screen, or under the map's edge: the map brings it into view.
            const at = L.latLng(item.lat, item.lng);
            if (!map.getBounds().pad(-0.1).contains(at))
                map.panTo(at, { animate: false });
            place(item);
            announce(guid, item.tip || item.name, 'button');
        }

        function currentGuid() {
            const selected = source.selected();
            if (selected && selected !== seenSelected && source.item(selected))
                return selected;
            return current && source.item(current) ? current : null;
        }

        // False past either end: the keyboard leaves the map.
        function move(forward) {
            const from = currentGuid();
            let previous = null;
            let found = from === null;
            let first = null;
            let last = null;
            let next = null;
            for (const item of source.items()) {
                if (first === null)
                    first = item.guid;
                last = item.guid;
                if (!found) {
                    if (item.guid === from) {
                        found = true;
                        if (!forward) {
                            next = previous;
                            break;
                        }
                    }
                    previous = item.guid;
                } else if (from !== null && forward) {
                    next = item.guid;
                    break;
                }
            }
            if (from === null)
                next = forward ? first : last;
            if (next === null) {
                hide();
                return false;
            }
            setCurrent(next);
            return true;
        }

        // The arrows' steps in map pixels.
        const arrowSteps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1],
                             ArrowDown: [0, 1] };

        function nudge(key, far) {
            const guid = currentGuid();
            const step = arrowSteps[key];
            if (!guid || !step)
                return false;
            const times = far ? 10 : 1;
            return source.nudge(guid, step[0] * times, step[1] * times);
        }

        function open() {
            const guid = currentGuid();
            const item = guid && source.item(guid);
            if (!item)
                return false;
            const p = map.latLngToContainerPoint([item.lat, item.lng]);
            source.open(guid, Math.round(p.x), Math.round(p.y));
            return true;
        }

        // Only while the map itself has the keyboard: its zoom buttons and the base-map switcher
        // keep their own Tab and Enter.
        container.addEventListener('keydown', (e) => {
            if (e.target !== container || e.altKey || e.ctrlKey || e.metaKey)
                return;
            let used = false;
            if (e.key === 'Tab')
                used = move(!e.shiftKey);
            else if (e.key === 'Enter' && !e.shiftKey)
                used = open();
            else if (e.key === 'Delete' && !e.shiftKey)
                used = source.remove();
            if (used) {
                e.preventDefault();
                e.stopPropagation();
            }
        });

        // Leaflet pans with the arrows from its own listener on the map: a moved item's arrows are
        // taken before they reach it, while the event passes the document on its way down.
        document.addEventListener('keydown', (e) => {
            if (e.target !== container || e.altKey || e.ctrlKey || e.metaKey ||
                !(e.key in arrowSteps))
                return;
            if (nudge(e.key, e.shiftKey)) {
                e.preventDefault();
                e.stopPropagation();
            }
        }, true);

        // An Esc that nothing in the page used (Leaflet's own closes its popups and stops it) is
        // the program's: it closes the newest live-video popup, as on a picture map.
        window.addEventListener('keydown', (e) => {
            if (e.key === 'Escape' && !e.defaultPrevented && !e.altKey && !e.ctrlKey &&
                !e.metaKey && !e.shiftKey)
                source.escape();
        });

        return {
            // After the items changed: a removed current item takes the ring along, a moved or
            // renamed one takes it with it.
            refresh() {
                if (current === null)
                    return;
                const item = source.item(current);
                if (!item) {
                    hide();
                    return;
                }
                place(item);
                announce(current, item.tip || item.name, ringBox.getAttribute('role') || 'button');
            },
            current: () => current,
            label: () => ringBox.getAttribute('aria-label'),
            announced: () => live.textContent,
            ringShown: () => map.hasLayer(ring),
            // The ring's middle in the map's pixels.
            ringPoint: () => {
                if (!map.hasLayer(ring))
                    return null;
                const p = map.latLngToContainerPoint(ring.getLatLng());
                return { x: Math.round(p.x), y: Math.round(p.y) };
            },
        };
    };
})();
