#pragma once

// The touch keyboard's renderer: draws the surface (keyboardScene) with
// OpenGL and feeds touches to the touch library.
//
// Threads:
//   render thread: construction (in the view's newOpenGLContextCreated),
//     initialiseGL, render, releaseGL;
//   message thread: the touch entry, the flag and size setters,
//     handleAsyncUpdate, resetTouches, paintSoftware, destruction (JUCE
//     closes a context from the thread that detaches it, the message thread).
// The touch handler writes the library's byte queue, which has one writer,
// the message thread: so the renderer does not build it; its first
// asynchronous update does, on the message thread. Touches that arrive
// before are dropped, as with no renderer at all.
//
// When a shader program fails to compile or link, no program is used: the
// frame is only cleared and the view draws the same passes with plain
// software drawing (paintSoftware), and the keyboard still plays.

#include "editor/keyboard/KeyboardScene.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <memory>

class CalveronAudioProcessor;
class RibbonPitchMapper;
class RibbonScale;
class RibbonRouter;
class RibbonTouchHandler;

namespace vost
{

class V2RibbonKeyboard3D : public juce::AsyncUpdater
{
public:
    static constexpr int maxFingers = 16;

    // Render thread (any thread in tests without a context). The context
    // may be null: then nothing is drawn with OpenGL.
    V2RibbonKeyboard3D (CalveronAudioProcessor& processor, juce::OpenGLContext* context);
    ~V2RibbonKeyboard3D() override;

    // Render thread, with the context active: loads the texture, compiles the
    // 19 programs and makes the two buffers. False when a program failed:
    // the software drawing takes over.
    bool initialiseGL();
    // Render thread: one frame over the whole viewport JUCE has set for it
    // (the view's area in physical pixels). Every fourth frame triggers one
    // asynchronous update (the router's tick, on the message thread).
    void render();
    // Render thread: deletes the programs, the buffers and the texture.
    void releaseGL();

    // A program from the common vertex shader and this fragment shader; null
    // when it does not compile or link (the error goes to getStatusText).
    std::unique_ptr<juce::OpenGLShaderProgram> compileProgram (const char* fragmentSource);
    // "GLSL: v1.30", or the last program's error log.
    juce::String getStatusText() const;

    // Message thread.
    void setRenderSize (float width, float height);
    void setShowFrets (bool show) noexcept { showFrets.store (show); }
    void setShowNoteNames (bool show) noexcept { showNoteNames.store (show); }
    bool getShowFrets() const noexcept { return showFrets.load(); }
    bool getShowNoteNames() const noexcept { return showNoteNames.load(); }

    // Message thread: a down (moving 0) or move (moving 1) of one touch,
    // position in component pixels; then the handler's flush.
    void touchDownOrMove (const void* identity, int moving, const juce::MouseEvent& e);
    void touchDownOrMove (const void* identity, int moving, juce::Point<float> position);
    // Message thread: the release, then the flush.
    void touchUp (const void* identity);
    // Message thread: forgets every touch; every note still sounding is
    // ended (the router's reset).
    void resetTouches();
    // Message thread: builds the touch handler the first time, ticks after.
    void handleAsyncUpdate() override;
    bool hasTouchHandler() const noexcept { return touchHandler != nullptr; }

    // True once a program failed: the view draws with paintSoftware.
    bool usesSoftwareDrawing() const noexcept { return softwareDrawing.load(); }
    // Message thread, software drawing only: the passes drawn plainly.
    void paintSoftware (juce::Graphics& g, juce::Rectangle<float> area);

    // Message thread: whether later frames (and the ticks they pace) can
    // still change the picture: a finger is down (it glides toward its snap
    // target), or a root marker's glow is still fading.
    bool isMoving();

    // Frames rendered, modulo 4.
    int getFrameCounter() const noexcept { return frameCounter.load(); }
    // The last frame's size in physical pixels (0 x 0 before the first).
    juce::Point<int> getFrameSize() const noexcept { return { frameWidth.load(), frameHeight.load() }; }

    // Tests: makes every later program fail, as a driver that rejects the
    // shaders would.
    static std::atomic<bool> failProgramsForTesting;

private:
    void drawPass (const keyboardScene::VertexArray& vertices, const keyboardScene::PassInfo& pass);
    juce::OpenGLShaderProgram* programFor (const keyboardScene::PassInfo& pass) const;
    void paintSoftwarePass (const keyboardScene::VertexArray& vertices, const keyboardScene::PassInfo& pass);
    keyboardScene::Settings currentSettings() const;

    CalveronAudioProcessor& processor;
    juce::OpenGLContext* context;
    RibbonPitchMapper& mapper;
    RibbonScale& scale;
    RibbonRouter& router;
    std::unique_ptr<RibbonTouchHandler> touchHandler; // message thread only

    std::atomic<int> frameCounter { 0 };
    std::atomic<bool> showFrets { true };
    std::atomic<bool> showNoteNames { true };
    std::atomic<bool> softwareDrawing { false };
    std::atomic<float> renderWidth { 1024.0f };
    std::atomic<float> renderHeight { 595.0f };
    std::atomic<int> frameWidth { 0 }, frameHeight { 0 };

    // GL objects, render thread only.
    std::unique_ptr<juce::OpenGLShaderProgram> texturedProgram, flatProgram, borderedProgram;
    std::array<std::unique_ptr<juce::OpenGLShaderProgram>, maxFingers> patternPrograms;
    juce::OpenGLTexture noteTexture;
    juce::uint32 vertexBuffer = 0, indexBuffer = 0;
    juce::String statusText;
    mutable juce::CriticalSection statusLock;

    keyboardScene::VertexArray vertices;       // render thread
    keyboardScene::DrawPass glPass;
    keyboardScene::VertexArray softwareVertices; // message thread
    keyboardScene::DrawPass softwarePass;
    juce::Graphics* softwareGraphics = nullptr;
    juce::Rectangle<float> softwareArea;
    juce::Image noteImage;                    // message thread, for the software drawing

    JUCE_DECLARE_NON_COPYABLE (V2RibbonKeyboard3D)
};

} // namespace vost
