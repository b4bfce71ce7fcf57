// vessik-lilv-state-host: the plug-in state in the LV2 host library real
// hosts use. Loads the built bundle with lilv, instantiates the instrument,
// gives it curves and a matrix route (through the state interface, as a
// host restoring a session does) and parameter values (patch:Set messages,
// as a host's automation does), saves the state to a folder
// (lilv_state_new_from_instance, lilv_state_save), restores that folder
// into a new instance and saves that one too: both states must hold the
// same document, value for value. The saved folder is left for jalv -l.
//
//   vessik-lilv-state-host BUNDLE_DIR MUSIC_DIR STATE_DIR
//
// Exits 0 when every value came back equal, 1 otherwise.
//
//   vessik-lilv-state-host --start-up BUNDLE_DIR MUSIC_DIR RUNS
//
// A host that sets parameters while the instrument starts: RUNS times, a
// fresh instance runs blocks as fast as it can (no pacing) and gets
// patch:Set messages at blocks 1, 20 and 100, while the instrument applies
// its start-up preset on its message thread; once the start-up is over (its
// line in the log) the state is saved: every value the host set must be in
// it. Also checks what every run shows a host: the latency port (half the
// engine's block: 512 samples at 48 kHz, 1024 at 96 kHz) and no author
// e-mail that is not an address. Exits 0 when all holds, 1 otherwise.

#include <juce_audio_processors/juce_audio_processors.h>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
const std::string pluginUri = "https://brisko.example/plugins/tevarind-vessik";
// The state key restoreText answers to. documentOf looks only for its last part, since the URI in
// front of it may be written differently in the Turtle text.
const std::string stateKey = pluginUri + ":StateString";
// The audio buffers, the maxBlockLength option and each lilv_instance_run share this length, so it
// must stay one constant: a run longer than the buffers would write past their ends.
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

// Prints the message and returns 1, so a caller can write "return fail (...)" to stop at once, or
// "result = fail (...)" to note the failure and carry on with its cleanup.
int fail (const std::string& message)
{
    std::fprintf (stderr, "vessik-lilv-state-host: %s\n", message.c_str());
    return 1;
}

// The URID map and unmap every LV2 host provides.
struct Urids
{
    // Guards the table in both directions, because a plug-in may call the map and unmap functions
    // from threads other than the one that runs its blocks.
    std::mutex lock;
    std::vector<std::string> uris;

    // An id is the entry's index plus one, since LV2 keeps 0 for "no URID": the first URI gets 1,
    // the second 2, and a URI seen before gets its old id again. Entries are never removed, so an
    // id keeps its meaning for the life of the host.
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return LV2_URID (i + 1);
        uris.emplace_back (uri);
        return LV2_URID (uris.size());
    }
    // Gives null for 0 and for ids that were never handed out.
    const char* unmap (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    // Both features store this object's address as their handle, so a Urids has to stay where it
    // was constructed.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<Urids*> (h)->unmap (urid); } };
};

// One instance with its port buffers.
struct Instance
{
    LilvInstance* instance = nullptr;
    // The three buffer lists are indexed by LV2 port number and have an entry for every port. In
    // audio and atoms, the entries of ports of another kind stay empty.
    std::vector<std::vector<float>> audio;
    // The plug-in holds the address of each element, so this vector must not be resized once the
    // ports are connected.
    std::vector<float> controls;
    std::vector<std::vector<std::uint64_t>> atoms; // 8-byte aligned
    // Index of the atom input that run() writes messages to; -1 if the plug-in has none. With
    // several, the last one found is used.
    int atomIn = -1;

    ~Instance()
    {
        // This body runs before the member vectors are destroyed, so the connected buffers still
        // exist while the plug-in shuts down. The instance must also go before the lilv world
        // does, which is why callers declare it after their Session.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }
};

struct Host
{
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    Urids urids;
    // The options list points at these members rather than holding copies, so they must live as
    // long as the instances that were given the features.
    std::int32_t maxBlock = blockSize, minBlock = 1;
    float rate = float (sampleRate);
    // Filled once in the constructor. optionsFeature keeps the address of its data, so adding an
    // entry later could leave that pointer dangling.
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;

