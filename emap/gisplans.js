// The GIS page's placed plans: a picture map laid on the map as a rotated, scaled image with
// its cameras in their live looks, and in the edit state handles on its corners (rotate and
// scale about the opposite corner) and in its middle (move).
'use strict';

(function () {
    // Called by the main script once the map exists; report(name, ...args) reaches the
    // program's bridge.
    window.znPlansInit = function (map, report) {
        map.createPane('znPlans').style.zIndex = 350;
        map.createPane('znPlanCameras').style.zIndex = 560;
        const cameraRenderer = L.svg({ pane: 'znPlanCameras' });
        const plans = new Map(); // guid -> plan state
        const cameras = new Map(); // guid -> camera of a plan shown now
        let editable = false;
        const svgNamespace = 'http://www.w3.org/2000/svg';

        // Layer points unrounded (Leaflet's own conversions round to whole pixels): the corners
        // and cameras keep their longitudes and latitudes exactly through a redraw.
        const layerPoint = (latLng) => map.project(latLng).subtract(map.getPixelOrigin());
        const layerLatLng = (p) => map.unproject(p.add(map.getPixelOrigin()));
        const toPoint = (ll) => layerPoint(L.latLng(ll[1], ll[0]));
        const toLngLat = (p) => {
            const ll = layerLatLng(p);
            return [L.Util.wrapNum(ll.lng, [-180, 180], true), ll.lat];
        };

        // The corners as layer points: top-left, top-right, bottom-left.
        function cornerPoints(plan) {
            return plan.corners.map(toPoint);
        }

        function place(plan) {
            const img = plan.img;
            const w = img.naturalWidth;
            const h = img.naturalHeight;
            if (!w || !h)
                return;
            const [tl, tr, bl] = cornerPoints(plan);
            img.style.width = w + 'px';
            img.style.height = h + 'px';
            img.style.transform = 'matrix(' + [(tr.x - tl.x) / w, (tr.y - tl.y) / w,
                                               (bl.x - tl.x) / h, (bl.y - tl.y) / h,
                                               tl.x, tl.y].join(',') + ')';
            placeHandles(plan);
        }

        function fourCorners(plan) {
            const [tl, tr, bl] = cornerPoints(plan);
            return [tl, tr, tr.add(bl).subtract(tl), bl];
        }

        function placeHandles(plan) {
            if (!plan.handles.length)
                return;
            const corners = fourCorners(plan);
            for (let i = 0; i < 4; ++i)
                plan.handles[i].setLatLng(layerLatLng(corners[i]));
            const mid = corners[0].add(corners[2]).divideBy(2);
            plan.handles[4].setLatLng(layerLatLng(mid));
        }

        // A corner dragged to p: the plan turns and scales about the opposite corner; the
        // middle dragged: the plan moves. start holds the corners when the drag began.
        function dragged(plan, which, p, start) {
            const pts = start.map(toPoint);
            const four = [pts[0], pts[1], pts[1].add(pts[2]).subtract(pts[0]), pts[2]];
            let f;
            if (which === 4) {
                const mid = four[0].add(four[2]).divideBy(2);
                const d = p.subtract(mid);
                f = (q) => q.add(d);
            } else {
                const pivot = four[(which + 2) % 4];
                const a = four[which].subtract(pivot);
                const b = p.subtract(pivot);
                const la = Math.hypot(a.x, a.y);
                if (la === 0)
                    return;
                const k = Math.hypot(b.x, b.y) / la;
                const turn = Math.atan2(b.y, b.x) - Math.atan2(a.y, a.x);
                const c = Math.cos(turn) * k;
                const s = Math.sin(turn) * k;
                f = (q) => {
                    const v = q.subtract(pivot);
                    return L.point(pivot.x + c * v.x - s * v.y, pivot.y + s * v.x + c * v.y);
                };
            }
            plan.corners = pts.map((q) => toLngLat(f(q)));
            place(plan);
            placeCameras(plan);
        }

        function makeHandles(plan) {
            for (let which = 0; which < 5; ++which) {
                const handle = L.marker([0, 0], {
                    draggable: true, keyboard: false, zIndexOffset: 1000,
                    icon: L.divIcon({ className: which === 4 ? 'zn-plan-move' : 'zn-plan-handle',
                                      iconSize: [14, 14], iconAnchor: [7, 7] }),
                });
                let start = null;
                handle.on('dragstart', () => {
                    start = plan.corners.slice();
                });
                handle.on('drag', (e) => {
                    if (start)
                        dragged(plan, which, layerPoint(e.latlng), start);
                });
                // The middle handle lies over the plan's marker: its menu and double click are
                // the plan's (and never zoom the map).
                handle.on('dblclick', (e) => {
                    L.DomEvent.stop(e);
                    const at = e.containerPoint;
                    report('itemDblClickEvent', plan.guid, Math.round(at.x), Math.round(at.y));
                });
                handle.on('contextmenu', (e) => {
                    L.DomEvent.stop(e);
                    const at = e.containerPoint;
                    report('itemContextMenuEvent', plan.guid, Math.round(at.x), Math.round(at.y),
                           Math.round(at.x), Math.round(at.y));
                });
                handle.on('dragend', () => {
                    start = null;
                    report('planCornersEvent', plan.guid, JSON.stringify(plan.corners));
                });
                plan.handles.push(handle);
            }
            placeHandles(plan);
            for (const handle of plan.handles)
                handle.addTo(map);
        }

        function placeCameras(plan) {
            const [tl, tr, bl] = cornerPoints(plan);
            for (const cam of plan.cameras) {
                // The camera's share of the plan's sides, as the program computed them.
                const p = tl.add(tr.subtract(tl).multiplyBy(cam.u))
                    .add(bl.subtract(tl).multiplyBy(cam.v));
                cam.marker.setLatLng(layerLatLng(p));
            }
        }

        function setLookClass(element, look) {
            if (!element)
                return;
            for (const name of Array.from(element.classList)) {
                if (name.startsWith('zn-look-'))
                    element.classList.remove(name);
            }
            element.classList.add('zn-look-' + look);
        }

        // The live look as the markers show it: the dot's colour and frame (flashing for an
        // alarm waiting for acknowledgement), the look's mark before the name, the tooltip.
        function showLook(cam) {
            const dot = cam.marker.getElement();
            setLookClass(dot, cam.look);
            const label = cam.marker.getTooltip() && cam.marker.getTooltip().getElement();
            setLookClass(label, cam.look);
            if (dot) {
                let title = dot.querySelector('title');
                if (!title)
                    title = dot.appendChild(document.createElementNS(svgNamespace, 'title'));
                // Names only ever become text, never markup.
                title.textContent = cam.tip || cam.name;
            }
        }

        function makeCameras(plan, list) {
            for (const c of list) {
                const cam = { guid: String(c.guid), name: String(c.name || ''), u: Number(c.u),
                              v: Number(c.v), look: Number.isInteger(c.look) ? c.look : 0,
                              tip: String(c.tip || '') };
                if (!Number.isFinite(cam.u) || !Number.isFinite(cam.v))
                    continue;
                cam.marker = L.circleMarker([0, 0], {
                    renderer: cameraRenderer, radius: 6, weight: 2, color: '#e6edf3',
                    fillColor: '#3fa9f5', fillOpacity: 1, bubblingMouseEvents: false,
                    className: 'zn-plan-camera',
                });
                // Named as the map's own markers are, under the mark.
                cam.marker.bindTooltip(String(c.name || ''), {
                    permanent: true, direction: 'bottom', offset: [0, 4],
                    className: 'zn-plan-camera-label',
                });
                cam.marker.on('dblclick', (e) => {
                    L.DomEvent.stop(e);
                    const p = map.latLngToContainerPoint(cam.marker.getLatLng());
                    report('itemDblClickEvent', cam.guid, Math.round(p.x), Math.round(p.y));
                });
                cam.marker.addTo(map);
                showLook(cam);
                plan.cameras.push(cam);
                cameras.set(cam.guid, cam);
            }
            placeCameras(plan);
        }

        function removeParts(plan) {
            for (const handle of plan.handles)
                handle.remove();
            for (const cam of plan.cameras) {
                cam.marker.remove();
                cameras.delete(cam.guid);
            }
            plan.handles = [];
            plan.cameras = [];
        }

        function removePlan(plan) {
            removeParts(plan);
            plan.img.remove();
        }

        // A plan shown already keeps its picture element: the picture is decoded once, and
        // nothing flickers when the plan is moved or its cameras change.
        function updatePlan(plan, o) {
            removeParts(plan);
            plan.corners = o.corners;
            plan.img.title = String(o.name || '');
            const picture = String(o.picture || '');
            if (plan.picture !== picture) {
                plan.picture = picture;
                plan.img.src = picture;
            }
            if (editable)
                makeHandles(plan);
            makeCameras(plan, Array.isArray(o.cameras) ? o.cameras : []);
            place(plan);
        }

        function addPlan(o) {
            const plan = { guid: String(o.guid), corners: o.corners, handles: [], cameras: [],
                           picture: null };
            const img = document.createElement('img');
            img.className = 'zn-plan leaflet-zoom-hide';
            img.alt = '';
            img.draggable = false;
            img.addEventListener('load', () => place(plan));
            plan.img = img;
            // A click selects the plan (its properties show), a pan that began on it does not.
            L.DomEvent.on(img, 'click', () => {
                if (!(map.dragging && map.dragging.moved()))
                    report('itemClickEvent', plan.guid);
            });
            L.DomEvent.on(img, 'dblclick', (e) => {
                L.DomEvent.stop(e);
                const p = map.mouseEventToContainerPoint(e);
                report('itemDblClickEvent', plan.guid, Math.round(p.x), Math.round(p.y));
            });
            L.DomEvent.on(img, 'contextmenu', (e) => {
                L.DomEvent.stop(e);
                const p = map.mouseEventToContainerPoint(e);
                report('itemContextMenuEvent', plan.guid, Math.round(p.x), Math.round(p.y),
                       Math.round(p.x), Math.round(p.y));
            });
            map.getPane('znPlans').appendChild(img);
            plans.set(plan.guid, plan);
            updatePlan(plan, o);
        }

        // The program's JSON text, or null when it is none.
        function parsed(json) {
            try {
                return JSON.parse(String(json));
            } catch (e) {
                return null;
            }
        }

        function validCorners(c) {
            return Array.isArray(c) && c.length === 3 &&
                c.every((p) => Array.isArray(p) && p.length === 2 &&
                        Number.isFinite(p[0]) && Number.isFinite(p[1]));
        }

        // JSON text of {editable, plans: [{guid, name, picture, corners: [[lng, lat] x 3],
        // cameras: [{guid, name, u, v, look, tip}]}]} from the program: the plans shown from
        // now on, their cameras in their live looks.
        window.setPlans = function (json) {
            const o = parsed(json);
            if (!o || typeof o !== 'object')
                return;
            editable = o.editable === true;
            const given = new Set();
            for (const p of Array.isArray(o.plans) ? o.plans : []) {
                if (!p || !validCorners(p.corners) || given.has(String(p.guid)))
                    continue;
                given.add(String(p.guid));
                const shown = plans.get(String(p.guid));
                if (shown)
                    updatePlan(shown, p);
                else
                    addPlan(p);
            }
            for (const [guid, plan] of Array.from(plans)) {
                if (!given.has(guid)) {
                    removePlan(plan);
                    plans.delete(guid);
                }
            }
        };

        // JSON text of [[guid, look, tooltip], ...] from the program: the plans' cameras whose
        // live looks changed.
        window.setPlanCameraStates = function (json) {
            const list = parsed(json);
            if (!Array.isArray(list))
                return;
            for (const entry of list) {
                const cam = Array.isArray(entry) && cameras.get(String(entry[0]));
                if (!cam)
                    continue;
                cam.look = Number.isInteger(entry[1]) ? entry[1] : 0;
                cam.tip = String(entry[2] || '');
                showLook(cam);
            }
        };

        map.on('zoomend viewreset', () => {
            for (const plan of plans.values()) {
                place(plan);
                placeCameras(plan);
            }
        });
    };
})();
