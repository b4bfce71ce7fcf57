/*
 * Draws the touch surface and turns pointer positions into calls on the touch handler. A frame
 * starts in render, which binds the buffers and lets buildFrame hand over one vertex list per
 * pass; drawPass picks the program for that pass and draws the list. If a program fails to build,
 * render only clears and paintSoftware runs the same scene through paintSoftwarePass with plain 2D
 * calls. Both paths read the same mapper, scale and settings, but each has its own vertex array
 * because they run on different threads. Touches do nothing until the first asynchronous update
 * has built the handler.
 */
#include "editor/keyboard/RibbonKeyboard3D.h"

#include "plugin/CalveronAudioProcessor.h"
#include "ribbon/RibbonPitchMapper.h"
#include "ribbon/RibbonRouter.h"
#include "ribbon/RibbonScale.h"
#include "ribbon/RibbonTouchHandler.h"

#include <KeyboardTextures.h>

namespace vost
{

namespace keyboardRenderer
{
using namespace juce::gl;

// Positions arrive as fractions of the surface with the origin at the bottom left, and leave as
// clip coordinates. With scale at 1, x = 0.25 gives 2 * 0.25 - 1 = -0.5, and the range 0 to 1
// exactly fills the viewport.
const char* const vertexShader = R"(
attribute vec4 Position;
attribute vec4 Colour;
attribute vec2 TexCoord;
uniform vec2 scale;
varying vec4 vColour;
varying vec2 vTexCoord;
void main()
{
    vColour = Colour;
    vTexCoord = TexCoord;
    gl_Position = vec4 (2.0 * scale.x * Position.x - 1.0, 2.0 * scale.y * Position.y - 1.0, 0.0, 1.0);
}
)";

// The vertex colour multiplies the texel, so its alpha fades the picture and its RGB tints it.
const char* const texturedFragment = R"(
uniform sampler2D tex;
varying vec4 vColour;
varying vec2 vTexCoord;
void main()
{
    gl_FragColor = texture2D (tex, vTexCoord) * vColour;
}
)";

// vTexCoord is declared but not read, so the driver may drop TexCoord from the linked program;
// drawPass copes with the missing location.
const char* const flatFragment = R"(
varying vec4 vColour;
varying vec2 vTexCoord;
void main()
{
    gl_FragColor = vColour;
}
)";

// The border is measured in texture coordinates, 0.025 at each side and 0.00625 at top and bottom,
// so it scales with the cell. Only the border takes the vertex colour; the inside is a fixed
// half-transparent grey.
const char* const borderedFragment = R"(
varying vec4 vColour;
varying vec2 vTexCoord;
void main()
{
    if (vTexCoord.x > 0.025 && vTexCoord.x < 0.975 && vTexCoord.y > 0.00625 && vTexCoord.y < 0.99375)
        gl_FragColor = vec4 (0.164, 0.164, 0.164, 0.5);
    else
        gl_FragColor = vColour;
}
)";

// A shape around the finger that turns, shears and morphs with "iTime": two
// combinations of a ring, a diamond ring, a bar and a rounded square,
// cross-faded; white inside and on the outline, a violet glow just outside.
const char* const patternFragment = R"(
uniform float iTime;
varying vec4 vColour;
varying vec2 vTexCoord;

float ringShape (vec2 p) { return abs (length (p) - 0.055) - 0.01; }
float diamondRingShape (vec2 p) { return abs (abs (p.x) + abs (p.y) - 0.06) - 0.01; }
float boxShape (vec2 p, vec2 b)
{
    vec2 d = abs (p) - b;
    return length (max (d, 0.0)) + min (max (d.x, d.y), 0.0);
}
float barShape (vec2 p) { return boxShape (p, vec2 (0.07, 0.012)); }
float roundedSquareShape (vec2 p) { return boxShape (p, vec2 (0.03, 0.03)) - 0.015; }

float shape (float index, vec2 p)
{
    float i = mod (index, 4.0);
    if (i < 0.5) return ringShape (p);
    if (i < 1.5) return diamondRingShape (p);
    if (i < 2.5) return barShape (p);
    return roundedSquareShape (p);
}

