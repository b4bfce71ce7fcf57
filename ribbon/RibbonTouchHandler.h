#pragma once

#include "ribbon/RibbonRouter.h"

#include <array>
#include <cstdint>
#include <vector>

// Touch sources (opaque identities, such as the address of the view's copy of
// a pointer source) to finger indices 0..15: a finger index is a slot index.
struct TouchMapping
{
    std::array<const void*, FINGERMAX> slots {}; // null = free
};

void TouchMapping_init(TouchMapping* mapping);
void TouchMapping_reset(TouchMapping* mapping);
// The identity's slot; an unknown identity takes the lowest free slot. -1 when
// all 16 are taken.
int TouchMapping_mapFinger(TouchMapping* mapping, const void* identity);
// Frees the identity's slot; an unknown identity frees every slot.
void TouchMapping_unmapFinger(TouchMapping* mapping, const void* identity);

// A touch area in surface units 0..1; id 0 means no area.
struct WidgetArea
{
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t id = 0;
};

// Areas that touches are hit-tested against; entry 0 is the root, the whole
// surface. Built with 256 empty entries, so every touch lands on the root.
struct WidgetTree
{
    std::vector<WidgetArea> areas;
};

// 256 empty entries.
void WidgetTree_init(WidgetTree* tree);
// The last area (down to entry 1) with an id that contains x, y (edges
// included), else the root; null when the tree is empty.
WidgetArea* WidgetTree_hitTest(WidgetTree* tree, float x, float y);
int WidgetTree_count(const WidgetTree* tree);
// Entry index, or null for an index outside the tree.
WidgetArea* WidgetTree_get(WidgetTree* tree, int index);
// Appends an area with id 1 (allocates; not on the audio thread).
WidgetArea* WidgetTree_add(WidgetTree* tree, float x1, float y1, float x2, float y2);

// Ties touch sources to fingers and checks that every move and release
// belongs to a touch that went down on an area; anything else resets all.
// One per keyboard renderer; the router is the synth's (not owned).
//
// Threads: message thread only, construction included, since construction
// resets the router and so writes the library's byte queue. A renderer built
// on the render thread must create its handler on the message thread.
class RibbonTouchHandler
{
public:
    explicit RibbonTouchHandler(RibbonRouter& router);

    // A down (moving 0) or move (moving 1) of one touch at x, y in 0..1.
    void touchesDown(const void* identity, int moving, int timeMs, float x, float y);
    // The release of one touch.
    void touchesUp(const void* identity);

    void flush() { router.flush(); }
    void tick() { router.tick(); }

    // Clears the current areas and the mapping and resets the router.
    void reset();

private:
    RibbonRouter& router;
    TouchMapping mapping;
    WidgetTree widgets;
    std::array<WidgetArea*, FINGERMAX> currentWidget {}; // per finger, the area it went down on
};