    Host()
    {
        const auto intType = urids.map (LV2_ATOM__Int);
        // The entry of zeros ends the list: LV2 options carry no count, and the plug-in reads
        // until it meets a zero key.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        mapFeature = { LV2_URID__map, &urids.mapFeature };
        unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // The closing null ends the feature array in the same way. The array is passed for
        // instantiating, saving and restoring alike.
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
    }

    // Creates the plug-in, gives every audio, control and atom port a buffer and activates it, so
    // the result is ready for run(). Returns null if lilv can't instantiate it. The rate affects
    // only the plug-in; blocks stay blockSize frames long.
    std::unique_ptr<Instance> instantiate (double rateToUse = sampleRate)
    {
        auto result = std::make_unique<Instance>();
        result->instance = lilv_plugin_instantiate (plugin, rateToUse, features.data());
        if (result->instance == nullptr)
            return nullptr;
        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // All three lists get their final size before any port is connected, because the loop
        // below hands out addresses into them.
        result->audio.resize (numPorts);
        result->controls.assign (numPorts, 0.0f);
        result->atoms.resize (numPorts);
        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        for (std::uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                result->audio[i].assign (blockSize, 0.0f);
                lilv_instance_connect_port (result->instance, i, result->audio[i].data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                // Only the default is asked for, not the minimum or maximum. lilv leaves the
                // pointer null when the port declares none, and the control then starts at 0.
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
                result->controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
                lilv_node_free (defaultValue);
                lilv_instance_connect_port (result->instance, i, &result->controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                // 8192 words of 8 bytes give each atom port 65,536 bytes.
                result->atoms[i].assign (8192, 0);
                if (lilv_port_is_a (plugin, port, inputClass))
                    result->atomIn = int (i);
                lilv_instance_connect_port (result->instance, i, result->atoms[i].data());
            }
        }
        lilv_node_free (audioClass);
        lilv_node_free (controlClass);
        lilv_node_free (atomClass);
        lilv_node_free (inputClass);
        lilv_instance_activate (result->instance);
        return result;
    }

    // One block; the input sequence holds patch:Set messages for the given
    // parameters (plain values), or nothing.
    void run (Instance& instance, const std::map<std::string, float>& parameters)
    {
        const auto sequenceType = urids.map (LV2_ATOM__Sequence);
        // Atom buffers are prepared again before every block, because the plug-in overwrites the
        // header of its outputs and the input would otherwise repeat the last block's messages.
        for (std::size_t i = 0; i < instance.atoms.size(); ++i)
        {
            if (instance.atoms[i].empty())
                continue;
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (instance.atoms[i].data());
            // An atom's size field doesn't count its own 8-byte header, so a buffer of 65,536
            // bytes has room for 65,528.
            const auto capacity = std::uint32_t (instance.atoms[i].size() * sizeof (std::uint64_t) - sizeof (LV2_Atom));
            if (int (i) != instance.atomIn)
            {
                sequence->atom.size = capacity; // room for the plug-in's output
                sequence->atom.type = urids.map (LV2_ATOM__Chunk);
                continue;
            }
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &urids.mapFeature);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (instance.atoms[i].data()), instance.atoms[i].size() * sizeof (std::uint64_t));
            LV2_Atom_Forge_Frame sequenceFrame;
            // Starts an empty sequence whose time stamps count frames (unit 0). With no parameters
            // it stays empty, which is how the plug-in sees a block without messages.
            lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
            for (const auto& [id, value] : parameters)
            {
                // Every message is stamped with frame 0, so the values apply from the start of the
                // block and the events are in time order whatever the map holds.
                lv2_atom_forge_frame_time (&forge, 0);
                LV2_Atom_Forge_Frame objectFrame;
                lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                // A parameter's property URI is the plug-in's URI, a colon and the id. The id is
                // written with _20 for a space: "MASTER_20coarse" here is the parameter the saved
                // document calls "MASTER coarse".
                lv2_atom_forge_urid (&forge, urids.map ((pluginUri + ":" + id).c_str()));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, value);
                // Closes this message's object before the next event begins; without it the next
                // message would be nested inside this one.
                lv2_atom_forge_pop (&forge, &objectFrame);
            }
            lv2_atom_forge_pop (&forge, &sequenceFrame);
            sequence->atom.type = sequenceType;
        }
        lilv_instance_run (instance.instance, blockSize);
    }

    // A host restoring a session: the instance's state interface gets the
    // given state text.
    bool restoreText (Instance& instance, const std::string& text)
    {
        // Extension data is looked up on the running instance; null means the plug-in offers no
        // state interface, and the restore counts as failed.
        const auto* interface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance.instance, LV2_STATE__interface));
        if (interface == nullptr)
            return false;
        struct Store
        {
            // The callback below captures nothing, so that it converts to the plain function
            // pointer LV2 wants. What it needs travels through this struct as the handle.
            Host* host;
            const std::string* text;
        } store { this, &text };
        const auto retrieve = [] (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void* {
            // Answers one key and gives null for the others, which tells the plug-in that the
            // state holds no such value.
            auto* s = static_cast<Store*> (handle);
            if (std::strcmp (s->host->urids.unmap (key), stateKey.c_str()) != 0)
                return nullptr;
            *size = s->text->size() + 1;
            *type = s->host->urids.map (LV2_ATOM__String);
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            // The size given above includes the closing zero, as LV2 strings require: a text of 10
            // characters is reported as 11 bytes. The pointer goes into the caller's string, so it
            // holds only during the restore call.
            return s->text->c_str();
        };
        return interface->restore (lilv_instance_get_handle (instance.instance), retrieve, &store, 0, features.data()) == LV2_STATE_SUCCESS;
    }

    // Takes a snapshot of the instance in memory; writing state.ttl is a separate lilv_state_save.
    // The caller owns the result and frees it with lilv_state_free. Null means lilv could not make
    // one.
    LilvState* save (Instance& instance, const std::string& folder)
    {
        return lilv_state_new_from_instance (plugin, instance.instance, &urids.mapFeature, nullptr, nullptr, nullptr, folder.c_str(),
                                             // No port values: the instrument keeps its sound in its state.
                                             [] (const char*, void*, std::uint32_t* size, std::uint32_t* type) -> const void* {
                                                 *size = 0;
                                                 *type = 0;
                                                 return nullptr;
                                             },
                                             nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    }

    // The document a saved state holds.
    std::unique_ptr<juce::XmlElement> documentOf (LilvState* state)
    {
        // Reads the document back out of lilv's own Turtle text, so the check covers what lilv
        // stored and not what the plug-in meant to store. Gives null when any step fails.
        char* text = lilv_state_to_string (world, &urids.mapFeature, &urids.unmapFeature, state, "urn:vessik:state", nullptr);
        if (text == nullptr)
            return nullptr;
        const auto turtle = juce::String::fromUTF8 (text);
        lilv_free (text);
        // The value is the first quoted text after the key. In :StateString "3.Qk" the key is
        // found at 1, the quotes at 13 and 18, and characters 14 to 17 are decoded. Base64 text
        // contains no quotes, so the next quote is surely its end.
        const int key = turtle.indexOf ("StateString");
        const int open = turtle.indexOfChar (key, '"');
        const int close = turtle.indexOfChar (open + 1, '"');
        if (key < 0 || open < 0 || close < 0)
            return nullptr;
        juce::MemoryBlock bytes;
        if (! bytes.fromBase64Encoding (turtle.substring (open + 1, close)))
            return nullptr;
        // Undoes copyXmlToBinary, the call craftedStateText uses, and gives null if the bytes
        // aren't in that form.
        return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), int (bytes.getSize()));
    }
};