float combination (float index, vec2 p)
{
    float a = shape (index, p);
    float b = shape (index + 1.0, p.yx);
    float op = mod (index, 3.0);
    if (op < 0.5) return min (a, b);
    if (op < 1.5) return max (a, b);
    return max (a, -b);
}

void main()
{
    vec2 p = vTexCoord * 2.0 - 1.0;
    float angle = 3.14159265 * smoothstep (0.0, 8.0, mod (iTime, 23.0));
    float c = cos (angle);
    float s = sin (angle);
    p = vec2 (c * p.x - s * p.y, s * p.x + c * p.y);

    float transform = mod (floor (mod (iTime, 40.0) / 4.0), 4.0);
    if (transform > 0.5 && transform < 1.5) p.x += 0.4 * p.y;
    else if (transform > 1.5 && transform < 2.5) p.y += 0.4 * p.x;
    else if (transform > 2.5) p = abs (p) - 0.2;
    p *= 0.1;

    float t = 0.45 * iTime;
    float n = floor (t);
    float d = 100.0 * mix (combination (n, p), combination (n + 1.0, p), smoothstep (0.0, 1.0, fract (t)));

    if (d < 0.15)
        gl_FragColor = vec4 (1.0, 1.0, 1.0, 1.0);
    else
        gl_FragColor = vec4 (148.0 / 255.0, 77.0 / 255.0, 246.0 / 255.0, 1.0 - smoothstep (0.15, 1.0, d));
}
)";

// Three position, four colour and two texture floats, 36 bytes in all. The offsets in drawPass and
// the layout of keyboardScene::Vertex must agree with this, since the vertex array is uploaded as
// raw bytes.
constexpr int floatsPerVertex = 9;
constexpr int vertexBytes = floatsPerVertex * (int) sizeof (float);
// The modulus of the frame counter: at 60 frames a second the touch handler is ticked about 15
// times a second.
constexpr int ticksEveryFrames = 4;

// The identity indices: every vertex is its own index.
struct IdentityIndices
{
    IdentityIndices()
    {
        // Indices are 16 bits wide to match GL_UNSIGNED_SHORT in drawPass, so a capacity above
        // 65536 would wrap them round to the first vertices.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (juce::uint16) i;
    }
    std::array<juce::uint16, keyboardScene::VertexArray::capacity> values;
};

juce::Colour toColour (const keyboardScene::Vertex& v)
{
    return juce::Colour::fromFloatRGBA (v.r, v.g, v.b, v.a);
}
} // namespace keyboardRenderer

// Read anew on each compileProgram call, so setting it affects later programs and leaves those
// already built alone.
std::atomic<bool> V2RibbonKeyboard3D::failProgramsForTesting { false };

// The references are taken through processor.synth, which must therefore exist already and outlive
// this object.
V2RibbonKeyboard3D::V2RibbonKeyboard3D (CalveronAudioProcessor& processorToUse, juce::OpenGLContext* contextToUse)
    : processor (processorToUse),
      context (contextToUse),
      mapper (processorToUse.synth->getRibbonPitchMapper()),
      scale (processorToUse.synth->getRibbonScale()),
      router (processorToUse.synth->getRibbonRouter())
{
    // Both callbacks capture this and are built once, so no function object has to be made for
    // each frame.
    glPass = [this] (const keyboardScene::VertexArray& v, const keyboardScene::PassInfo& p) { drawPass (v, p); };
    softwarePass = [this] (const keyboardScene::VertexArray& v, const keyboardScene::PassInfo& p) {
        paintSoftwarePass (v, p);
    };
    // The touch handler resets the router, a write of the byte queue: the
    // message thread builds it.
    triggerAsyncUpdate();
}

V2RibbonKeyboard3D::~V2RibbonKeyboard3D()
{
    // Cancelled first, so that no update can arrive while the members it uses are being destroyed.
    cancelPendingUpdate();
    // GL objects can only be deleted with a context active. If releaseGL has already run, this
    // second call finds null programs and zero buffer names and does no harm.
    if (context != nullptr && juce::OpenGLHelpers::isContextActive())
        releaseGL();
    touchHandler.reset();
}

