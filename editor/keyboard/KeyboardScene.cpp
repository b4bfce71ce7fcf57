/*
 * Builds the keyboard's picture as coloured triangles from the mapper's frets, rows and touches
 * and the scale's pitch classes. buildFrame refills one vertex array for each pass and calls the
 * draw callback before the next pass clears it, so the callback must be done with the vertices
 * when it returns. The root-marker constants feed both the drawing and rootGlowVisible, so the
 * test for a fading glow follows what is drawn.
 */
#include "editor/keyboard/KeyboardScene.h"

#include "ribbon/RibbonPitchMapper.h"
#include "ribbon/RibbonScale.h"

#include <algorithm>
#include <cmath>

namespace vost::keyboardScene
{

namespace keyboardScenePasses
{
constexpr float fretHalfWidth = 0.019f;
constexpr float fretHalfHeightPerRow = 0.49f;       // divided by the row count
constexpr float stringHalfHeight = 0.01f;
constexpr float rootMarkerHalfWidth = 0.02f;        // times 1 + activity (at most 2)
constexpr float rootMarkerHalfHeightPerRow = 0.56f;
constexpr float labelHalfSize = 0.012f;             // square in pixels
constexpr float touchHalfWidth = 0.0125f;
constexpr float patternHalfSize = 0.05f;
constexpr float patternTimePerHeight = 19.0f;       // "iTime" at the top of the surface
constexpr int rootWeight = 4;
constexpr int textureCells = 16;

constexpr Rgba stringCentre = Rgba::bytes (200, 200, 200, 127);
constexpr Rgba stringEdge = Rgba::bytes (100, 100, 100, 127);
constexpr Rgba rootMarkerCentre = Rgba::bytes (255, 0, 0, 200);
constexpr Rgba rootMarkerPoints = Rgba::bytes (255, 0, 0, 0);
constexpr Rgba touchCentre = Rgba::bytes (137, 71, 230);
constexpr Rgba touchPoints = Rgba::bytes (183, 143, 240, 0);
constexpr Rgba white = Rgba::bytes (255, 255, 255);

// The result serves as a divisor, so it is at least 1. The negated test also sends NaN to 1, which
// a plain rows < 1 would let through. A height of 3.7 counts as 3 rows.
int rowCount (RibbonPitchMapper& mapper) noexcept
{
    const float rows = mapper.getHeight();
    if (! (rows >= 1.0f))
        return 1;
    return std::min ((int) rows, RibbonPitchMapper::maxRows);
}

void addFrets (VertexArray& vertices, RibbonPitchMapper& mapper, float rows)
{
    float pitch = 0, x = 0, y = 0, activity = 0;
    int weight = 0, entry = 0;
    mapper.beginFretIteration();
    while (mapper.nextFret (pitch, x, y, weight, activity, entry))
    {
        const auto colour = fretColour (weight);
        vertices.addQuad (x - fretHalfWidth, y - fretHalfHeightPerRow / rows, x + fretHalfWidth,
                          y + fretHalfHeightPerRow / rows, colour, colour);
    }
}

void addStringsAndRootMarkers (VertexArray& vertices, RibbonPitchMapper& mapper, float rows)
{
    // With 4 rows the middles are 0.125, 0.375, 0.625 and 0.875; the fifth, 1.125, ends the loop.
    for (int k = 0; k < RibbonPitchMapper::maxRows; ++k)
    {
        const float y = ((float) k + 0.5f) / rows;
        if (y >= 1.0f)
            break;
        // A quad fades only between its bottom and top colours, so a string takes two that meet at
        // y in the centre colour.
        vertices.addQuad (0.0f, y - stringHalfHeight, 1.0f, y, stringEdge, stringCentre);
        vertices.addQuad (0.0f, y, 1.0f, y + stringHalfHeight, stringCentre, stringEdge);
    }

    float pitch = 0, x = 0, y = 0, activity = 0;
    int weight = 0, entry = 0;
    mapper.beginFretIteration();
    while (mapper.nextFret (pitch, x, y, weight, activity, entry))
        if (weight == rootWeight)
            vertices.addDiamond (x, y, rootMarkerHalfWidth * (1.0f + std::min (activity, 2.0f)),
                                 rootMarkerHalfHeightPerRow / rows, rootMarkerCentre, rootMarkerPoints);
}

void addNoteNames (VertexArray& vertices, RibbonPitchMapper& mapper, RibbonScale& scale, float rows,
                   const Settings& settings)
{
    const int labelled = labelledPitchClassMask (scale);
    const float width = mapper.getWidth();
    // With a negative or NaN width x would never reach 1, and the column loop below would never
    // end.
    if (! (width > 0.0f))
        return;
    const float aspect = settings.renderHeight > 0.0f ? settings.renderWidth / settings.renderHeight : 1.0f;
    const float halfWidth = labelHalfSize;
    // A surface unit spans different pixel counts on the two axes: at 1024 x 595, 0.012 across and
    // about 0.0207 up are both about 12.3 pixels.
    const float halfHeight = labelHalfSize * aspect;

    float rowStart = (float) mapper.getBaseNote();
    const int count = rowCount (mapper);
    for (int k = 0; k < count; ++k)
    {
        // Each row starts its own row size above the start of the row before: from base note 48
        // with sizes of 5, row 2 starts at 58.
        if (k > 0)
            rowStart += mapper.getRowSize (k);
        const float y = ((float) k + 0.5f) / rows;
        if (y >= 1.0f)
            break;
        for (int i = 0;; ++i)
        {
            const float x = ((float) i + 0.5f) / width;
            if (x >= 1.0f)
                break;
            // x * width is i + 0.5, so in a row starting on a whole note the floor is taken
            // mid-cell, where float rounding cannot tip it into a neighbour: i = 3 from 48 gives
            // 51.5, note 51.
            const int note = (int) std::floor (x * width + rowStart);
            // The remainder keeps its sign in C++, so note -1 first gives -1; adding 12 makes it
            // 11 and keeps the shift below valid.
            const int pitchClass = ((note % 12) + 12) % 12;
            if ((labelled & (1 << pitchClass)) == 0)
                continue;
            const float u1 = (float) pitchClass / (float) textureCells;
            const float u2 = (float) (pitchClass + 1) / (float) textureCells;
            vertices.addQuad (x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight, white, white, u1, 0.0f,
                              u2, 1.0f);
        }
    }
}

void addTouches (VertexArray& vertices, RibbonPitchMapper& mapper, float rows)
{
    for (int f = 0; f < RibbonPitchMapper::maxFingers; ++f)
    {
        const auto touch = mapper.getTouch (f);
        if (touch.active != 0)
            vertices.addDiamond (touch.snappedX, touch.snappedY, touchHalfWidth, 1.0f / rows, touchCentre, touchPoints);
    }
}
} // namespace keyboardScenePasses

Rgba fretColour (int weight) noexcept
{
    switch (weight)
    {
        case 4: return rootFretColour;
        case 3: return blackKeyFretColour;
        default: return otherFretColour;
    }
}

// Checks room for the whole shape before its first vertex is written, so a full array never holds
// part of one. 1365 quads take 8190 places; the next is counted as dropped, and clear() leaves
// that count alone.
bool VertexArray::hasRoom (int vertexCount) noexcept
{
    if (count + vertexCount <= capacity)
        return true;
    ++droppedShapes;
    return false;
}

// Writes without a bounds check, so hasRoom must first have accepted the shape's full vertex
// count.
void VertexArray::add (float x, float y, Rgba c, float u, float v) noexcept
{
    vertices[(size_t) count++] = Vertex { x, y, 0.0f, c.r, c.g, c.b, c.a, u, v };
}

bool VertexArray::addQuad (float x1, float y1, float x2, float y2, Rgba bottom, Rgba top, float u1, float v1, float u2,
                           float v2) noexcept
{
    if (! hasRoom (6))
        return false;
    add (x1, y1, bottom, u1, v1);
    add (x2, y1, bottom, u2, v1);
    add (x2, y2, top, u2, v2);
    add (x1, y1, bottom, u1, v1);
    add (x2, y2, top, u2, v2);
    add (x1, y2, top, u1, v2);
    return true;
}

bool VertexArray::addDiamond (float cx, float cy, float halfWidth, float halfHeight, Rgba centre, Rgba points) noexcept
{
    if (! hasRoom (12))
        return false;
    const float px[4] { cx + halfWidth, cx, cx - halfWidth, cx };
    const float py[4] { cy, cy + halfHeight, cy, cy - halfHeight };
    for (int k = 0; k < 4; ++k)
    {
        // The tips run right, top, left, bottom; the remainder joins the last triangle back to the
        // first tip.
        const int next = (k + 1) % 4;
        add (cx, cy, centre, 0.5f, 0.5f);
        add (px[k], py[k], points, 0.5f, 0.5f);
        add (px[next], py[next], points, 0.5f, 0.5f);
    }
    return true;
}

void buildFrame (VertexArray& vertices, RibbonPitchMapper& mapper, RibbonScale& scale, const Settings& settings,
                 const DrawPass& draw)
{
    using namespace keyboardScenePasses;
    const float rows = (float) rowCount (mapper);

    const auto pass = [&] (Program program, auto&& fill) {
        vertices.clear();
        fill();
        draw (vertices, PassInfo { program, -1, 0.0f });
    };

    if (settings.showFrets)
    {
        pass (Program::borderedCell, [&] { addFrets (vertices, mapper, rows); });
        pass (Program::flat, [&] { addStringsAndRootMarkers (vertices, mapper, rows); });
    }
    if (settings.showNoteNames)
        pass (Program::textured, [&] { addNoteNames (vertices, mapper, scale, rows, settings); });
    pass (Program::flat, [&] { addTouches (vertices, mapper, rows); });

    const float aspect = settings.renderHeight > 0.0f ? settings.renderWidth / settings.renderHeight : 1.0f;
    // Each active finger gets its own pass because PassInfo holds a single finger and time. The
    // pattern is centred on touch.x and touch.y, not on the snapped position addTouches uses; at
    // touch.y 0.5 its time is 9.5.
    for (int f = 0; f < RibbonPitchMapper::maxFingers; ++f)
    {
        const auto touch = mapper.getTouch (f);
        if (touch.active == 0)
            continue;
        vertices.clear();
        vertices.addQuad (touch.x - patternHalfSize, touch.y - patternHalfSize * aspect, touch.x + patternHalfSize,
                          touch.y + patternHalfSize * aspect, white, white);
        draw (vertices, PassInfo { Program::pattern, f, patternTimePerHeight * touch.y });
    }
}

void surfacePosition (float pixelX, float pixelY, float width, float height, float& x, float& y) noexcept
{
    // The size is tested first because std::clamp needs an upper bound no lower than its lower
    // one. With height 595, pixelY 148.75 becomes 0.75.
    x = width > 0.0f ? std::clamp (pixelX, 0.0f, width) / width : 0.0f;
    y = height > 0.0f ? 1.0f - std::clamp (pixelY, 0.0f, height) / height : 0.0f;
}

// Measures only the growth that activity adds to the half width, under the same cap of 2 as the
// drawing. On 1024 pixels that is 20.48 x activity, so the glow counts until activity falls below
// about 0.0122. The scan ends at the first marker that qualifies.
bool rootGlowVisible (RibbonPitchMapper& mapper, float surfaceWidthPixels)
{
    using namespace keyboardScenePasses;
    constexpr float smallestVisibleShift = 0.25f; // pixels
    bool visible = false;
    mapper.readSnapTable ([&] (const RibbonSnapTable& table) {
        for (int i = 0; i < table.count && ! visible; ++i)
            visible = table.weights[(size_t) i] == rootWeight
                      && rootMarkerHalfWidth * std::min (table.activity[(size_t) i], 2.0f) * surfaceWidthPixels
                             >= smallestVisibleShift;
    });
    return visible;
}

int labelledPitchClassMask (RibbonScale& scale)
{
    int32_t pitchClasses[RibbonScale::maxPitchClasses] {};
    const int count = scale.getPitchClasses (pitchClasses);
    int mask = 0;
    // The range test keeps every shift within the 12 bits, and a duplicate just sets its bit
    // again. Classes 0, 4 and 7 give 1 + 16 + 128 = 145.
    for (int k = 0; k < count; ++k)
        if (pitchClasses[k] >= 0 && pitchClasses[k] < 12)
            mask |= 1 << pitchClasses[k];
    return mask;
}

} // namespace vost::keyboardScene
