#pragma once

// The touch keyboard's note-name strip, drawn at build time by
// make_note_names (resources/notes/): a PNG of 4096 x 256 RGBA pixels, cell k
// (256 x 256) the label of pitch class k.
namespace KeyboardTextures
{
extern const char* const notes_png;
extern const int notes_pngSize;
} // namespace KeyboardTextures
