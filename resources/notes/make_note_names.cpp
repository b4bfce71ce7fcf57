// Draws the touch keyboard's note-name strip: 16 cells of 256 x 256 pixels
// side by side (4096 x 256, RGBA), cell k the label of pitch class k (0 = C);
// cells 12 to 15 stay empty. White text on a clear ground, so the renderer
// tints it with its vertex colour. Runs at build time without a display.
//
//     make_note_names <typeface.ttf> <out.png> <out.cpp>
//
// The .cpp holds the PNG's bytes as KeyboardTextures::notes_png
// (KeyboardTextures.h); the .png is there to look at.

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
constexpr int cellSize = 256;
constexpr int cellCount = 16;
const char* const pitchClassNames[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: make_note_names <typeface.ttf> <out.png> <out.cpp>\n";
        return 2;
    }

    juce::MemoryBlock fontData;
    if (! juce::File { juce::String (argv[1]) }.loadFileAsData (fontData) || fontData.getSize() == 0)
    {
        std::cerr << "cannot read the typeface " << argv[1] << "\n";
        return 1;
    }
    const auto typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    if (typeface == nullptr)
    {
        std::cerr << "not a typeface: " << argv[1] << "\n";
        return 1;
    }

    juce::Image strip (juce::Image::ARGB, cellSize * cellCount, cellSize, true);
    {
        juce::Graphics g (strip);
        g.setColour (juce::Colours::white);
        for (int k = 0; k < 12; ++k)
        {
            const juce::String name (pitchClassNames[k]);
            // Sharps are two glyphs: a smaller size keeps them inside the cell.
            g.setFont (juce::Font (typeface).withHeight (name.length() > 1 ? 170.0f : 210.0f));
            g.drawText (name, juce::Rectangle<int> (k * cellSize, 0, cellSize, cellSize).reduced (8),
                        juce::Justification::centred, false);
        }
    }

    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (strip, png))
    {
        std::cerr << "cannot encode the strip\n";
        return 1;
    }

    juce::String source;
    source << "// Made by make_note_names: do not edit.\n"
           << "#include \"KeyboardTextures.h\"\n\n"
           << "namespace KeyboardTextures\n{\n"
           << "static const unsigned char notesData[] = {";
    const auto* bytes = static_cast<const unsigned char*> (png.getData());
    for (size_t i = 0; i < png.getDataSize(); ++i)
        source << (i % 24 == 0 ? "\n    " : "") << (int) bytes[i] << ",";
    source << "\n};\n"
           << "const char* const notes_png = reinterpret_cast<const char*> (notesData);\n"
           << "const int notes_pngSize = " << (int) png.getDataSize() << ";\n"
           << "} // namespace KeyboardTextures\n";

    const juce::File pngFile { juce::String (argv[2]) };
    const juce::File sourceFile { juce::String (argv[3]) };
    if (! pngFile.replaceWithData (png.getData(), png.getDataSize()) || ! sourceFile.replaceWithText (source))
    {
        std::cerr << "cannot write " << argv[2] << " or " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
