#pragma once

// The small JSON format of simulated element trees, read by
// `SimDesktop::load(parent, definition)`. One object per element:
//
//   {"role": "AXTextArea", "subrole": "...", "frame": [x, y, w, h],
//    "value": "text", "selection": [location, length], "marked": [location, length],
//    "font": {"name": "Menlo", "family": "Menlo", "size": 13, "color": "1A2B3C", "object": false},
//    "placeholder": "...", "secure": false, "editable": true,
//    "textMarkers": false, "rangeAttributes": true,
//    "caretBounds": "normal" | "missing" | "zeroSize" | "stale" | "nonFinite",
//    "runRange": [location, length], "focused": true,
//    "title": "...", "identifier": "...", "description": "...", "roleDescription": "...",
//    "domIdentifier": "...", "domClassList": ["..."], "url": "https://...",
//    "attributes": {"AXSomething": "string" | number | bool},
//    "children": [ ... ]}
//
// Frames are in Accessibility space. A "value" makes the element a text
// element (text fields, areas, static texts); offsets are UTF-16.
