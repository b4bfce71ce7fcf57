// The preset document on the running processor: INIT applied and written
// back, the reader's rules, the plug-in state (exact round trip, refusals,
// threads), program changes through the MIDI queue, and the audio thread's
// program and state calls without allocation.

#include "content/PresetDocument.h"
#include "plugin/AllocationChecker.h"
#include "plugin/CalveronAudioProcessor.h"
#include "plugin/LogFile.h"
#include "synth/params/Vocabulary.h"
#include "tests/content/HostileDocuments.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <random>

#include <pthread.h>
#include <sched.h>
#include <thread>

namespace juce
{
// Declared by hand so that the host-thread test can pump one message at a time while it watches
// its own flag and time limit. With true the call returns when the queue is empty instead of
// waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Curve = vost::MultiSegmentEnvelopeGenerator::Curve;

// A home whose factory sources are small copies of the built ones, under
// the names the INIT preset uses, plus the default "/Synth/Sine".
struct SourcesHome : vost::test::TemporaryHome
{
    // The base class has set up the temporary home by the time this body runs, so the copies land
    // there. The processor must be created afterwards, or it would find no sources under these
    // names.
    SourcesHome()
    {
        const juce::File built (juce::String (VESSIK_FACTORY_MUSIC_DIR) + "/Brisko/Tevarind Vessik/sources");
        const auto synth = factorySources().getChildFile ("Synth");
        synth.createDirectory();
        // A source is named by its folder and file name, so the copy of Waves/Saw.tvset is found
        // as "/Synth/Saw Lead".
        built.getChildFile ("Waves/Saw.tvset").copyFileTo (synth.getChildFile ("Saw Lead.tvset"));
        built.getChildFile ("Waves/Square.tvset").copyFileTo (synth.getChildFile ("Thick Saws.tvset"));
        built.getChildFile ("Textures/Bell.tvset").copyFileTo (synth.getChildFile ("Sparkle.tvset"));
        // The missing-source test relies on this one: a name that cannot be found falls back to
        // "/Synth/Sine".
        built.getChildFile ("Synth/Sine.tvset").copyFileTo (synth.getChildFile ("Sine.tvset"));
    }
    juce::File factorySources() const { return folder.getChildFile ("Music/Brisko/Tevarind Vessik/sources"); }
    juce::File userSources() const { return juce::File (vost::PresetManager::getUserSourcesPath()); }
};

// Makes itself the process-wide JUCE logger for as long as it lives, so a test declares it before
// the action whose messages it wants. It replaces whatever logger was current and leaves none
// behind.
class LogCollector : public juce::Logger
{
public:
    LogCollector() { juce::Logger::setCurrentLogger (this); }
    // Unhooked in the destructor's body, before lock and lines are destroyed, so that no later
    // message reaches a dead object.
    ~LogCollector() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock guard (lock);
        lines.add (message);
    }
    bool contains (const juce::String& text) const
    {
        const juce::ScopedLock guard (lock);
        for (const auto& line : lines)
            if (line.contains (text))
                return true;
        return false;
    }
    // Messages can come from any thread that logs. juce::CriticalSection can be entered through a
    // const object, which is why contains can stay const.
    juce::CriticalSection lock;
    juce::StringArray lines;
};

// The order of the members matters: the home comes first, then JUCE's message manager, then the
// processor that needs both. A test changes the processor through parameters, curves, routes or a
// document, and compares snapshots taken by the helpers below. The thread that runs the test body
// is the message thread.
class PresetState : public testing::Test
{
protected:
    SourcesHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<CalveronAudioProcessor> processor = makeProcessor();

    // The processor goes first and the log singleton after it, both while the temporary home and
    // the message manager still exist.
    void TearDown() override
    {
        processor.reset();
        vost::LogFile::deleteInstance();
    }

    // Prepared at 44100 Hz and 256 samples; the expected segment lengths below rest on that rate.
    // prepareToPlay also starts the factory installation on a thread of its own, so tests that
    // need a settled library wait for isFactoryContentReady first.
    static std::unique_ptr<CalveronAudioProcessor> makeProcessor()
    {
        auto p = std::make_unique<CalveronAudioProcessor> (0);
        p->setRateAndBufferSizeDetails (44100.0, 256);
        p->prepareToPlay (44100.0, 256);
        return p;
    }