// Builds one program and records the outcome in statusText. Each call overwrites that text, first
// with the language version and then, on failure, with the error log. The caller owns the result,
// and a null context gives null with the text unchanged.
std::unique_ptr<juce::OpenGLShaderProgram> V2RibbonKeyboard3D::compileProgram (const char* fragmentSource)
{
    using namespace keyboardRenderer;
    if (context == nullptr)
        return nullptr;

    {
        // The inner scope releases the lock before the slow compile, so getStatusText does not
        // have to wait for the driver.
        const juce::ScopedLock sl (statusLock);
        statusText = "GLSL: v" + juce::String (juce::OpenGLShaderProgram::getLanguageVersion(), 2);
    }
    auto program = std::make_unique<juce::OpenGLShaderProgram> (*context);
    // The test flag swaps in text that cannot compile, so a forced failure takes the same route
    // through the driver and the error log as a real one.
    const juce::String fragment = failProgramsForTesting.load() ? juce::String ("this is not a shader")
                                                                : juce::String (fragmentSource);
    // The && chain stops at the first failure, so link runs only with both shaders attached and
    // getLastError still belongs to the step that failed. The translate calls adapt the old
    // attribute and varying syntax to contexts that need the newer one.
    if (program->addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (vertexShader))
        && program->addFragmentShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (fragment))
        && program->link())
        return program;

    const juce::ScopedLock sl (statusLock);
    statusText = program->getLastError();
    return nullptr;
}

juce::String V2RibbonKeyboard3D::getStatusText() const
{
    // The text is written while programs compile on the render thread and may be read from
    // another, so the copy is made under the lock.
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

bool V2RibbonKeyboard3D::initialiseGL()
{
    using namespace keyboardRenderer;
    if (context == nullptr)
        return false;

    const auto picture = juce::ImageFileFormat::loadFrom (KeyboardTextures::notes_png,
                                                          (size_t) KeyboardTextures::notes_pngSize);
    // A picture that cannot be decoded is not treated as a failure: the texture stays unloaded and
    // the rest of the setup goes on.
    if (picture.isValid())
        noteTexture.loadImage (picture);

    texturedProgram = compileProgram (texturedFragment);
    flatProgram = compileProgram (flatFragment);
    borderedProgram = compileProgram (borderedFragment);
    // Every program is attempted even after one has failed, because the result is only collected
    // here and in the loop below.
    bool allCompiled = texturedProgram != nullptr && flatProgram != nullptr && borderedProgram != nullptr;
    for (auto& pattern : patternPrograms)
    {
        pattern = compileProgram (patternFragment);
        allCompiled = allCompiled && pattern != nullptr;
    }

    glGenBuffers (1, &vertexBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    // Reserves room for a full vertex array without filling it; drawPass later overwrites the
    // front of this storage, so a pass never needs a reallocation.
    glBufferData (GL_ARRAY_BUFFER, keyboardScene::VertexArray::capacity * vertexBytes, nullptr, GL_DYNAMIC_DRAW);
    // Static because the contents are the same for every instance; the table is filled once and
    // then copied into each context's own buffer.
    static const IdentityIndices indices;
    glGenBuffers (1, &indexBuffer);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) sizeof (indices.values), indices.values.data(), GL_STATIC_DRAW);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);

    // It is all or nothing: one failed program discards the good ones too, so a frame is never
    // drawn half with OpenGL and half in software. Nothing in this class sets softwareDrawing back
    // to false. The buffers stay allocated until releaseGL.
    if (! allCompiled)
    {
        // A program that did not build is never put to use.
        texturedProgram.reset();
        flatProgram.reset();
        borderedProgram.reset();
        for (auto& pattern : patternPrograms)
            pattern.reset();
        softwareDrawing.store (true);
    }
    return allCompiled;
}

void V2RibbonKeyboard3D::releaseGL()
{
    using namespace keyboardRenderer;
    texturedProgram.reset();
    flatProgram.reset();
    borderedProgram.reset();
    for (auto& pattern : patternPrograms)
        pattern.reset();
    if (vertexBuffer != 0)
        glDeleteBuffers (1, &vertexBuffer);
    if (indexBuffer != 0)
        glDeleteBuffers (1, &indexBuffer);
    // Zeroed so that a repeated call skips the deletes, and a stale name cannot be used after the
    // context has gone.
    vertexBuffer = indexBuffer = 0;
    noteTexture.release();
}