// Curves and a route that differ from every default.
std::string craftedStateText()
{
    // Each envelope segment starts at the value where the one before it ended. The fourth has
    // curvature 1.0, which main looks for in the saved document, so the two must be changed
    // together.
    auto root = juce::parseXML (
        "<tevarind2_preset version=\"1.0\" name=\"Lilv\" category=\"Synth\">"
        "<eg_curve eg=\"1\" sample_rate=\"48000.0\">"
        "<segment initialValue=\"0.0\" finalValue=\"1.0\" curvature=\"0.5\" lengthSamples=\"960.0\"/>"
        "<segment initialValue=\"1.0\" finalValue=\"0.5\" curvature=\"-0.5\" lengthSamples=\"4800.0\"/>"
        "<segment initialValue=\"0.5\" finalValue=\"0.5\" curvature=\"0.0\" lengthSamples=\"-1.0\"/>"
        "<segment initialValue=\"0.5\" finalValue=\"0.0\" curvature=\"1.0\" lengthSamples=\"24000.0\"/></eg_curve>"
        "<lfo_curve lfo=\"2\"><segment initialValue=\"0.0\" finalValue=\"1.0\" curvature=\"0.0\" lengthSamples=\"1000.0\"/>"
        "<segment initialValue=\"1.0\" finalValue=\"0.0\" curvature=\"0.0\" lengthSamples=\"3000.0\"/></lfo_curve>"
        "<mod_matrix>"
        "<mod_source source=\"4\"><destinations><destination destination_index=\"VCA Lev\" mod_intensity=\"1.0\" enabled=\"1\" editable=\"0\"/></destinations></mod_source>"
        "<mod_source source=\"10\"><destinations><destination destination_index=\"VCA Lev\" mod_intensity=\"1.0\" enabled=\"1\" editable=\"0\"/></destinations></mod_source>"
        "<mod_source source=\"22\"><destinations><destination destination_index=\"Pitch\" mod_intensity=\"1.0\" enabled=\"1\" editable=\"0\"/></destinations></mod_source>"
        "<mod_source source=\"0\"><destinations><destination destination_index=\"Filter Cutoff\" mod_intensity=\"0.25\" enabled=\"1\" editable=\"1\"/></destinations>"
        "<transform_curve><segment initialValue=\"0.0\" finalValue=\"1.0\" curvature=\"2.0\" lengthSamples=\"127.0\"/></transform_curve></mod_source>"
        "</mod_matrix></tevarind2_preset>");
    // Packs the document as XML in JUCE's binary form, then base64: the steps documentOf takes in
    // reverse.
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*root, bytes);
    return bytes.toBase64Encoding().toStdString();
}