    // An unknown id throws, which fails the one test with the id in its message instead of
    // dereferencing null. The processor is an argument so that a second instance can be asked too.
    juce::RangedAudioParameter& parameter (CalveronAudioProcessor& p, const juce::String& id)
    {
        auto* found = p.getValueTreeState()->getParameter (id);
        if (found == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return *found;
    }
    juce::String text (const juce::String& id) { return text (*processor, id); }
    juce::String text (CalveronAudioProcessor& p, const juce::String& id)
    {
        auto& param = parameter (p, id);
        // Reads the text through the normalised value, the way a host displays it; 255 is the
        // greatest length asked for.
        return param.getText (param.getValue(), 255);
    }

    // The normalised values in the processor's own parameter order, so two snapshots can be
    // compared index by index, even between two instances.
    static std::vector<float> allValues (CalveronAudioProcessor& p)
    {
        std::vector<float> values;
        for (auto* param : p.getParameters())
            values.push_back (param->getValue());
        return values;
    }

    // Flattens the matrix to one string so that a single comparison covers it. A route from source
    // 0 to destination 37 at -0.3125, enabled and editable, reads "0>37:-0.3125ew "; curve
    // segments stand in brackets.
    static juce::String routesOf (CalveronAudioProcessor& p)
    {
        juce::String routes;
        const auto rows = p.getModulationSources();
        for (std::size_t s = 0; s < rows.size(); ++s)
        {
            for (const auto& d : rows[s].destinations)
                routes << int (s) << ">" << d.destination << ":" << d.intensity << (d.enabled ? "e" : "") << (d.editable ? "w" : "") << " ";
            for (const auto& c : rows[s].curve)
                routes << "[" << c.initialValue << "," << c.finalValue << "," << c.curvature << "," << c.lengthSamples << "]";
            // The semicolon closes each row, empty ones too, so a route that moves to another
            // source changes the string.
            routes << ";";
        }
        return routes;
    }

    // Compares floats exactly, because a curve that was kept or restored must be the same to the
    // last bit. The sizes are compared first, which keeps the index into b in range.
    static bool sameCurve (const Curve& a, const Curve& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].initialValue != b[i].initialValue || a[i].finalValue != b[i].finalValue || a[i].curvature != b[i].curvature
                || a[i].lengthSamples != b[i].lengthSamples)
                return false;
        return true;
    }

    juce::MemoryBlock state (CalveronAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Applies a document text through the library (as a host state would).
    bool apply (const juce::String& documentText)
    {
        const auto document = juce::parseXML (documentText);
        // Text that is not well-formed XML gives false without reaching the library, so a test
        // that expects a refusal should pass a document that parses.
        return document != nullptr && processor->presetManager->loadPresetXml (*document);
    }

    // The root attributes are replaceable as a whole, so a test can change the version or leave it
    // out.
    static juce::String documentWith (const juce::String& children, const juce::String& rootAttributes = "version=\"1.0\"")
    {
        return "<tevarind2_preset " + rootAttributes + " name=\"T\">" + children + "</tevarind2_preset>";
    }
};

// ---- INIT --------------------------------------------------------------------------

TEST_F(PresetState, InitAppliedThenWrittenGivesBackInitsTextsCurvesAndRoutesInTheTreesOrder)
{
    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    const auto init = juce::parseXML (vost::PresetManager::getInitPresetText());
    const auto written = processor->createPresetXml ("INIT");
    ASSERT_NE (written, nullptr);

    // Parameters: INIT's texts, and INIT's ids in the same order in the tree.
    juce::StringArray writtenIds, initIds, extra;
    // The ids are gathered in the order written, because the order is checked below as well as the
    // values.
    for (const auto* p : written->getChildWithTagNameIterator ("param"))
        writtenIds.add (p->getStringAttribute ("id"));
    for (const auto* p : init->getChildWithTagNameIterator ("param"))
    {
        initIds.add (p->getStringAttribute ("id"));
        // Looked up by id and not by position, since the written document also holds parameters
        // that INIT does not name.
        const auto* mine = written->getChildByAttribute ("id", p->getStringAttribute ("id"));
        ASSERT_NE (mine, nullptr) << p->getStringAttribute ("id");
        EXPECT_EQ (mine->getStringAttribute ("value"), p->getStringAttribute ("value")) << p->getStringAttribute ("id");
    }
    for (const auto& id : writtenIds)
        if (! initIds.contains (id))
            extra.add (id);
    juce::StringArray writtenInitOrder;
    for (const auto& id : writtenIds)
        if (initIds.contains (id))
            writtenInitOrder.add (id);
    // With the ids unknown to INIT taken out, what remains must be INIT's list in INIT's order.
    EXPECT_EQ (writtenInitOrder, initIds);
    std::cout << "The tree has " << writtenIds.size() << " parameters, INIT " << initIds.size()
              << "; not in INIT: " << extra.joinIntoString (", ") << std::endl;
    // The five parameters the tree has and INIT lacks. A parameter added to the tree but not to
    // INIT fails here until this list or INIT is changed.
    EXPECT_EQ (extra, juce::StringArray ({ "model1_solo", "model2_solo", "model3_solo", "model4_solo", "loop level" }));

    // Curves and matrix: the same elements and attribute texts, in order,
    // except the envelopes' attack lengths: the envelope never has an attack
    // shorter than 1 ms and reports its segment lengths from its times.
    const auto tail = [] (const juce::XmlElement& root) {
        // Joins every child that is not a param, one line each and in document order, so curves
        // and matrix are compared as one text, attribute spelling included.
        juce::String text;
        for (const auto* child : root.getChildIterator())
            if (! child->hasTagName ("param"))
                text << child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        return text;
    };
    const juce::String initAttack ("<segment initialValue=\"0.0\" finalValue=\"1.0\" curvature=\"0.0\" lengthSamples=\"0.0\"/>");
    // One millisecond at 44100 Hz is 44.1 samples; the nearest float, printed in full, is
    // 44.099998474121094.
    const juce::String oneMillisecond ("<segment initialValue=\"0.0\" finalValue=\"1.0\" curvature=\"0.0\" lengthSamples=\"44.099998474121094\"/>");
    // INIT's zero-length attacks are rewritten to the length the envelope reports; everything else
    // must match character for character.
    EXPECT_EQ (tail (*written), tail (*init).replace (initAttack, oneMillisecond));

    // The written file's layout.
    const auto fileText = vost::presetdoc::toText (*written);
    EXPECT_TRUE (fileText.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<tevarind2_preset version=\"1.0\" name=\"INIT\""));
    // The length is one float step below 4410, which shows that the stored float is written out
    // without rounding.
    EXPECT_TRUE (fileText.contains ("<segment initialValue=\"1.0\" finalValue=\"0.0\" curvature=\"0.0\" lengthSamples=\"4409.99951171875\"/>"));
    // Attributes stand below each other: a destination is indented by 8, and "<destination " takes
    // 13 more characters, which makes the 21 spaces.
    EXPECT_TRUE (fileText.contains ("enabled=\"1\"\r\n" + juce::String::repeatedString (" ", 21) + "editable=\"1\"/>"));
    EXPECT_TRUE (fileText.contains ("\r\n  <models/>\r\n</tevarind2_preset>"));
}