keyboardScene::Settings V2RibbonKeyboard3D::currentSettings() const
{
    // Copies the atomics once, so all passes of a frame work from the same values even if a setter
    // runs meanwhile.
    return { showFrets.load(), showNoteNames.load(), renderWidth.load(), renderHeight.load() };
}

void V2RibbonKeyboard3D::render()
{
    using namespace keyboardRenderer;
    // Counts 1, 2, 3, 0 from its start at 0, so the trigger falls on the fourth frame and every
    // fourth one after it.
    const int frame = (frameCounter.load() + 1) % ticksEveryFrames;
    frameCounter.store (frame);
    // Triggers that pile up while the message thread is busy merge into one callback, so a stall
    // does not produce a burst of ticks afterwards.
    if (frame == 0)
        triggerAsyncUpdate();

    // Placed after the counter on purpose: without a context the ticks still run, only the drawing
    // is left out.
    if (context == nullptr)
        return;

    // JUCE sets the viewport to the view's area in physical pixels just
    // before the frame: its size through the editor's scale and every other
    // transform up to the window, times the display's scale. The render size
    // times the rendering scale would miss the transforms, and the surface
    // would fill only part of a window larger than the editor's design size.
    GLint viewport[4] {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    frameWidth.store (viewport[2]);
    frameHeight.store (viewport[3]);

    const auto settings = currentSettings();
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    // The frame size is already stored and the surface cleared to black by now, so software
    // drawing gets both as well.
    if (softwareDrawing.load())
        return;

    glViewport (0, 0, viewport[2], viewport[3]);
    glEnable (GL_TEXTURE_2D);
    // Passes are blended by source alpha and the depth test is off, so the order in which
    // buildFrame issues them decides what lies on top.
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable (GL_DEPTH_TEST);
    glActiveTexture (GL_TEXTURE0);
    noteTexture.bind();
    // Clamping and nearest sampling keep texels from being mixed with their neighbours, which
    // would let one note picture bleed into the next at a cell's edge.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Both buffers must stay bound for the whole of buildFrame: drawPass uploads into and draws
    // from whatever is bound and does not bind anything itself.
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);

    keyboardScene::buildFrame (vertices, mapper, scale, settings, glPass);

    // The bindings and the program are cleared again so that GL code running later in this context
    // does not inherit them.
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    noteTexture.unbind();
    glUseProgram (0);
}

juce::OpenGLShaderProgram* V2RibbonKeyboard3D::programFor (const keyboardScene::PassInfo& pass) const
{
    switch (pass.program)
    {
        case keyboardScene::Program::borderedCell: return borderedProgram.get();
        case keyboardScene::Program::flat: return flatProgram.get();
        case keyboardScene::Program::textured: return texturedProgram.get();
        case keyboardScene::Program::pattern:
            // Each finger has its own pattern program. A finger outside 0 to 15 gives null rather
            // than an index past the array, and drawPass then skips the pass.
            return pass.finger >= 0 && pass.finger < maxFingers ? patternPrograms[(size_t) pass.finger].get() : nullptr;
    }
    return nullptr;
}