// A temporary home whose Music folder is the given one; removed at the end.
struct TemporaryHome
{
    // Stays an empty File when no folder could be made; Session tests for that.
    juce::File folder;

    explicit TemporaryHome (const std::string& music)
    {
        // A local array rather than a literal, because mkdtemp writes the final name over the X
        // characters.
        char pattern[] = "/tmp/vessik-lilv-home-XXXXXX";
        if (::mkdtemp (pattern) == nullptr)
            return;
        folder = juce::File (pattern);
        // A link, so the content isn't copied. HOME is changed for the whole process and isn't set
        // back.
        juce::File (music).createSymbolicLink (folder.getChildFile ("Music"), true);
        ::setenv ("HOME", pattern, 1);
    }
    ~TemporaryHome()
    {
        // The check keeps a failed set-up from deleting anything. With false, links aren't
        // followed: the Music link goes, the folder behind it stays.
        if (folder != juce::File())
            folder.deleteRecursively (false);
    }
};

// The plug-in of the bundle in a new world, or null.
const LilvPlugin* loadPlugin (Host& host, const std::string& bundle)
{
    // The world gets this one bundle and no search of the installed ones, so another copy of the
    // plug-in on the machine can't be tested by mistake.
    host.world = lilv_world_new();
    // lilv expects a bundle's URI to end in a slash, as it names a folder.
    LilvNode* bundleNode = lilv_new_file_uri (host.world, nullptr, (bundle + "/").c_str());
    lilv_world_load_bundle (host.world, bundleNode);
    lilv_node_free (bundleNode);
    LilvNode* uriNode = lilv_new_uri (host.world, pluginUri.c_str());
    // The plug-in belongs to the world and isn't freed by itself; it is valid until
    // lilv_world_free.
    host.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (host.world), uriNode);
    lilv_node_free (uriNode);
    return host.plugin;
}

// A home of its own whose Music folder holds the factory content, and the
// bundle's plug-in loaded in a new world (freed at the end).
struct Session
{
    // Declared before host, so HOME already points to the temporary folder when the bundle is
    // loaded. On the way out the world is freed first and the folder deleted last.
    TemporaryHome home;
    Host host;
    std::string error; // empty when both are ready