TEST_F(PresetState, TheInitSoundPlays)
{
    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    float peak = 0.0f;
    // 40 blocks of 256 samples are about 232 ms at 44100 Hz, which leaves time for the latency and
    // the attack before the peak is judged.
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        // The buffer is emptied after its first use, so the note starts once and is held, not
        // struck again in every block.
        midi.clear();
        peak = std::max (peak, buffer.getMagnitude (0, 256));
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, 0)));
    }
    EXPECT_GT (peak, 0.01f);
}

// ---- Reader rules -------------------------------------------------------------------

TEST_F(PresetState, VersionsOtherThanOneAndForeignRootsAreNotApplied)
{
    const struct
    {
        // The cases hold the root's attributes: no version at all counts as acceptable, "1" and
        // "1.0" are equal, and "1.1" is already refused.
        const char* attributes;
        bool applied;
    } cases[] = { { "", true }, { "version=\"1\"", true }, { "version=\"1.0\"", true }, { "version=\"1.1\"", false } };
    for (const auto& c : cases)
    {
        // Sets the tempo to the bottom of its range, 20, before each case, so the text afterwards
        // tells an applied document (140) from a refused one (20).
        parameter (*processor, "bpm").setValueNotifyingHost (0.0f);
        EXPECT_EQ (apply (documentWith ("<param id=\"bpm\" value=\"140\"/>", c.attributes)), c.applied) << c.attributes;
        EXPECT_EQ (text ("bpm"), c.applied ? "140" : "20") << c.attributes;
    }
}

TEST_F(PresetState, LegacyDelayIdsSetBothSides)
{
    // The three old ids place the side differently: "delay" becomes "delay left" and "sync"
    // becomes "sync left", but "delay sync" becomes "delay left sync", with the side in the
    // middle.
    ASSERT_TRUE (apply (documentWith ("<param id=\"MFX_DLY delay\" value=\"250\"/><param id=\"MFX_DLY sync\" value=\"On\"/>"
                                      "<param id=\"MFX_DLY delay sync\" value=\"1/8\"/>")));
    EXPECT_EQ (text ("MFX_DLY delay left"), "250");
    EXPECT_EQ (text ("MFX_DLY delay right"), "250");
    EXPECT_EQ (text ("MFX_DLY sync left"), "On");
    EXPECT_EQ (text ("MFX_DLY sync right"), "On");
    EXPECT_EQ (text ("MFX_DLY delay left sync"), "1/8");
    EXPECT_EQ (text ("MFX_DLY delay right sync"), "1/8");
}

TEST_F(PresetState, TheKeyboardLockKeepsTheRibbonSettingsButNotTheSources)
{
    LogCollector log;
    processor->keyboardLocked = true;
    // The current text is kept for the comparison. The document then brings a scale and a source
    // together, so one call shows what the lock holds back and what it lets through.
    const auto scale = text ("ribbon scale");
    ASSERT_TRUE (apply (documentWith ("<param id=\"ribbon scale\" value=\"major\"/><param id=\"model1\" value=\"/Synth/Sparkle\"/>")));
    EXPECT_EQ (text ("ribbon scale"), scale);
    EXPECT_EQ (text ("model1"), "/Synth/Sparkle");
    EXPECT_TRUE (log.contains ("ignore: ribbon scale"));
}

TEST_F(PresetState, AnEnvelopeWithSampleRateZeroOrNoneUsesTheCurrentRate)
{
    // The attack of 441 samples is 10 ms, well above the 1 ms minimum, so that rule does not alter
    // the curve and the three readings can be compared exactly.
    const juce::String segments = "<segment initialValue=\"0.0\" finalValue=\"1.0\" curvature=\"0.0\" lengthSamples=\"441.0\"/>"
                                  "<segment initialValue=\"1.0\" finalValue=\"1.0\" curvature=\"0.0\" lengthSamples=\"-1.0\"/>"
                                  "<segment initialValue=\"1.0\" finalValue=\"0.0\" curvature=\"0.0\" lengthSamples=\"4410.0\"/>";
    ASSERT_TRUE (apply (documentWith ("<eg_curve eg=\"1\" sample_rate=\"0\">" + segments + "</eg_curve>")));
    const auto zeroRate = processor->getEnvelopeCurve (1);
    // The processor runs at 44100 Hz, so naming that rate, giving 0 and giving none must all leave
    // the lengths unscaled: 4410 stays 4410.
    ASSERT_TRUE (apply (documentWith ("<eg_curve eg=\"1\" sample_rate=\"44100.0\">" + segments + "</eg_curve>")));
    EXPECT_TRUE (sameCurve (zeroRate, processor->getEnvelopeCurve (1)));
    ASSERT_TRUE (apply (documentWith ("<eg_curve eg=\"1\">" + segments + "</eg_curve>")));
    EXPECT_TRUE (sameCurve (zeroRate, processor->getEnvelopeCurve (1)));
    // back() on an empty vector is undefined, so this has to stop the test before the next line.
    ASSERT_FALSE (zeroRate.empty());
    EXPECT_FLOAT_EQ (zeroRate.back().lengthSamples, 4410.0f);
}

