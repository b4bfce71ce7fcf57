// Writes an LV2 state folder (manifest.ttl, state.ttl) for the plug-in whose
// saved state is a hostile document, in the form JUCE's LV2 wrapper stores a
// state (the juce::MemoryBlock base-64 text of the state block), so that a
// real host (jalv -l) hands it to the plug-in at load.
//
//   vessik-hostile-state OUT_DIR KIND
//     KIND  "unfinished-instruction": a 37-byte document ending in "<??>"
//           "deep-nesting": 26,000 levels of elements under the root

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
const char* const pluginUri = "https://brisko.example/plugins/tevarind-vessik";

const char* const prefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";

juce::String hostileDocument (const juce::String& kind)
{
    if (kind == "unfinished-instruction")
        return "<tevarind2_preset version=\"1.0\"><?\?>";
    if (kind == "deep-nesting")
    {
        juce::String text ("<tevarind2_preset version=\"1.0\">");
        for (int i = 0; i < 26000; ++i)
            text << "<a>";
        return text;
    }
    return {};
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 || hostileDocument (argv[2]).isEmpty())
    {
        std::cerr << "usage: vessik-hostile-state OUT_DIR unfinished-instruction|deep-nesting\n";
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
        return 1;

    // The binary form juce::AudioProcessor::copyXmlToBinary writes.
    const auto text = hostileDocument (argv[2]);
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt (int (text.getNumBytesAsUTF8() + 1));
    block.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    block.writeByte (0);

    const auto manifest = juce::String (prefixes) + "<state.ttl>\n\tlv2:appliesTo <" + pluginUri + "> ;\n\ta pset:Preset ;\n\trdfs:seeAlso <state.ttl> .\n";
    const auto state = juce::String (prefixes) + "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + pluginUri + "> ;\n\tstate:state [\n\t\t<" + pluginUri
                       + ":StateString> \"" + block.getMemoryBlock().toBase64Encoding() + "\"\n\t] .\n";
    return folder.getChildFile ("manifest.ttl").replaceWithText (manifest) && folder.getChildFile ("state.ttl").replaceWithText (state) ? 0 : 1;
}