    Session (const std::string& bundle, const std::string& music)
        : home (music)
    {
        if (home.folder == juce::File())
            error = "no temporary home";
        else if (loadPlugin (host, bundle) == nullptr)
            error = "the bundle holds no " + pluginUri;
    }
    ~Session()
    {
        // The world is still null if the temporary home failed, since the bundle was then never
        // loaded.
        if (host.world != nullptr)
            lilv_world_free (host.world);
    }
};

// How many instances have finished starting: the instrument logs one line
// when its start-up (the factory content check and the start-up preset) is
// over.
int startUpsOver (const juce::File& home)
{
    // The log lies under the temporary home, so it holds only lines from this process's session. A
    // file that doesn't exist yet reads as empty and counts 0.
    const auto log = home.getChildFile (".config/Tevarind Vessik/tevarind2Log.txt");
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    int count = 0;
    for (const auto& line : lines)
        count += line.contains ("The factory content is already installed.") ? 1 : 0;
    return count;
}

// Checks the e-mail and the latency port once, then gives each run its own instance in the shared
// home. A missing instance or document returns at once; a wrong value sets result, which ends the
// loop after that run and skips the 96 kHz check.
int startUpRace (const std::string& bundle, const std::string& music, int runs)
{
    Session session (bundle, music);
    if (! session.error.empty())
        return fail (session.error);
    auto& host = session.host;
    const auto& home = session.home;

    int result = 0;
    // What hosts show: the author's e-mail is an address or absent.
    if (LilvNode* email = lilv_plugin_get_author_email (host.plugin))
    {
        const std::string text = lilv_node_as_string (email);
        // rfind with position 0 matches only at the start, so this asks whether the text begins
        // with "mailto:".
        if (text.rfind ("mailto:", 0) != 0)
            result = fail ("the author's e-mail is not an address: " + text);
        lilv_node_free (email);
    }
    LilvNode* outputClass = lilv_new_uri (host.world, LV2_CORE__OutputPort);
    LilvNode* latencyDesignation = lilv_new_uri (host.world, LV2_CORE__latency);
    const LilvPort* latencyPort = lilv_plugin_get_port_by_designation (host.plugin, outputClass, latencyDesignation);
    lilv_node_free (outputClass);
    lilv_node_free (latencyDesignation);
    if (latencyPort == nullptr)
        result = fail ("no latency port");

    // Set at blocks 1, 20 and 100; the values the saved state must hold
    // (exact normalised values, none the default preset's).
    const std::map<int, std::map<std::string, float>> setAtBlock {
        { 1, { { "MASTER_20coarse", 7.0f } } },
        { 20, { { "vector_20x", 0.3125f } } },
        { 100, { { "FLT1_20cutoff", 0.71875f } } },
    };
    // Ids as the document writes them, with spaces. The values are compared as text: 0.3125 and
    // 0.71875 are exact in binary, while 0.7916666865348816 is the float nearest to 19/24 written
    // out with a double's digits.
    const std::map<std::string, juce::String> expected {
        { "MASTER coarse", "0.7916666865348816" }, { "vector x", "0.3125" }, { "FLT1 cutoff", "0.71875" },
    };
    const auto stateFolder = home.folder.getChildFile ("state").getFullPathName().toStdString();
    int presetLoads = 0; // runs in which the start-up preset was applied (and met the host's values)
    for (int run = 0; run < runs && result == 0; ++run)
    {
        auto instance = host.instantiate();
        if (instance == nullptr)
            return fail ("the plug-in did not instantiate");
        int block = 0;
        for (; block <= 100; ++block)
        {
            const auto found = setAtBlock.find (block);
            host.run (*instance, found != setAtBlock.end() ? found->second : std::map<std::string, float> {});
        }
        // On until this instance's start-up is over (the instrument's own
        // threads, however long they take), a few blocks at a time.
        for (; startUpsOver (home.folder) <= run; ++block)
        {
            // The log gains one line per finished instance, so run 0 waits for a count of 1 and
            // run 2 for a count of 3. The short sleep on every 16th block leaves the instrument's
            // other threads some time.
            host.run (*instance, {});
            if (block % 16 == 0)
                ::usleep (1000);
        }
        // One more block after the line was seen, so that the port and the state are read from an
        // instance that has run past its start-up.
        host.run (*instance, {});

        if (latencyPort != nullptr)
        {
            const float latency = instance->controls[lilv_port_get_index (host.plugin, latencyPort)];
            if (latency != 512.0f)
                result = fail ("the latency port says " + std::to_string (latency) + " samples at 48 kHz, not 512");
        }
        // Clears the last run's folder, so that each save starts without old files.
        juce::File (stateFolder).deleteRecursively();
        LilvState* saved = host.save (*instance, stateFolder);
        // The document is a copy of its own, so the lilv state can be freed before the document is
        // used.
        const auto document = saved != nullptr ? host.documentOf (saved) : nullptr;
        if (saved != nullptr)
            lilv_state_free (saved);
        if (document == nullptr)
            return fail ("run " + std::to_string (run) + ": the saved state holds no preset document");
        // Counted for the closing message only; a run whose document has another name doesn't
        // fail.
        presetLoads += document->getStringAttribute ("name") == "Default" ? 1 : 0;
        for (const auto& [id, value] : expected)
        {
            const auto* param = document->getChildByAttribute ("id", id);
            // A parameter missing from the document gives an empty text, which equals none of the
            // expected values and is reported like a wrong one.
            const auto saw = param != nullptr ? param->getStringAttribute ("normalised") : juce::String();
            if (saw != value)
                result = fail ("run " + std::to_string (run) + ": \"" + id + "\" saved as " + saw.toStdString() + ", the host set "
                               + value.toStdString() + " (blocks run: " + std::to_string (block) + ", preset \""
                               + document->getStringAttribute ("name").toStdString() + "\")");
        }
    }
    // The latency follows the rate: the engine's block doubles at 96 kHz.
    if (latencyPort != nullptr && result == 0)
    {
        auto fast = host.instantiate (96000.0);
        if (fast == nullptr)
            return fail ("the plug-in did not instantiate at 96 kHz");
        host.run (*fast, {});
        const float latency = fast->controls[lilv_port_get_index (host.plugin, latencyPort)];
        if (latency != 1024.0f)
            result = fail ("the latency port says " + std::to_string (latency) + " samples at 96 kHz, not 1024");
    }
    if (result == 0)
        std::printf ("the host's values survived the start-up %d times (the start-up preset was applied in %d of them); "
                     "latency 512 samples at 48 kHz, 1024 at 96 kHz\n",
                     runs, presetLoads);
    return result;
}

} // namespace