TEST_F(PresetState, ParametersOnlyKeepCurvesAndResetTheMatrixAnEmptyMatrixClearsRoutesOnly)
{
    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    const auto lfo = processor->getLfoCurve (2);
    // setValueNotifyingHost takes a value from 0 to 1, hence the conversion. 40 is chosen to
    // differ from the 14 that a reset brings back.
    parameter (*processor, "MM0 cc").setValueNotifyingHost (parameter (*processor, "MM0 cc").convertTo0to1 (40.0f));
    const auto cc = text ("MM0 cc");

    // A matrix element that is present but empty takes all routes away and leaves the matrix
    // parameters alone, so the cc stays at 40.
    ASSERT_TRUE (apply (documentWith ("<mod_matrix/>")));
    EXPECT_EQ (text ("MM0 cc"), cc);
    for (const auto& row : processor->getModulationSources())
        EXPECT_TRUE (row.destinations.empty());

    // Without a matrix element the matrix goes back to its defaults, routes and cc alike, while
    // the LFO curve stays as it was.
    ASSERT_TRUE (apply (documentWith ("<param id=\"bpm\" value=\"99\"/>")));
    EXPECT_TRUE (sameCurve (lfo, processor->getLfoCurve (2)));
    const auto defaults = vost::ModulationMatrix::makeDefaultSources();
    const auto rows = processor->getModulationSources();
    for (std::size_t s = 0; s < rows.size(); ++s)
        EXPECT_EQ (rows[s].destinations.size(), defaults[s].destinations.size()) << s;
    // Source 4 has a route by default, so the comparison above is not just between empty rows.
    EXPECT_EQ (rows[4].destinations.size(), 1u);
    EXPECT_EQ (text ("MM0 cc"), "14.00");
}

TEST_F(PresetState, HostileCurvesAndRoutesAreRefusedAndKeepTheCurrentValue)
{
    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    const auto lfo = processor->getLfoCurve (0);
    juce::String tooMany;
    // The <= makes one segment more than the limit allows.
    for (int i = 0; i <= vost::presetdoc::maxSegmentsPerCurve; ++i)
        tooMany << "<segment initialValue=\"0.0\" finalValue=\"1.0\" curvature=\"0.0\" lengthSamples=\"10.0\"/>";
    // Four curves are refused: too many segments, a value that is not a number, no segments, and
    // LFO 9. Of the five routes on source 3, the unknown name, index 99 and the infinite intensity
    // are dropped. The document as a whole still counts as applied.
    ASSERT_TRUE (apply (documentWith ("<lfo_curve lfo=\"0\">" + tooMany + "</lfo_curve>"
                                      "<lfo_curve lfo=\"0\"><segment initialValue=\"nan\" finalValue=\"1.0\" curvature=\"0.0\" lengthSamples=\"10.0\"/></lfo_curve>"
                                      "<lfo_curve lfo=\"0\"/><lfo_curve lfo=\"9\"><segment lengthSamples=\"10.0\"/></lfo_curve>"
                                      "<mod_matrix><mod_source source=\"3\"><destinations>"
                                      "<destination destination_index=\"Pitch\" mod_intensity=\"0.5\" enabled=\"1\" editable=\"1\"/>"
                                      "<destination destination_index=\"No Such\" mod_intensity=\"1.0\" enabled=\"1\" editable=\"1\"/>"
                                      "<destination destination_index=\"99\" mod_intensity=\"1.0\" enabled=\"1\" editable=\"1\"/>"
                                      "<destination destination_index=\"39\" mod_intensity=\"inf\" enabled=\"1\" editable=\"1\"/>"
                                      "<destination destination_index=\"30\" mod_intensity=\"1.0\" enabled=\"0\" editable=\"0\"/>"
                                      "</destinations></mod_source><mod_source source=\"23\"><destinations>"
                                      "<destination destination_index=\"Pitch\" mod_intensity=\"1.0\" enabled=\"1\" editable=\"1\"/>"
                                      "</destinations></mod_source></mod_matrix>")));
    EXPECT_TRUE (sameCurve (lfo, processor->getLfoCurve (0)));
    const auto rows = processor->getModulationSources();
    // Two routes remain, in document order: "Pitch", which is destination 31, and the one given by
    // number, 30. The size is asserted because the next lines index into the row.
    ASSERT_EQ (rows[3].destinations.size(), 2u);
    EXPECT_EQ (rows[3].destinations[0].destination, 31);
    EXPECT_EQ (rows[3].destinations[1].destination, 30);
    // A disabled route is still a route: it is kept with its switch off.
    EXPECT_FALSE (rows[3].destinations[1].enabled);
    // The route on source 23 is well formed, yet that row takes none.
    EXPECT_TRUE (rows[23].destinations.empty());
}

TEST_F(PresetState, AMissingSourcePlaysTheDefaultAndIsWrittenBackUnderItsOwnName)
{
    LogCollector log;
    ASSERT_TRUE (apply (documentWith ("<param id=\"model2\" value=\"/Synth/Not Here\"/>")));
    EXPECT_EQ (text ("model2"), "/Synth/Sine");
    // The slot holds an index into the source list in normalised form; it is converted back and
    // rounded to compare with the default's index.
    EXPECT_EQ (juce::roundToInt (parameter (*processor, "model2").convertFrom0to1 (parameter (*processor, "model2").getValue())),
               vost::PresetManager::getDefaultSourceIndex());
    EXPECT_TRUE (log.contains ("/Synth/Not Here"));
    const auto written = processor->createPresetXml ("T");
    // The document keeps the name it asked for, although the slot plays the default. Saving where
    // a source is absent must not lose the reference to it.
    EXPECT_EQ (written->getChildByAttribute ("id", "model2")->getStringAttribute ("value"), "/Synth/Not Here");

    // Once the user picks another source, that one is written.
    parameter (*processor, "model2").setValueNotifyingHost (parameter (*processor, "model2").convertTo0to1 (0.0f));
    // The slot was just set to index 0. A choice made by hand replaces the remembered name, which
    // must not return at the next save.
    EXPECT_NE (processor->createPresetXml ("T")->getChildByAttribute ("id", "model2")->getStringAttribute ("value"), "/Synth/Not Here");
}