void V2RibbonKeyboard3D::drawPass (const keyboardScene::VertexArray& passVertices, const keyboardScene::PassInfo& pass)
{
    using namespace keyboardRenderer;
    auto* program = programFor (pass);
    const int count = passVertices.size();
    // Covers a pass without a program as well as an empty one; the remaining passes of the frame
    // are still drawn.
    if (program == nullptr || count == 0)
        return;

    program->use();
    // Locations differ between programs, so they are looked up for the one in use. A name the
    // linked program lacks gives -1, as iTime does outside the pattern shader, and is passed over
    // below.
    const auto id = program->getProgramID();
    const GLint position = glGetAttribLocation (id, "Position");
    const GLint colour = glGetAttribLocation (id, "Colour");
    const GLint texCoord = glGetAttribLocation (id, "TexCoord");
    const GLint scaleUniform = glGetUniformLocation (id, "scale");
    const GLint texUniform = glGetUniformLocation (id, "tex");
    const GLint timeUniform = glGetUniformLocation (id, "iTime");
    if (scaleUniform >= 0)
        glUniform2f (scaleUniform, 1.0f, 1.0f);
    // Sampler unit 0 is the one render made active before binding the note texture.
    if (texUniform >= 0)
        glUniform1i (texUniform, 0);
    if (timeUniform >= 0)
        glUniform1f (timeUniform, pass.time);

    // Only the used part is uploaded: a single quad of 6 vertices sends 6 * 36 = 216 bytes.
    glBufferSubData (GL_ARRAY_BUFFER, 0, (GLsizeiptr) count * vertexBytes, passVertices.data());
    // With a vertex buffer bound, the pointer argument is read as a byte offset into it, hence the
    // cast from a number.
    const auto attribute = [] (GLint location, GLint size, size_t offset) {
        if (location < 0)
            return;
        glVertexAttribPointer ((GLuint) location, size, GL_FLOAT, GL_FALSE, vertexBytes,
                               reinterpret_cast<const void*> (offset));
        glEnableVertexAttribArray ((GLuint) location);
    };
    // The offsets are 0, 12 and 28 bytes; the last two floats end at 36, the stride.
    attribute (position, 3, 0);
    attribute (colour, 4, 3 * sizeof (float));
    attribute (texCoord, 2, 7 * sizeof (float));

    // The null pointer means offset 0 in the bound index buffer. As index i names vertex i, the
    // vertex count is also the index count.
    glDrawElements (GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);

    // Switched off again because the next program may use other locations, and an array left
    // enabled would carry over into its draw.
    for (auto location : { position, colour, texCoord })
        if (location >= 0)
            glDisableVertexAttribArray ((GLuint) location);
}

void V2RibbonKeyboard3D::setRenderSize (float width, float height)
{
    // These sizes are in component pixels and serve the scene's layout and the touch mapping; the
    // viewport comes from JUCE instead.
    renderWidth.store (width);
    renderHeight.store (height);
}

void V2RibbonKeyboard3D::touchDownOrMove (const void* identity, int moving, const juce::MouseEvent& e)
{
    touchDownOrMove (identity, moving, e.position);
}

void V2RibbonKeyboard3D::touchDownOrMove (const void* identity, int moving, juce::Point<float> position)
{
    if (touchHandler == nullptr)
        return;
    float x = 0, y = 0;
    // The position is scaled by the render size current at this moment, so setRenderSize has to
    // follow every resize or touches land beside what is drawn.
    keyboardScene::surfacePosition (position.x, position.y, renderWidth.load(), renderHeight.load(), x, y);
    touchHandler->touchesDown (identity, moving, (int) juce::Time::getMillisecondCounter(), x, y);
    touchHandler->flush();
}

void V2RibbonKeyboard3D::touchUp (const void* identity)
{
    if (touchHandler == nullptr)
        return;
    touchHandler->touchesUp (identity);
    touchHandler->flush();
}

void V2RibbonKeyboard3D::resetTouches()
{
    if (touchHandler == nullptr)
        return;
    touchHandler->reset();
    touchHandler->flush();
}

void V2RibbonKeyboard3D::handleAsyncUpdate()
{
    // The update triggered by the constructor normally lands here first. It only builds and
    // flushes; ticking starts with the next update.
    if (touchHandler == nullptr)
    {
        touchHandler = std::make_unique<RibbonTouchHandler> (router);
        touchHandler->flush();
        return;
    }
    touchHandler->tick();
}

bool V2RibbonKeyboard3D::isMoving()
{
    // One active finger settles the answer, so the glow is examined only when the surface is
    // untouched.
    for (int f = 0; f < maxFingers; ++f)
        if (mapper.getTouch (f).active != 0)
            return true;
    // The glow is judged at the width really drawn. Before the first frame that width is 0, and
    // the render width stands in for it.
    const int frameW = frameWidth.load();
    return keyboardScene::rootGlowVisible (mapper, frameW > 0 ? (float) frameW : renderWidth.load());
}

