#pragma once

// The one way in for every XML document from outside: host states, preset
// and bank files, curve files, and documents carried inside others. Nothing
// from outside is handed to juce::XmlDocument; the gate checks the bytes and
// builds the juce::XmlElement tree itself, with expat (which resolves no
// entity it is not asked to and keeps its element stack on the heap).
//
// A document passes when it
// - holds at most maxDocumentBytes bytes,
// - is valid UTF-8 throughout (no overlong forms, surrogates or code points
//   past U+10FFFF),
// - declares no document type (so no entity of any kind, internal or
//   external, and nothing is ever read from another file),
// - nests at most maxDepth elements deep, holds at most maxNodes elements
//   and attributes in all and at most maxNames distinct names (so the tree
//   built from it stays small and quick to build),
// - and is well-formed XML.
// Whitespace-only text between elements is dropped, as juce::XmlDocument
// does; other text becomes a text element.
//
// Threads: any but the audio thread (allocates; readFile reads the file).

#include <juce_core/juce_core.h>

#include <memory>

namespace vost::documentgate
{

constexpr juce::int64 maxDocumentBytes = 16 * 1024 * 1024;
// Far above any real document (a preset nests five levels).
constexpr int maxDepth = 64;
// Elements plus attributes. The largest factory preset holds about 1,300; a
// preset with every curve and route at its limit about 170,000.
constexpr int maxNodes = 1 << 18;
// Distinct tag and attribute names. juce::XmlElement keeps every name in
// JUCE's global string pool, whose insertion cost grows with its size: a
// document of a million invented names would take minutes to read. Real
// documents use fewer than 30.
constexpr int maxNames = 256;

// A document, or why there is none.
struct Outcome
{
    std::unique_ptr<juce::XmlElement> document; // null when refused
    juce::String refusal;                       // "it is not valid UTF-8 (byte 12)", ...; empty when read

    explicit operator bool() const noexcept { return document != nullptr; }
};

// Reads a document from raw bytes (a leading UTF-8 byte order mark is
// allowed).
Outcome readBytes (const void* data, size_t size);

// Reads a document held in a string (its UTF-8 form is checked).
Outcome readText (const juce::String& text);

// Reads a file as a file from outside (contentfiles::readFile): refused
// when missing, unreadable, not a regular file (a pipe, a device) or larger
// than the cap, whatever size it claims.
Outcome readFile (const juce::File& file);

// Reads the binary form juce::AudioProcessor::copyXmlToBinary writes (a
// magic number, the text's length, the text and a NUL).
Outcome readHostState (const void* data, size_t size);

// Whether the bytes are valid UTF-8; when not, firstBadByte is the offset of
// the first byte that breaks it.
bool isValidUtf8 (const void* data, size_t size, size_t* firstBadByte = nullptr) noexcept;

} // namespace vost::documentgate