// ---- Plug-in state ----------------------------------------------------------------------

TEST_F(PresetState, GetThenSetOnAFreshProcessorRestoresEveryValueCurveRouteAndEmbeddedSource)
{
    // A user source in a slot, every other parameter somewhere odd.
    const auto userSource = home.userSources().getChildFile ("My Pad.tvset");
    userSource.getParentDirectory().createDirectory();
    home.factorySources().getChildFile ("Synth/Sparkle.tvset").copyFileTo (userSource);
    // The source list is shared and was read before this file existed, so it has to be read again
    // before a slot can select the file.
    processor->reloadSources();

    // A fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* p : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID;
        // Source slots such as "model3" are left out, since a random value would pick a random
        // source; "model3_amp", "model3_solo" and "models" are ordinary values and are included.
        if (! id.startsWith ("model") || id.endsWith ("_amp") || id.endsWith ("_solo") || id == "models")
            p->setValueNotifyingHost (unit (random));
    }
    // The user source is expected at the end of the list; the next line makes sure before the
    // index is used.
    const int userIndex = vost::sourceModelNames.snapshot()->size() - 1;
    ASSERT_EQ (vost::sourceModelNames.item (std::size_t (userIndex)), "/sources/My Pad");
    parameter (*processor, "model3").setValueNotifyingHost (parameter (*processor, "model3").convertTo0to1 (float (userIndex)));
    // A segment is written as initial value, final value, curvature and length in samples, the
    // order routesOf prints.
    processor->setLfoCurve (1, { { 0.25f, 0.75f, 1.5f, 1234.5f }, { 0.75f, 0.25f, -1.0f, 333.0f } });
    processor->setEnvelopeCurve (3, { { 0.0f, 1.0f, 0.0f, 100.0f }, { 1.0f, 0.5f, 0.0f, -1.0f }, { 0.5f, 0.0f, 2.0f, 999.0f } }, 0, 44100.0);
    // getModulationSources returns a copy here: the added route takes effect when the rows are set
    // again.
    auto rows = processor->getModulationSources();
    rows[0].destinations.push_back ({ 37, -0.3125, true, true });
    processor->setModulationSources (rows);
    processor->setTransformCurve (5, { { 0.0f, 0.3f, 1.0f, 60.0f }, { 0.3f, 1.0f, -1.0f, 67.0f } });

    // The snapshots are taken after the last change and before the save, so they describe exactly
    // what the state must bring back.
    const auto values = allValues (*processor);
    const auto routes = routesOf (*processor);
    const auto envelope = processor->getEnvelopeCurve (3);
    const auto lfo = processor->getLfoCurve (1);
    const auto saved = state (*processor);
    ASSERT_GT (saved.getSize(), 1000u);

    // The source file goes away; the state brings it back.
    userSource.deleteFile();
    // The old processor is destroyed before the new one is made, so nothing it held in memory can
    // help the restore.
    processor.reset();
    processor = makeProcessor();
    processor->setStateInformation (saved.getData(), int (saved.getSize()));
    EXPECT_TRUE (processor->lastStateRestored());
    EXPECT_TRUE (processor->presetManager->hasAppliedDocument());

    const auto restored = allValues (*processor);
    ASSERT_EQ (restored.size(), values.size());
    const auto parameters = processor->getParameters();
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (restored[i], values[i]) << dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[int (i)])->paramID;
    EXPECT_EQ (routesOf (*processor), routes);
    EXPECT_TRUE (sameCurve (processor->getEnvelopeCurve (3), envelope));
    EXPECT_TRUE (sameCurve (processor->getLfoCurve (1), lfo));
    // The file was deleted above, so its presence shows that the bytes embedded in the state were
    // written back to the user's folder.
    EXPECT_TRUE (userSource.existsAsFile());
    EXPECT_EQ (text ("model3"), "/sources/My Pad");
}

TEST_F(PresetState, AnEmbeddedSourceThatDiffersFromTheLocalOneGoesUnderAFreeName)
{
    // The factory installation (started by prepareToPlay) works in the same
    // home on its own thread: it ends first.
    ASSERT_TRUE (vost::test::runMessagesUntil ([this] { return processor->isFactoryContentReady(); }, 20000));
    const auto userSource = home.userSources().getChildFile ("Pad.tvset");
    userSource.getParentDirectory().createDirectory();
    home.factorySources().getChildFile ("Synth/Sparkle.tvset").copyFileTo (userSource);
    processor->reloadSources();
    const auto index = vost::sourceModelNames.snapshot()->size() - 1;
    parameter (*processor, "model1").setValueNotifyingHost (parameter (*processor, "model1").convertTo0to1 (float (index)));
    // The state embeds the bytes that "Pad" has now, the Sparkle copy, under that name.
    const auto saved = state (*processor);

    // Locally, "Pad" is now another sound.
    home.factorySources().getChildFile ("Synth/Sine.tvset").copyFileTo (userSource);
    // The name is taken by different content, so the embedded source is stored as "Pad-1" and the
    // slot follows it there. Reusing the local file would change the sound, and overwriting it
    // would lose the user's own.
    processor->setStateInformation (saved.getData(), int (saved.getSize()));
    EXPECT_TRUE (processor->lastStateRestored());
    EXPECT_EQ (text ("model1"), "/sources/Pad-1") << "sources: " << vost::PresetManager::getSourceNames ("User").joinIntoString (", ")
                                                  << " (" << vost::sourceModelNames.snapshot()->size() << " in the list)";
    juce::MemoryBlock local, sparkle;
    userSource.loadFileAsData (local);
    home.factorySources().getChildFile ("Synth/Sine.tvset").loadFileAsData (sparkle);
    // The user's "Pad" must still have the bytes of the factory's Sine file copied over it above;
    // the buffer named sparkle holds that Sine file.
    EXPECT_EQ (local, sparkle);
}

