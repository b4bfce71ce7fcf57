#pragma once

// Readable GoogleTest output for JUCE values (found by argument-dependent lookup).

#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{

inline void PrintTo (const String& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo (const StringArray& texts, std::ostream* out)
{
    *out << "{ ";
    for (const auto& text : texts)
        *out << '"' << text.toStdString() << "\" ";
    *out << "}";
}

inline void PrintTo (const File& file, std::ostream* out)
{
    *out << file.getFullPathName().toStdString();
}

} // namespace juce
