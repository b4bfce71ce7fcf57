/*
 * Turns XML from outside into a juce::XmlElement tree, or into a sentence saying why it was
 * refused. Text, files and host state all pass through readBytes, which checks size, emptiness and
 * UTF-8 before a TreeBuilder sees the data. The builder runs expat over the whole text in one
 * call; its callbacks share a stack of open elements, a text buffer, counters and the first
 * refusal, which stops the parse. An Outcome carries either the document or the refusal, never a
 * partial tree.
 */
#include "content/DocumentGate.h"

#include "content/CheckedFiles.h"

#include <expat.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace vost::documentgate
{

namespace
{
// Builds the juce::XmlElement tree from expat's callbacks, and stops the
// parse at the first thing the gate refuses.
class TreeBuilder
{
public:
    // Naming the encoding here overrides whatever the XML declaration states, so expat decodes the
    // bytes as the UTF-8 that readBytes has just checked. Creation gives null when memory runs
    // out, which parse reports.
    TreeBuilder()
        : parser (XML_ParserCreate ("UTF-8"))
    {
        if (parser == nullptr)
            return;
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &TreeBuilder::startElement, &TreeBuilder::endElement);
        XML_SetCharacterDataHandler (parser, &TreeBuilder::characterData);
        XML_SetStartDoctypeDeclHandler (parser, &TreeBuilder::startDoctype);
        XML_SetEntityDeclHandler (parser, &TreeBuilder::entityDeclaration);
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    ~TreeBuilder()
    {
        // A refused parse leaves elements open: link in what they hold so
        // the tree frees it.
        while (! open.empty())
            close();
        if (parser != nullptr)
            XML_ParserFree (parser);
    }

    // expat holds this object's address as user data, so a copy would share the parser while the
    // callbacks still filled the original.
    TreeBuilder (const TreeBuilder&) = delete;
    TreeBuilder& operator= (const TreeBuilder&) = delete;

    Outcome parse (const char* data, int size)
    {
        Outcome outcome;
        if (parser == nullptr)
        {
            outcome.refusal = "there is no memory to read it";
            return outcome;
        }
        // XML_TRUE marks the data as complete, so a builder serves one document only.
        const auto status = XML_Parse (parser, data, size, XML_TRUE);
        // Stopping the parser also makes XML_Parse report an error. The reason a callback recorded
        // comes first, so the caller reads that and not expat's general "aborted" message.
        if (refusal.isEmpty() && status != XML_STATUS_OK)
            refusal = "it is not well-formed XML (" + juce::String (XML_ErrorString (XML_GetErrorCode (parser))) + ", line "
                      + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser)) + ")";
        if (refusal.isEmpty() && root == nullptr)
            refusal = "it holds no element";
        if (refusal.isNotEmpty())
        {
            outcome.refusal = refusal;
            return outcome;
        }
        outcome.document = std::move (root);
        return outcome;
    }

private:
    void refuse (const juce::String& reason)
    {
        // Keeps the first reason. expat may still deliver a few callbacks after the stop, which is
        // why the handlers test refusal before they touch the tree.
        if (refusal.isEmpty())
            refusal = reason;
        XML_StopParser (parser, XML_FALSE);
    }

    // Text between two tags becomes one text element unless it is only
    // whitespace (juce::XmlDocument's rule).
    void flushText()
    {
        // expat may deliver one run of text in several pieces, so they gather in pendingText until
        // the next tag. In <a>x<b/>y</a>, "x" is flushed when b starts and "y" when a ends, which
        // keeps text and elements in order.
        if (pendingText.empty())
            return;
        const auto text = juce::String::fromUTF8 (pendingText.data(), int (pendingText.size()));
        pendingText.clear();
        if (! open.empty() && text.containsNonWhitespaceChars())
            open.back().children.push_back (juce::XmlElement::createTextElement (text));
    }

    // juce::XmlElement::addChildElement walks the whole list of children, so
    // an element's children are kept aside while it is open and linked in
    // from the last when it closes (prepending is one step each).
    void close()
    {
        auto& level = open.back();
        // For children a, b, c this prepends c, then b, then a, and the list reads a, b, c again.
        // From here on the element owns them.
        for (auto child = level.children.rbegin(); child != level.children.rend(); ++child)
            level.element->prependChildElement (*child);
        open.pop_back();
    }

    bool countName (const XML_Char* name)
    {
        // Once the limit is reached, names already seen still pass; only a new one is refused.
        if (names.size() < size_t (maxNames) || names.count (name) > 0)
        {
            names.insert (name);
            return true;
        }
        refuse ("it uses more than " + juce::String (maxNames) + " distinct names");
        return false;
    }

    bool countNode()
    {
        // Elements and attributes share one count: <a x="1" y="2"/> adds 3. Text elements are not
        // counted.
        if (++nodes <= maxNodes)
            return true;
        refuse ("it holds more than " + juce::String (maxNodes) + " elements and attributes");
        return false;
    }

    static void XMLCALL startElement (void* self, const XML_Char* name, const XML_Char** attributes)
    {
        auto& builder = *static_cast<TreeBuilder*> (self);
        if (builder.refusal.isNotEmpty())
            return;
        builder.flushText();
        // open holds the ancestors of the new element, so one at level maxDepth is accepted and
        // its child is refused.
        if (int (builder.open.size()) >= maxDepth)
        {
            builder.refuse ("it nests deeper than " + juce::String (maxDepth) + " levels");
            return;
        }
        // Counting comes before the juce objects are made, so a refused name does not become a tag
        // or an Identifier.
        if (! builder.countNode() || ! builder.countName (name))
            return;
        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        // expat passes names and values alternately, ended by a null name. A refusal inside the
        // loop returns while the unique_ptr still owns the element, which frees it.
        for (auto** a = attributes; a[0] != nullptr; a += 2)
        {
            if (! builder.countNode() || ! builder.countName (a[0]))
                return;
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));
        }
        // Ownership moves to root or to the parent's list of children; the stack keeps just this
        // plain pointer for filling the element.
        auto* raw = element.get();
        if (builder.open.empty())
            builder.root = std::move (element);
        else
            builder.open.back().children.push_back (element.release());
        builder.open.push_back ({ raw, {} });
    }

    static void XMLCALL endElement (void* self, const XML_Char*)
    {
        auto& builder = *static_cast<TreeBuilder*> (self);
        if (builder.refusal.isNotEmpty() || builder.open.empty())
            return;
        // The flush has to come first, since trailing text belongs to the element that close takes
        // off the stack.
        builder.flushText();
        builder.close();
    }

    static void XMLCALL characterData (void* self, const XML_Char* text, int length)
    {
        auto& builder = *static_cast<TreeBuilder*> (self);
        if (builder.refusal.isEmpty() && length > 0)
            builder.pendingText.append (text, size_t (length));
    }

    // Entities can be declared only inside a document type, so an accepted text is limited to
    // XML's predefined entities and character references, and nothing in it can expand into large
    // content.
    static void XMLCALL startDoctype (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (self)->refuse ("it declares a document type");
    }

    static void XMLCALL entityDeclaration (void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                           const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*> (self)->refuse ("it declares an entity");
    }

    XML_Parser parser;
    std::unique_ptr<juce::XmlElement> root;
    struct OpenElement
    {
        juce::XmlElement* element;
        std::vector<juce::XmlElement*> children; // owned here until linked in
    };
    std::vector<OpenElement> open; // the elements not yet closed, outermost first
    std::string pendingText;
    juce::String refusal;
    int nodes = 0;
    std::set<std::string> names;
};

