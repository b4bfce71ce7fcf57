#include "editor/shell/UpdateDocument.h"

namespace vost::updateDocument
{

namespace
{

// The deepest nesting of arrays and objects outside strings; -1 for
// brackets that do not pair up.
int nestingDepth (const char* text, size_t size)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
            deepest = juce::jmax (deepest, ++depth);
        else if ((c == ']' || c == '}') && --depth < 0)
            return -1;
    }
    return depth == 0 ? deepest : -1;
}

} // namespace

juce::String versionOf (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > static_cast<size_t> (maximumBytes))
        return {};
    const auto* text = static_cast<const char*> (data);
    if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
        return {};
    if (std::memchr (text, 0, size) != nullptr)
        return {};
    const int depth = nestingDepth (text, size);
    if (depth < 1 || depth > maximumDepth)
        return {};

    juce::var document;
    if (juce::JSON::parse (juce::String::fromUTF8 (text, static_cast<int> (size)), document).failed())
        return {};
    auto* object = document.getDynamicObject();
    if (object == nullptr || ! object->hasProperty ("version"))
        return {};
    const auto& version = object->getProperty ("version");
    if (! (version.isString() || version.isInt() || version.isInt64() || version.isDouble()))
        return {};
    // Any text: parse reads what numbers it holds ("1.2.0-beta" is 1.2.0,
    // "soon" 0.0.0).
    return version.toString();
}

std::array<int, 3> parse (const juce::String& text)
{
    std::array<int, 3> numbers { 0, 0, 0 };
    const auto parts = juce::StringArray::fromTokens (text.trim(), ".", {});
    for (int i = 0; i < juce::jmin (3, parts.size()); ++i)
    {
        // Leading digits only, so "5rc1" is 5, "0-beta" 0 and a letter-only
        // part 0 (at most nine, which an int holds).
        const auto digits = parts[i].initialSectionContainingOnly ("0123456789").substring (0, 9);
        numbers[static_cast<size_t> (i)] = digits.getIntValue();
    }
    return numbers;
}

bool isNewer (const juce::String& candidate, const juce::String& current)
{
    return parse (candidate) > parse (current);
}

} // namespace vost::updateDocument
