#pragma once

// Button texts that the button look draws as icons instead of text. A panel
// shows an icon by giving a button one of these texts; the look compares the
// whole text, exactly and case-sensitively.
//
// The marker texts are fixed code points. Four of them were first written as
// byte strings that are not valid UTF-8 (EE E5 C9, EE E5 CB, EE E5 CA and
// EE E9 4F); these constants hold the code points JUCE's UTF-8 reader makes of
// those bytes, so text built either way matches.

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace vost::icons
{

inline juce::String codePoints (std::initializer_list<juce::juce_wchar> characters)
{
    juce::String text;
    for (const auto c : characters)
        text += juce::String::charToString (c);
    return text;
}

// U+E8AC: the power symbol.
inline const juce::String powerMarker = codePoints ({ 0xe8ac });
// U+E8B8: the gear.
inline const juce::String settingsMarker = codePoints ({ 0xe8b8 });
// U+000E U+0005 U+0009: the cancel cross, red.
inline const juce::String cancelRedMarker = codePoints ({ 0xe, 0x5, 0x9 });
// U+000E U+0005 U+000B: the back arrow, red.
inline const juce::String backRedMarker = codePoints ({ 0xe, 0x5, 0xb });
// U+000E U+0005 U+000A: the cancel cross, grey.
inline const juce::String cancelGreyMarker = codePoints ({ 0xe, 0x5, 0xa });
// U+000E U+0009 U+004F: two chevrons pointing down, in a box.
inline const juce::String foldDownMarker = codePoints ({ 0xe, 0x9, 0x4f });
// Plain words drawn as pictures.
inline const juce::String lockedMarker { "locked" };
inline const juce::String unlockedMarker { "unlocked" };
inline const juce::String diceMarker { "dice" };

} // namespace vost::icons