TEST_F(PresetState, GarbageEmptyForeignAndOversizedStatesChangeNothing)
{
    ASSERT_TRUE (processor->presetManager->loadInitPreset());
    parameter (*processor, "bpm").setValueNotifyingHost (0.3f);
    auto rows = processor->getModulationSources();
    rows[1].destinations.push_back ({ 36, 0.5, true, true });
    processor->setModulationSources (rows);
    const auto values = allValues (*processor);
    const auto routes = routesOf (*processor);
    // An action without effect, there to give the undo history an entry. A restore that cleared
    // the history before checking its input would make canUndo false.
    struct Step : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };
    processor->undoManager.beginNewTransaction();
    // The undo manager takes ownership of the action, so it is not deleted here.
    processor->undoManager.perform (new Step());

    juce::MemoryBlock foreign, wrongVersion, emptyRoot;
    // copyXmlToBinary adds the framing getXmlFromBinary expects, so these three blocks are
    // unpacked correctly and must be refused for their content: a foreign root, version 2.0 and a
    // root without children.
    processor->copyXmlToBinary (*juce::parseXML ("<other_plugin version=\"1.0\"><param id=\"bpm\" value=\"99\"/></other_plugin>"), foreign);
    processor->copyXmlToBinary (*juce::parseXML ("<tevarind2_preset version=\"2.0\"><param id=\"bpm\" value=\"99\"/></tevarind2_preset>"), wrongVersion);
    processor->copyXmlToBinary (*juce::parseXML ("<tevarind2_preset version=\"1.0\"/>"), emptyRoot);
    juce::MemoryBlock garbage (4096);
    // A fixed pattern that starts 0, 239, 222, so a run can be repeated and the block does not
    // begin like a framed state.
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = char ((i * 7919) & 0xff);
    // 64 bytes over the document limit and all zero; its size alone is reason enough to refuse it.
    juce::MemoryBlock hugeState (size_t (vost::presetdoc::maxDocumentBytes) + 64, true);

    const struct
    {
        const char* label;
        const void* data;
        int size;
    } cases[] = {
        { "foreign", foreign.getData(), int (foreign.getSize()) },
        { "wrong version", wrongVersion.getData(), int (wrongVersion.getSize()) },
        { "empty root", emptyRoot.getData(), int (emptyRoot.getSize()) },
        { "garbage", garbage.getData(), int (garbage.getSize()) },
        { "empty block", garbage.getData(), 0 },
        { "null", nullptr, 0 },
        { "over 16 MiB", hugeState.getData(), int (hugeState.getSize()) },
    };
    for (const auto& c : cases)
    {
        // The cases run one after the other on the same processor and are compared with the same
        // snapshots, so a change left by one case would show in those that follow.
        processor->setStateInformation (c.data, c.size);
        EXPECT_FALSE (processor->lastStateRestored()) << c.label;
        EXPECT_EQ (allValues (*processor), values) << c.label;
        EXPECT_EQ (routesOf (*processor), routes) << c.label;
        EXPECT_TRUE (processor->undoManager.canUndo()) << c.label; // the history stays
    }
}

TEST_F(PresetState, EveryHostileDocumentAsAHostStateReturnsAndChangesNothing)
{
    // 133 is neither the lower end, 20, nor the 90 that the last hostile document carries, so an
    // applied value would be noticed.
    parameter (*processor, "bpm").setValueNotifyingHost (parameter (*processor, "bpm").convertTo0to1 (133.0f));
    const auto values = allValues (*processor);
    const auto lfo = processor->getLfoCurve (0);
    const juce::File sources (vost::PresetManager::getUserSourcesPath());
    // Counts files in subfolders too. An embedded source written before its document is refused
    // would raise this number although no parameter changed.
    const auto sourcesBefore = sources.findChildFiles (juce::File::findFiles, true).size();

    auto cases = vost::test::hostileDocuments();
    // What only a preset can hold: more embedded sources than the cap (each
    // would be written), and a curve whose values the runner cannot play.
    std::string models = "<tevarind2_preset version=\"1.0\"><param id=\"bpm\" value=\"90\"/><models>";
    // The file to embed lies outside the sources folder, so it does not disturb the count.
    const auto set = home.folder.getChildFile ("elsewhere/S.tvset");
    ASSERT_TRUE (set.getParentDirectory().createDirectory() && set.replaceWithText ("s"));
    // One more source than the cap, each under a name of its own, so that they cannot merge into
    // fewer files.
    for (int i = 0; i <= vost::presetdoc::maxEmbeddedSources; ++i)
        models += "<user_model name=\"S" + std::to_string (i) + "\">" + vost::presetdoc::encodeUserModel (set).toStdString() + "</user_model>";
    cases.push_back ({ "more embedded sources than the cap", models + "</models></tevarind2_preset>", "" });
    for (const auto& hostile : cases)
    {
        SCOPED_TRACE (hostile.label);
        juce::MemoryOutputStream state;
        // The framing is written by hand because copyXmlToBinary takes a parsed element, and a
        // hostile document need not parse. The length counts the closing zero byte as well.
        state.writeInt (0x21324356);
        state.writeInt (int (hostile.bytes.size() + 1));
        state.write (hostile.bytes.data(), hostile.bytes.size());
        state.writeByte (0);
        processor->setStateInformation (state.getData(), int (state.getDataSize()));
        EXPECT_FALSE (processor->lastStateRestored());
        EXPECT_EQ (allValues (*processor), values);
        EXPECT_EQ (sources.findChildFiles (juce::File::findFiles, true).size(), sourcesBefore);
    }

    // Curve values past the runner's range are refused; the curve stays.
    ASSERT_TRUE (apply (documentWith ("<lfo_curve lfo=\"0\"><segment initialValue=\"-3e38\" finalValue=\"3e38\" curvature=\"0.0\" lengthSamples=\"10.0\"/></lfo_curve>")));
    // Here the document is accepted and just the curve is refused: finite numbers can still lie
    // outside the range.
    EXPECT_TRUE (sameCurve (lfo, processor->getLfoCurve (0)));
}