void V2RibbonKeyboard3D::paintSoftware (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Loaded on first use and kept. If decoding fails the image stays invalid, the next paint
    // tries again, and the textured pass draws nothing.
    if (! noteImage.isValid())
        noteImage = juce::ImageFileFormat::loadFrom (KeyboardTextures::notes_png, (size_t) KeyboardTextures::notes_pngSize);
    g.fillAll (juce::Colours::black);
    // The pass callback has no parameter for the graphics context, so it travels through these
    // members. The pointer is valid only during buildFrame and is cleared straight afterwards.
    softwareGraphics = &g;
    softwareArea = area;
    keyboardScene::buildFrame (softwareVertices, mapper, scale, currentSettings(), softwarePass);
    softwareGraphics = nullptr;
}

void V2RibbonKeyboard3D::paintSoftwarePass (const keyboardScene::VertexArray& passVertices,
                                            const keyboardScene::PassInfo& pass)
{
    using namespace keyboardRenderer;
    if (softwareGraphics == nullptr)
        return;
    auto& g = *softwareGraphics;
    const auto area = softwareArea;
    // Surface y grows upwards and component y downwards, so y is taken from the bottom edge: in an
    // area 600 high starting at 0, y = 0.25 becomes 600 - 150 = 450.
    const auto toPixels = [&area] (float x, float y) {
        return juce::Point<float> (area.getX() + x * area.getWidth(), area.getBottom() - y * area.getHeight());
    };

    if (pass.program == keyboardScene::Program::flat)
    {
        // Each triangle in the mean of its corners' colours.
        for (int i = 0; i + 2 < passVertices.size(); i += 3)
        {
            const auto& a = passVertices[i];
            const auto& b = passVertices[i + 1];
            const auto& c = passVertices[i + 2];
            juce::Path triangle;
            triangle.addTriangle (toPixels (a.x, a.y), toPixels (b.x, b.y), toPixels (c.x, c.y));
            // Half way from a to b, then 0.33 towards c, gives weights of about 0.335, 0.335 and
            // 0.33.
            g.setColour (toColour (a).interpolatedWith (toColour (b), 0.5f).interpolatedWith (toColour (c), 0.33f));
            g.fillPath (triangle);
        }
        return;
    }

    // Quads: the first vertex is the bottom left corner, the third the top right.
    for (int i = 0; i + 5 < passVertices.size(); i += 6)
    {
        // Six vertices make one quad, and the loop condition leaves out an incomplete one at the
        // end. Colour, alpha and texture position are read from the low corner alone and used for
        // the whole box.
        const auto& low = passVertices[i];
        const auto& high = passVertices[i + 2];
        const auto box = juce::Rectangle<float>::leftTopRightBottom (toPixels (low.x, low.y).x, toPixels (high.x, high.y).y,
                                                                     toPixels (high.x, high.y).x, toPixels (low.x, low.y).y);
        switch (pass.program)
        {
            case keyboardScene::Program::borderedCell:
            {
                g.setColour (toColour (low));
                g.fillRect (box);
                const auto inside = box.reduced (box.getWidth() * keyboardScene::cellBorderU,
                                                 box.getHeight() * keyboardScene::cellBorderV);
                // The border colour has just filled the whole box, so black goes over the inside
                // first; otherwise the border would show through the translucent inside colour.
                g.setColour (juce::Colours::black);
                g.fillRect (inside);
                const auto c = keyboardScene::cellInsideColour;
                g.setColour (juce::Colour::fromFloatRGBA (c.r, c.g, c.b, c.a));
                g.fillRect (inside);
                break;
            }
            case keyboardScene::Program::textured:
                if (noteImage.isValid())
                {
                    // The picture is a row of square cells, so its height is also the cell width.
                    // If it were 720 by 60, u = 0.25 would start at pixel 180, the fourth cell.
                    const int cell = noteImage.getHeight();
                    const int source = juce::roundToInt (low.u * (float) noteImage.getWidth());
                    g.setOpacity (low.a);
                    g.drawImage (noteImage.getClippedImage ({ source, 0, cell, cell }), box,
                                 juce::RectanglePlacement::stretchToFit);
                }
                break;
            case keyboardScene::Program::pattern:
                g.setColour (juce::Colour (148, 77, 246).withAlpha (0.5f));
                g.fillEllipse (box);
                g.setColour (juce::Colours::white);
                g.drawEllipse (box.reduced (box.getWidth() * 0.3f), 2.0f);
                break;
            case keyboardScene::Program::flat: break;
        }
    }
}

} // namespace vost
