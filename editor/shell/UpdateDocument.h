#pragma once

// Reading the update server's answer: a JSON object whose "version" holds
// the newest release as text ("1.2.0", "2", "1.2.0-beta"; a JSON number
// works too), compared by the leading digits of its first three
// dot-separated pieces. The answer comes from the network, so it is read
// defensively: at most maximumBytes, valid UTF-8 only, nesting of at most
// maximumDepth levels before the JSON parser sees it. Anything else gives
// an empty text.
//
// Threads: any (pure functions).

#include <juce_core/juce_core.h>

#include <array>

namespace vost::updateDocument
{

constexpr int maximumBytes = 4096;
constexpr int maximumDepth = 8;

// The "version" text as it stands in the document (blanks kept), or empty.
juce::String versionOf (const void* data, size_t size);

// The three numbers of a version text: trimmed, split at ".", the first
// three parts each its leading digits (0 when it has none), missing parts 0.
std::array<int, 3> parse (const juce::String& text);

// candidate > current, part by part.
bool isNewer (const juce::String& candidate, const juce::String& current);

} // namespace vost::updateDocument
