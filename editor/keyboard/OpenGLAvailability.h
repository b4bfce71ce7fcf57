#pragma once

// Whether the display can give the touch keyboard an OpenGL context.
//
// JUCE 7.0.5 on X11 attaches a context even when the display offers no
// frame-buffer configuration (a server without GLX, a broken driver), and its
// render thread then dereferences the missing configuration. So the keyboard
// asks first, and without OpenGL stays a plain surface (it does not play).
//
// Threads: message thread.

namespace vost
{
bool displayOffersOpenGL();
} // namespace vost