TEST_F(PresetState, AStateRestoredFromAnotherThreadIsAppliedOnTheMessageThreadBeforeTheCallReturns)
{
    parameter (*processor, "bpm").setValueNotifyingHost (parameter (*processor, "bpm").convertTo0to1 (150.0f));
    const auto saved = state (*processor);
    // Moves the tempo away from the saved 150, so reading 150 later proves that the restore took
    // place.
    parameter (*processor, "bpm").setValueNotifyingHost (0.0f);

    std::atomic<bool> done { false };
    juce::String bpmWhenReturned;
    std::atomic<bool> appliedOnMessageThread { false };
    // Records whether the tempo's change callback ran on the message thread. Its flag is set
    // before it is registered, because a callback without one would write through an unset
    // pointer.
    struct Watcher : juce::AudioProcessorParameter::Listener
    {
        std::atomic<bool>* flag;
        void parameterValueChanged (int, float) override
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                flag->store (true);
        }
        void parameterGestureChanged (int, bool) override {}
    } watcher;
    watcher.flag = &appliedOnMessageThread;
    parameter (*processor, "bpm").addListener (&watcher);

    juce::MemoryBlock fromHostThread;
    std::thread host ([&] {
        processor->setStateInformation (saved.getData(), int (saved.getSize()));
        // Read directly after the call returns, on the same thread: an older value here would mean
        // that the state was merely queued.
        bpmWhenReturned = text ("bpm");
        processor->getStateInformation (fromHostThread);
        done = true;
    });
    const auto until = juce::Time::getMillisecondCounter() + 10000;
    // This thread is the message thread, and the host's call waits for it to apply the state.
    // Joining without pumping messages would leave both threads waiting for each other, so the
    // loop runs until the host is done or 10 seconds have passed.
    while (! done && juce::Time::getMillisecondCounter() < until)
        juce::dispatchNextMessageOnSystemQueue (true);
    host.join();
    // The watcher is a local object, so it has to be taken off the parameter before the test ends.
    parameter (*processor, "bpm").removeListener (&watcher);

    EXPECT_EQ (bpmWhenReturned, "150");
    EXPECT_TRUE (appliedOnMessageThread);
    EXPECT_TRUE (processor->lastStateRestored());
    // The state that the host thread read back must already hold the restored tempo, not the value
    // from before the call.
    const auto document = processor->getXmlFromBinary (fromHostThread.getData(), int (fromHostThread.getSize()));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getChildByAttribute ("id", "bpm")->getStringAttribute ("value"), "150");
}

TEST_F(PresetState, AStateSavedBeforeAnyPresetCountsAsLoaded)
{
    // No document has been applied and the preset name is empty, yet the state saved next must be
    // complete enough to restore.
    EXPECT_FALSE (processor->presetManager->hasAppliedDocument());
    EXPECT_EQ (processor->presetManager->getCurrentPresetName(), "");
    const auto saved = state (*processor);
    auto fresh = makeProcessor();
    fresh->setStateInformation (saved.getData(), int (saved.getSize()));
    EXPECT_TRUE (fresh->lastStateRestored());
    // The fresh processor had nothing applied either; restoring a state counts as applying a
    // document, even one saved without a preset.
    EXPECT_TRUE (fresh->presetManager->hasAppliedDocument());
}

TEST_F(PresetState, ARenamedSourceKeepsItsSlotsAndOtherSlotsStayAlone)
{
    const auto old = home.userSources().getChildFile ("Old.tvset");
    old.getParentDirectory().createDirectory();
    home.factorySources().getChildFile ("Synth/Sparkle.tvset").copyFileTo (old);
    processor->reloadSources();
    // Two slots use the source to be renamed and the one between them does not, so both the change
    // and its limits are visible.
    ASSERT_TRUE (apply (documentWith ("<param id=\"model1\" value=\"/sources/Old\"/><param id=\"model2\" value=\"/Synth/Sine\"/>"
                                      "<param id=\"model3\" value=\"/sources/Old\"/>")));
    ASSERT_EQ (text ("model1"), "/sources/Old");

    ASSERT_TRUE (old.moveFileTo (home.userSources().getChildFile ("Zed New.tvset")));
    // The file has been moved already. No reloadSources call is needed in between: this call alone
    // has to make the new name selectable and move the slots to it.
    processor->updateModelSelection ("/sources/Old", "/sources/Zed New");
    EXPECT_EQ (text ("model1"), "/sources/Zed New");
    EXPECT_EQ (text ("model2"), "/Synth/Sine");
    EXPECT_EQ (text ("model3"), "/sources/Zed New");
}

// ---- Programs -----------------------------------------------------------------------------