juce::String sizeRefusal()
{
    // Shifting by 20 divides by 1048576 and rounds down: 3145728 bytes would read "3 MiB".
    return "it is larger than " + juce::String (maxDocumentBytes >> 20) + " MiB";
}
} // namespace

bool isValidUtf8 (const void* data, size_t size, size_t* firstBadByte) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    size_t i = 0;
    // i still points at the first byte of the current sequence, so that position is reported: for
    // 41 C3 28 it is 1, although 28 is the byte that does not fit.
    const auto fail = [&] {
        if (firstBadByte != nullptr)
            *firstBadByte = i;
        return false;
    };
    while (i < size)
    {
        const unsigned c = bytes[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        // The lead byte decides how many bytes follow and which range the second may have. E2 82
        // AC gives extra 2 and a range of 80 to BF; 82 and AC both fit, and i moves on by 3. Stray
        // continuation bytes and C0, C1 and F5 to FF match no branch and fail.
        int extra = 0;
        unsigned lowest = 0, highest = 0xbf; // the allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1, lowest = 0x80;
        else if (c == 0xe0)
            extra = 2, lowest = 0xa0; // no overlong three-byte forms
        else if ((c >= 0xe1 && c <= 0xec) || c == 0xee || c == 0xef)
            extra = 2, lowest = 0x80;
        else if (c == 0xed)
            extra = 2, lowest = 0x80, highest = 0x9f; // no surrogates
        else if (c == 0xf0)
            extra = 3, lowest = 0x90; // no overlong four-byte forms
        else if (c >= 0xf1 && c <= 0xf3)
            extra = 3, lowest = 0x80;
        else if (c == 0xf4)
            extra = 3, lowest = 0x80, highest = 0x8f; // nothing past U+10FFFF
        else
            return fail();
        // Must come before the reads below: with E2 82 at the end of the data, 2 bytes remain
        // where 3 are needed.
        if (size - i <= size_t (extra))
            return fail();
        if (bytes[i + 1] < lowest || bytes[i + 1] > highest)
            return fail();
        for (int k = 2; k <= extra; ++k)
            if ((bytes[i + size_t (k)] & 0xc0) != 0x80)
                return fail();
        i += size_t (extra) + 1;
    }
    return true;
}

