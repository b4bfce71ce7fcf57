/*
 * Gives each touch source a finger index, remembers the area its down landed on and forwards its
 * events to the router. touchesDown and touchesUp both start by mapping the identity to a slot;
 * only a down runs the hit test, and a finger with no remembered area causes a full reset of
 * areas, mapping and router. A release frees the slot after the router has been told.
 */
#include "ribbon/RibbonTouchHandler.h"

#include "ribbon/RibbonReport.h"

namespace
{
constexpr int initialWidgetCount = 256;
constexpr int32_t addedAreaId = 1;
} // namespace

//==============================================================================
void TouchMapping_init(TouchMapping* mapping)
{
    mapping->slots.fill(nullptr);
}

void TouchMapping_reset(TouchMapping* mapping)
{
    TouchMapping_init(mapping);
}

// The whole array is searched for the identity before a free slot is taken; a single pass could
// give a touch in slot 2 a second slot once slot 0 is free. Null marks a free slot, so an identity
// must not be null.
int TouchMapping_mapFinger(TouchMapping* mapping, const void* identity)
{
    for (int slot = 0; slot < FINGERMAX; ++slot)
        if (mapping->slots[(size_t) slot] == identity)
            return slot;

    for (int slot = 0; slot < FINGERMAX; ++slot)
    {
        if (mapping->slots[(size_t) slot] == nullptr)
        {
            mapping->slots[(size_t) slot] = identity;
            return slot;
        }
    }

    ribbonReport("TouchMapping_mapFinger ran out of slots!");
    return -1;
}

void TouchMapping_unmapFinger(TouchMapping* mapping, const void* identity)
{
    for (auto& slot : mapping->slots)
    {
        if (slot == identity)
        {
            slot = nullptr;
            return;
        }
    }

    ribbonReport("TouchMapping_unmapFinger tried to unmap an unmapped pointer");
    TouchMapping_reset(mapping);
}

//==============================================================================
void WidgetTree_init(WidgetTree* tree)
{
    tree->areas.assign(initialWidgetCount, WidgetArea {});
}

WidgetArea* WidgetTree_hitTest(WidgetTree* tree, float x, float y)
{
    if (tree->areas.empty())
    {
        ribbonReport("Can't hit test.  Root widget must be added first.");
        return nullptr;
    }

    // Runs from the end so that the latest of overlapping areas wins. Stopping at 1 also keeps the
    // unsigned index from wrapping, and the empty check above protects size() - 1.
    for (size_t i = tree->areas.size() - 1; i >= 1; --i)
    {
        WidgetArea& area = tree->areas[i];
        if (area.id != 0 && area.x1 <= x && x <= area.x2 && area.y1 <= y && y <= area.y2)
            return &area;
    }
    // The root's edges are not compared, so it catches a point anywhere.
    return &tree->areas[0];
}

int WidgetTree_count(const WidgetTree* tree)
{
    return (int) tree->areas.size();
}

WidgetArea* WidgetTree_get(WidgetTree* tree, int index)
{
    if (index < 0 || index >= WidgetTree_count(tree))
    {
        ribbonReport("out of bounds widget tree index: %d\n", index);
        return nullptr;
    }
    return &tree->areas[(size_t) index];
}

// The first area added after WidgetTree_init gets index 256. Growing the vector can move its
// entries, which invalidates area pointers handed out earlier.
WidgetArea* WidgetTree_add(WidgetTree* tree, float x1, float y1, float x2, float y2)
{
    tree->areas.push_back({ x1, y1, x2, y2, addedAreaId });
    return &tree->areas.back();
}

//==============================================================================
RibbonTouchHandler::RibbonTouchHandler(RibbonRouter& r)
    : router(r)
{
    TouchMapping_init(&mapping);
    WidgetTree_init(&widgets);
    router.reset();
}

void RibbonTouchHandler::reset()
{
    currentWidget.fill(nullptr);
    TouchMapping_reset(&mapping);
    router.reset();
}

void RibbonTouchHandler::touchesDown(const void* identity, int moving, int timeMs, float x, float y)
{
    const int finger = TouchMapping_mapFinger(&mapping, identity);
    if (finger < 0)
    {
        ribbonReport("impossible state: finger is invalid: %d\n", finger);
        return;
    }

    // Moves skip the hit test, so a touch keeps its first area even after sliding out of it.
    if (moving == 0)
        currentWidget[(size_t) finger] = WidgetTree_hitTest(&widgets, x, y);

    if (currentWidget[(size_t) finger] != nullptr)
    {
        router.touchDownOrMove(finger, moving, timeMs, x, y);
        return;
    }

    ribbonReport("impossible state touchesDown: currentWidget for finger %d is not set.\n", finger);
    reset();
}

void RibbonTouchHandler::touchesUp(const void* identity)
{
    const int finger = TouchMapping_mapFinger(&mapping, identity);
    if (finger < 0)
    {
        // A touch beyond the sixteenth holds no slot. Unmapping it would free
        // the slots of the sixteen held touches and strand their notes.
        ribbonReport("impossible state: finger is invalid: %d\n", finger);
        return;
    }

    if (currentWidget[(size_t) finger] != nullptr)
    {
        router.touchUp(finger);
    }
    else
    {
        ribbonReport("impossible state touchesUp: currentWidget for finger %d is not set.\n", finger);
        reset();
    }

    // From here the finger index can go to the next new touch.
    TouchMapping_unmapFinger(&mapping, identity);
}