TEST_F(PresetState, MidiProgramChangeAndBankSelectReachTheLibraryThroughTheQueue)
{
    // The factory installation (started by prepareToPlay) may add banks of
    // its own, and loads the default preset when it ends: it ends first.
    ASSERT_TRUE (vost::test::runMessagesUntil ([this] { return processor->isFactoryContentReady(); }, 20000));
    const auto presets = juce::File (vost::PresetManager::getUserPresetsPath());
    for (const auto* bank : { "First", "Second" })
        for (int i = 0; i < 3; ++i)
        {
            const auto file = presets.getChildFile (juce::String (bank) + "/Pads/P" + juce::String (i) + ".tevarind2preset");
            file.getParentDirectory().createDirectory();
            // The tempo tells the presets apart: P0 has 100, P1 has 101 and P2 has 102.
            file.replaceWithText (documentWith ("<param id=\"bpm\" value=\"" + juce::String (100 + i) + "\"/>"));
        }
    // Other banks may exist besides these two, so the index is looked up. It is at least 1 because
    // "First" comes before "Second".
    const int second = processor->presetManager->getBankNames().indexOf ("Second");
    ASSERT_GE (second, 1);

    std::thread audio ([this, second] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Controller 0 selects the bank and comes before the program change in the same block; the
        // program number is then looked up in the bank just chosen.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, second), 0);
        midi.addEvent (juce::MidiMessage::programChange (1, 2), 10);
        processor->processBlock (buffer, midi);
    });
    audio.join();
    // The block was rendered on another thread, which queues the change. This call takes it from
    // the queue and loads the preset, with no wait for a timer.
    processor->handleMessageThreadWork();

    EXPECT_EQ (processor->presetManager->getCurrentBank(), "Second");
    EXPECT_EQ (processor->presetManager->getCurrentPresetFile(), presets.getChildFile ("Second/Pads/P2.tevarind2preset"));
    EXPECT_EQ (text ("bpm"), "102");
    EXPECT_EQ (processor->getCurrentProgram(), 2);
    // A program number counts 128 for each bank: if "Second" is bank 1, number 129 is its program
    // 1, the preset P1.
    EXPECT_EQ (processor->getProgramName (128 * second + 1), "P1");
    EXPECT_EQ (processor->getProgramName (128 * second + 2), "P2");
    EXPECT_EQ (processor->getProgramName (-1), "");

    processor->setCurrentProgram (0);
    EXPECT_EQ (text ("bpm"), "100");
    // A negative number is ignored and the current preset stays; getProgramName answers such a
    // number with an empty text.
    processor->setCurrentProgram (-1);
    EXPECT_EQ (text ("bpm"), "100");
}

TEST_F(PresetState, ProgramAndStateCallsOnTheAudioThreadAllocateNothingAndApplyLater)
{
    const auto file = juce::File (vost::PresetManager::getUserPresetsPath()).getChildFile ("Brisko/Pads/Only.tevarind2preset");
    file.getParentDirectory().createDirectory();
    file.replaceWithText (documentWith ("<param id=\"bpm\" value=\"77\"/>"));
    parameter (*processor, "bpm").setValueNotifyingHost (parameter (*processor, "bpm").convertTo0to1 (133.0f));
    // Three tempos keep the steps apart: 77 from the preset, 133 from the saved state, and 20 as
    // the current value while nothing is applied.
    const auto saved = state (*processor);
    parameter (*processor, "bpm").setValueNotifyingHost (0.0f);

    // A host's audio thread: real-time scheduled, rendering blocks.
    bool realTime = false, threw = false;
    juce::MemoryBlock fromAudioThread;
    std::thread audio ([&] {
        sched_param priority {};
        priority.sched_priority = 1;
        // The system may refuse real-time scheduling, so the result is kept and the test is
        // skipped after the join, because GTEST_SKIP must return from the test body itself.
        realTime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        // A first block is rendered before the check, so that the processor has seen this thread
        // render and one-time work is not counted.
        processor->processBlock (buffer, midi);
        // The block gets some memory up front; the buffers used under the check are all prepared
        // before it begins.
        fromAudioThread.ensureSize (16);
        vost::ScopedAllocationCheck noAllocation;
        try
        {
            // All three calls return without applying anything: the program change and the restore
            // are left for the message thread.
            processor->setCurrentProgram (0);
            processor->getStateInformation (fromAudioThread);
            processor->setStateInformation (saved.getData(), int (saved.getSize()));
            processor->processBlock (buffer, midi);
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
    });
    audio.join();
    if (! realTime)
        GTEST_SKIP() << "no real-time scheduling for a thread here";
    EXPECT_FALSE (threw);
    EXPECT_EQ (text ("bpm"), "20"); // nothing applied yet

    processor->handleMessageThreadWork();
    EXPECT_TRUE (processor->lastStateRestored());
    // In the other order the preset's 77 would remain; 133 shows that the requests are handled in
    // the order they were made.
    EXPECT_EQ (text ("bpm"), "133"); // the program first, then the state
}

} // namespace

TEST_F(PresetState, AStateSavedBeforeTheTimerHoldsTheMistsCopyOfAPlateMixSetOnAnotherThread)
{
    // A host thread changes the plate's mix; the mist's copy of it waits for
    // the message thread. A state saved before the timer runs must not keep
    // the old copy, or restoring it would bring back a different sound.
    auto& plateMix = parameter (*processor, "MFX_RVB mix");
    std::thread host ([&] { plateMix.setValueNotifyingHost (plateMix.convertTo0to1 (0.8f)); });
    // The change is complete once the thread is joined, and no message is handled between here and
    // the save, so the copy is still waiting when the state is requested.
    host.join();

    const auto saved = state (*processor);
    const auto document = processor->getXmlFromBinary (saved.getData(), int (saved.getSize()));
    ASSERT_NE (document, nullptr);
    // Compares the two texts inside the saved document, so saving itself must bring the copy up to
    // date first.
    EXPECT_EQ (document->getChildByAttribute ("id", "MFX_SHM mix")->getStringAttribute ("value"),
               document->getChildByAttribute ("id", "MFX_RVB mix")->getStringAttribute ("value"));
    // The live parameter must have followed as well, not just the text in the document.
    EXPECT_EQ (text ("MFX_SHM mix"), text ("MFX_RVB mix"));
}