Outcome readBytes (const void* data, size_t size)
{
    Outcome outcome;
    // Checked first, so oversized data is not scanned, and the size narrowed to int for the parser
    // is at most maxDocumentBytes.
    if (size > size_t (maxDocumentBytes))
    {
        outcome.refusal = sizeRefusal();
        return outcome;
    }
    if (data == nullptr || size == 0)
    {
        outcome.refusal = "it is empty";
        return outcome;
    }
    size_t bad = 0;
    if (! isValidUtf8 (data, size, &bad))
    {
        outcome.refusal = "it is not valid UTF-8 (byte " + juce::String ((juce::int64) bad) + ")";
        return outcome;
    }
    // The temporary builder is destroyed after this statement; by then the document has been moved
    // into the Outcome.
    return TreeBuilder().parse (static_cast<const char*> (data), int (size));
}

Outcome readText (const juce::String& text)
{
    const auto size = text.getNumBytesAsUTF8();
    if (size > size_t (maxDocumentBytes))
        return { nullptr, sizeRefusal() };
    return readBytes (text.toRawUTF8(), size);
}

Outcome readFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (const auto refusal = contentfiles::readFile (file, maxDocumentBytes, bytes); refusal.isNotEmpty())
        return { nullptr, refusal };
    return readBytes (bytes.getData(), bytes.getSize());
}

Outcome readHostState (const void* data, size_t size)
{
    // juce::AudioProcessor's binary form: 0x21324356 and the text's length
    // (with its NUL), both little-endian, then the text.
    constexpr juce::uint32 magic = 0x21324356;
    // Requiring more than 8 bytes also keeps size - 8 below from wrapping around.
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return { nullptr, "it is not a plug-in state" };
    const auto stated = size_t (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    // The stated length is not relied on beyond the data present: with 108 bytes and a stated
    // 5000, 100 are read.
    auto length = std::min (stated, size - 8);
    const auto* text = static_cast<const char*> (data) + 8;
    // The terminating NUL would pass as UTF-8 but is not allowed in XML, so it has to go. If only
    // NULs remain, the length drops to 0 and readBytes answers that it is empty.
    while (length > 0 && text[length - 1] == 0)
        --length;
    return readBytes (text, length);
}

} // namespace vost::documentgate