int main (int argc, char* argv[])
{
    // A RUNS that is 0, negative or not a number becomes one run, so the test can't pass without
    // having run.
    if (argc == 5 && std::string (argv[1]) == "--start-up")
        return startUpRace (argv[2], argv[3], std::max (1, std::atoi (argv[4])));
    if (argc != 4)
        return fail ("usage: vessik-lilv-state-host BUNDLE_DIR MUSIC_DIR STATE_DIR\n"
                     "       vessik-lilv-state-host --start-up BUNDLE_DIR MUSIC_DIR RUNS");
    const std::string bundle = argv[1], music = argv[2], stateFolder = argv[3];

    Session session (bundle, music);
    if (! session.error.empty())
        return fail (session.error);
    auto& host = session.host;

    int result = 0;
    {
        // The block around this makes both instances end before the Session frees the world they
        // came from.
        auto first = host.instantiate();
        if (first == nullptr)
            return fail ("the plug-in did not instantiate");
        if (! host.restoreText (*first, craftedStateText()))
            return fail ("the state interface refused the curves");
        const std::map<std::string, float> parameters {
            { "MASTER_20coarse", 7.0f }, { "vector_20x", 0.3125f }, { "FLT1_20cutoff", 0.71875f },
            { "EG2_20release", 1234.0f }, { "MFX_DLY_20feedback", 42.0f }, { "portamento", 87.5f },
        };
        // Sent after the restore, so these values replace what the restored document set. The
        // second block carries no messages.
        host.run (*first, parameters);
        host.run (*first, {});

        juce::File (stateFolder).deleteRecursively();
        LilvState* saved = host.save (*first, stateFolder);
        if (saved == nullptr)
            return fail ("lilv_state_new_from_instance gave no state");
        if (lilv_state_save (host.world, &host.urids.mapFeature, &host.urids.unmapFeature, saved, nullptr, stateFolder.c_str(), "state.ttl") != 0)
            return fail ("lilv_state_save failed");
        const auto firstDocument = host.documentOf (saved);

        auto second = host.instantiate();
        // Loaded from the file on disk, not from the state in memory, so the writing and reading
        // of state.ttl are tested too.
        LilvState* loaded = lilv_state_new_from_file (host.world, &host.urids.mapFeature, nullptr, (stateFolder + "/state.ttl").c_str());
        if (second == nullptr || loaded == nullptr)
            return fail ("the saved state did not load into a new instance");
        // No function for setting port values is passed, as save() stores none.
        lilv_state_restore (loaded, second->instance, nullptr, nullptr, 0, host.features.data());
        host.run (*second, {});
        const auto againFolder = stateFolder + "-again";
        LilvState* again = host.save (*second, againFolder);
        const auto secondDocument = again != nullptr ? host.documentOf (again) : nullptr;
        // Only the second folder is removed, once its document is in memory; the first one stays
        // for the user.
        juce::File (againFolder).deleteRecursively();

        if (firstDocument == nullptr || secondDocument == nullptr)
            return fail ("a saved state holds no preset document");

        // The values this host set came through, exactly.
        const auto exact = [&] (const char* id) {
            const auto* param = firstDocument->getChildByAttribute ("id", id);
            return param != nullptr ? param->getStringAttribute ("normalised") : juce::String();
        };
        const std::map<std::string, juce::String> expected {
            { "MASTER coarse", juce::String ("0.7916666865348816") }, { "vector x", juce::String ("0.3125") },
            { "FLT1 cutoff", juce::String ("0.71875") },
        };
        for (const auto& [id, value] : expected)
            if (exact (id.c_str()) != value)
                result = fail ("\"" + id + "\" saved as " + exact (id.c_str()).toStdString() + ", set as " + value.toStdString());
        // Index 3 is the fourth segment of the envelope in craftedStateText, the one with
        // curvature 1.0.
        const auto* envelope = firstDocument->getChildByAttribute ("eg", "1");
        if (envelope == nullptr || envelope->getChildElement (3) == nullptr
            || envelope->getChildElement (3)->getStringAttribute ("curvature") != "1.0")
            result = fail ("the envelope curve did not reach the saved state");

        // The restored instance saves the same document, value for value.
        const auto format = juce::XmlElement::TextFormat().singleLine();
        // The single-line texts decide whether the documents are equal. The multi-line ones below
        // serve only to find and print the first line that differs.
        const auto a = firstDocument->toString (format), b = secondDocument->toString (format);
        if (a != b)
        {
            juce::StringArray la, lb;
            la.addTokens (firstDocument->toString(), "\n", "");
            lb.addTokens (secondDocument->toString(), "\n", "");
            for (int i = 0; i < juce::jmin (la.size(), lb.size()); ++i)
                if (la[i] != lb[i])
                {
                    result = fail ("restored state differs: " + la[i].trim().toStdString() + " | " + lb[i].trim().toStdString());
                    break;
                }
            // Reached with no failure noted when one text is the beginning of the other: the loop
            // stops at the shorter one and finds no differing line.
            if (result == 0)
                result = fail ("restored state differs in length");
        }
        // Only a note, as the result rests on the comparison of the documents above.
        if (! lilv_state_equals (saved, again))
            std::fprintf (stderr, "vessik-lilv-state-host: note: lilv_state_equals sees a difference (labels or port values)\n");

        lilv_state_free (saved);
        lilv_state_free (loaded);
        lilv_state_free (again);
        int parameterCount = 0;
        for (const auto* param : firstDocument->getChildWithTagNameIterator ("param"))
            parameterCount += param != nullptr ? 1 : 0;
        if (result == 0)
            std::printf ("every value of the restored state is equal (%d parameters, curves, matrix)\n", parameterCount);
    }
    return result;
}
