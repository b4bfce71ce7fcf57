#pragma once

// What the touch keyboard draws, as triangles in surface units (x 0..1 left
// to right, y 0..1 bottom to top), built pass by pass into one fixed vertex
// array. Each pass is handed to a drawing back end (OpenGL in
// V2RibbonKeyboard3D, or the plain software drawing that replaces it when a
// shader program cannot be used) and the array starts again from zero:
//   1. fret bars (bordered cells), coloured by the scale pitch's weight;
//   2. strings along every row's middle and diamonds on the root frets;
//   3. note-name labels on the cells whose pitch class is in the scale;
//   4. a diamond at every held finger's sounding position;
//   5. one animated pattern per held finger.
//
// Threads: whichever thread draws (the render thread, or the message thread
// for the software drawing); the mapper and scale are read under the
// mapper's lock. Nothing here allocates.

#include <array>
#include <cstdint>
#include <functional>

class RibbonPitchMapper;
class RibbonScale;

namespace vost::keyboardScene
{

struct Rgba
{
    float r = 0, g = 0, b = 0, a = 0;

    static constexpr Rgba bytes (int red, int green, int blue, int alpha = 255) noexcept
    {
        return { (float) red / 255.0f, (float) green / 255.0f, (float) blue / 255.0f, (float) alpha / 255.0f };
    }
};

// One vertex: position x, y, z; colour r, g, b, a; texture u, v (36 bytes).
struct Vertex
{
    float x, y, z;
    float r, g, b, a;
    float u, v;
};
static_assert (sizeof (Vertex) == 36, "the vertex buffer's layout is 9 floats");

enum class Program
{
    borderedCell, // the cell's inside in a fixed dark grey, its border in the vertex colour
    flat,         // the vertex colour
    textured,     // the note-name texture times the vertex colour
    pattern       // the animated pattern around a finger
};

// The fixed array every pass is built in: 8192 vertices, the size of the
// GL vertex buffer. A shape that does not fit whole is left out (and
// counted), so nothing is ever written past the end.
class VertexArray
{
public:
    static constexpr int capacity = 8192;

    void clear() noexcept { count = 0; }
    int size() const noexcept { return count; }
    const Vertex* data() const noexcept { return vertices.data(); }
    const Vertex& operator[] (int index) const noexcept { return vertices[(size_t) index]; }
    // Shapes left out because the array was full, since the counter was reset.
    int getDroppedShapes() const noexcept { return droppedShapes; }
    void resetDroppedShapes() noexcept { droppedShapes = 0; }

    // Two triangles (6 vertices) from (x1, y1) to (x2, y2), the bottom edge in
    // one colour and the top edge in another, texture u1..u2 by v1..v2.
    bool addQuad (float x1, float y1, float x2, float y2, Rgba bottom, Rgba top,
                  float u1 = 0, float v1 = 0, float u2 = 1, float v2 = 1) noexcept;
    // Four triangles (12 vertices) from the centre to the points at
    // (cx ± halfWidth, cy) and (cx, cy ± halfHeight).
    bool addDiamond (float cx, float cy, float halfWidth, float halfHeight, Rgba centre, Rgba points) noexcept;

private:
    bool hasRoom (int vertexCount) noexcept;
    void add (float x, float y, Rgba colour, float u, float v) noexcept;

    std::array<Vertex, capacity> vertices {};
    int count = 0;
    int droppedShapes = 0;
};

// The fret bar colours by weight: the root, the black keys of a piano, the rest.
constexpr Rgba rootFretColour = Rgba::bytes (113, 36, 51);
constexpr Rgba blackKeyFretColour = Rgba::bytes (108, 60, 140);
constexpr Rgba otherFretColour = Rgba::bytes (222, 214, 150);
Rgba fretColour (int weight) noexcept;

// Inside a bordered cell, between the borders (texture coordinates).
constexpr Rgba cellInsideColour { 0.164f, 0.164f, 0.164f, 0.5f };
constexpr float cellBorderU = 0.025f;
constexpr float cellBorderV = 0.00625f;

struct Settings
{
    bool showFrets = true;
    bool showNoteNames = true;
    float renderWidth = 1024.0f;  // component pixels
    float renderHeight = 595.0f;
};

// One finger's pattern pass: which finger and its "iTime".
struct PassInfo
{
    Program program = Program::flat;
    int finger = -1;
    float time = 0.0f;
};

// Called after each pass with the array filled; the back end draws it.
using DrawPass = std::function<void (const VertexArray&, const PassInfo&)>;

// Builds and hands over every pass of one frame. The fret walk uses the
// mapper's single walk state: one thread draws at a time.
void buildFrame (VertexArray& vertices, RibbonPitchMapper& mapper, RibbonScale& scale, const Settings& settings,
                 const DrawPass& draw);

// A pointer position in component pixels to surface units: x / width, and
// 1 - y / height (the component's y grows downward), each clamped to 0..1.
void surfacePosition (float pixelX, float pixelY, float width, float height, float& x, float& y) noexcept;

// Whether a root marker's glow still shows on a surface this many pixels
// wide: a marker grows with its snap activity, which the router's tick fades
// toward nothing; the glow counts as over once no root marker's edge lies a
// quarter of a pixel or more beyond its place at rest. Any thread but the
// audio thread (reads the snap table under the mapper's lock).
bool rootGlowVisible (RibbonPitchMapper& mapper, float surfaceWidthPixels);

// The pitch classes (0 = C) that carry a label in a row of cells: bit k set
// for pitch class k. For tests and the software drawing alike.
int labelledPitchClassMask (RibbonScale& scale);

} // namespace vost::keyboardScene
