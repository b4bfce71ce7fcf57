#pragma once

// Documents no reader may take: each class of fault found in files from
// outside, with a word the refusal names. The nesting and size cases are
// generated here, not stored. Shared by the document gate's tests, the
// imports' and the processor's state restore.

#include "content/DocumentGate.h"

#include <string>
#include <vector>

namespace vost::test
{

struct HostileDocument
{
    const char* label;
    std::string bytes;
    const char* reason; // a word the refusal holds
};

inline std::string repeated (const std::string& piece, size_t count)
{
    std::string text;
    text.reserve (piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

inline std::string nested (size_t depth)
{
    return repeated ("<a>", depth) + repeated ("</a>", depth);
}

inline const std::vector<HostileDocument>& hostileDocuments()
{
    static const std::vector<HostileDocument> table {
        // A processing instruction cut at the end of input made the old
        // parser loop for good.
        { "unfinished processing instruction", "<tevarind2_preset version=\"1.0\"><?\?>", "well-formed" },
        { "processing instruction at the very end", "<?\?>", "well-formed" },
        // Nesting that overflowed the stack, and the first level refused.
        { "26,000 levels of nesting", nested (26000), "nests" },
        { "one level past the limit", nested (size_t (documentgate::maxDepth) + 1), "nests" },
        // Bytes that are not UTF-8.
        { "lead byte FF at the end", std::string ("<n>\xff", 4), "UTF-8" },
        { "two-byte sequence cut at the end", std::string ("<n>\xc3", 4), "UTF-8" },
        { "overlong slash", std::string ("<n a=\"\xc0\xaf\"/>"), "UTF-8" },
        { "surrogate half", std::string ("<n>\xed\xa0\x80</n>"), "UTF-8" },
        { "past U+10FFFF", std::string ("<n>\xf4\x90\x80\x80</n>"), "UTF-8" },
        { "stray continuation byte", std::string ("<n a=\"1e3\x80\"/>"), "UTF-8" },
        // Document types and entities: nothing is read from elsewhere.
        { "external document type", "<!DOCTYPE x SYSTEM \"/dev/zero\"><x/>", "document type" },
        { "parameter entity naming a local file",
          "<!DOCTYPE x [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><tevarind2_preset version=\"1.0\" name=\"&n;\"><param/></tevarind2_preset>",
          "document type" },
        { "internal entity expansion",
          "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><x>&b;</x>", "document type" },
        { "undeclared entity", "<x>&secret;</x>", "well-formed" },
        // Size, node count and plain damage.
        { "one byte over the size cap",
          "<a>" + std::string (size_t (documentgate::maxDocumentBytes) - 7 + 1, 'x') + "</a>", "larger" },
        { "more elements than the cap", "<a>" + repeated ("<b/>", size_t (documentgate::maxNodes)) + "</a>", "elements" },
        { "more attributes than the cap",
          "<a>" + repeated ("<b c=\"\" d=\"\" e=\"\"/>", size_t (documentgate::maxNodes) / 4) + "</a>", "elements" },
        { "more names than the cap",
          "<a>" + [] {
              std::string elements;
              for (int i = 0; i < 100000; ++i)
                  elements += "<e" + std::to_string (i) + "/>";
              return elements;
          }() + "</a>",
          "names" },
        { "NUL inside", std::string ("<a>\0</a>", 8), "well-formed" },
        { "second root", "<a/><b/>", "well-formed" },
        { "not XML", "hello", "well-formed" },
        { "empty", "", "empty" },
        { "only whitespace", "  \r\n", "well-formed" },
    };
    return table;
}

} // namespace vost::test
