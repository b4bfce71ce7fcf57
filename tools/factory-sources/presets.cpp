// vessik-factory-presets: writes the factory presets with the instrument's
// own preset writer. Each preset starts from the built-in INIT document,
// takes its sources, morph, envelopes, modulation routes and effects from
// the table below, is applied to a processor and written back by it, so the
// files are exactly what the instrument itself would save.
//
//   vessik-factory-presets MUSIC_DIR
//
// MUSIC_DIR stands for the Music folder and holds the factory sources
// ("Brisko/Tevarind Vessik/sources"); the presets go to
// "Brisko/Tevarind Vessik/presets/Brisko/<Category>/<Name>.tevarind2preset".
// Exits 0 after writing all, 1 when one cannot be built or written, 2 on a
// wrong command line.

#include "content/PresetDocument.h"
#include "content/PresetManager.h"
#include "plugin/CalveronAudioProcessor.h"
#include "plugin/LogFile.h"
#include "tools/common/MusicHome.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace
{

// Attack, decay and release in milliseconds, sustain 0 .. 1; the decay
// straight, or with a positive curvature falling fast at first and ever
// slower, as a struck or plucked sound dies away.
struct Envelope
{
    double attack, decay, sustain, release;
    // The named and inline envelopes that give only four numbers get 0.0 here, a straight decay.
    // Of the table's envelopes only tine sets it.
    double decayCurvature = 0.0;
};

struct Route
{
    // Matched as text against the source attribute of the INIT document's mod_source elements, so
    // a slot INIT does not list makes the preset fail.
    int source; // modulation source slot: 0 .. 3 LFO 1 .. 4, 4 .. 7 EG 1 .. 4, 10 velocity
    // Written into the document word for word; documentFor does not check it against any list of
    // destinations.
    const char* destination;
    double intensity;
};

struct Preset
{
    // Serves twice: as the category attribute of the document and as the name of the folder the
    // file goes into, so it must be usable as a folder name.
    const char* category;
    const char* name;
    // Each id must already be a param element in INIT. An unknown id stops this preset with an
    // error instead of adding a new element.
    std::map<juce::String, juce::String> parameters; // id -> display text
    // Zero-based, while parameter ids count from one: key 1 sets "EG2 attack" and the curve whose
    // eg attribute is 1. An EG without an entry keeps what INIT gives it.
    std::map<int, Envelope> envelopes;               // EG index 0 .. 3
    std::vector<Route> routes;
};

// Modulation source slots for Route, not keys for Preset::envelopes. The second envelope generator
// is slot 5 as a source but key 1 as an envelope, so a preset that routes eg2 shapes it under key
// 1, and one that routes eg3 does so under key 2.
constexpr int lfo1 = 0, lfo2 = 1, eg2 = 5, eg3 = 6, velocity = 10;

// Parameters every preset shares unless it says otherwise. Each preset sets
// its own "MASTER level": the bank's gain staging, measured by the factory
// bank test (its triad at one loudness, its chords under the ceiling; see
// content/README.md), so a preset whose sound changes is measured again.
std::map<juce::String, juce::String> withCommon (std::map<juce::String, juce::String> own)
{
    // A preset that leaves out its own level would come out at the -6.00 dB given here, well above
    // the levels the table sets, which run from -11.3 to -19.3 dB.
    const std::map<juce::String, juce::String> common {
        { "models", "4" }, { "morph linear", "Off" }, { "vector x", "0.50" }, { "vector y", "0.50" }, { "MASTER level", "-6.00 dB" },
        { "MFX_RVB enable", "On" }, { "MFX_RVB mix", "0.18" }, { "MFX_RVB decay", "0.60" },
    };
    // emplace does nothing when the key is already there, so the preset's own value wins. Warm Pad
    // brings "MFX_RVB mix" 0.35 and keeps it, while its missing "MFX_RVB decay" is filled in as
    // 0.60.
    for (const auto& [id, value] : common)
        own.emplace (id, value);
    return own;
}

std::vector<Preset> factoryPresets()
{
    // Envelopes shared by several presets or too telling to leave as bare numbers, in the order
    // attack, decay, sustain, release and, for tine, curvature. Changing one changes the sound of
    // every preset that uses it, and so calls for measuring their levels again.
    const Envelope tine { 4, 4000, 0.1, 400, 2.0 }, organ { 5, 0, 1.0, 80 }, pad { 700, 400, 0.85, 1400 },
        lead { 15, 200, 0.8, 250 }, pluck { 1, 1400, 0.0, 250 }, bass { 3, 400, 0.6, 150 };
    // Each entry follows the field order of Preset: category, name, parameters, envelopes, routes.
    // Entries with "models" 2 name only model1 and model2 and move only vector Y, leaving vector X
    // at the common 0.50; the others name all four models. Category and name together make the
    // file path, so two entries with the same pair would write the same file.
    return {
        // ---- Synth ----
        // Default: a warm saw lead that breathes, moving slowly, under a
        // gentle low-pass.
        { "Synth", "Default",
          withCommon ({ { "MASTER level", "-14.7 dB" }, { "model1", "/Synth/Saw Lead" }, { "model2", "/Textures/Breathy Pad" }, { "model3", "/Synth/Sparkle" },
                        { "model4", "/Synth/Sine" }, { "vector x", "0.30" }, { "vector y", "0.30" }, { "LFO1 freq", "0.20" },
                        { "FLT1 cutoff", "2800" }, { "FLT1 res", "0.10" }, { "MFX_CHR enable", "On" }, { "MFX_CHR mix", "0.20" } }),
          { { 0, { 15, 0, 1.0, 300 } }, { 1, { 10, 800, 0.3, 400 } } },
          { { lfo1, "Morph Vector X", 0.35 }, { eg2, "Morph Vector Y", 0.5 } } },
        { "Synth", "Morph Sweep",
          withCommon ({ { "MASTER level", "-16.6 dB" }, { "model1", "/Waves/Saw" }, { "model2", "/Waves/Square" }, { "model3", "/Synth/Sine" },
                        { "model4", "/Synth/Thick Saws" }, { "LFO1 freq", "0.15" }, { "LFO2 freq", "0.23" } }),
          { { 0, { 5, 0, 1.0, 400 } } },
          { { lfo1, "Morph Vector X", 0.5 }, { lfo2, "Morph Vector Y", 0.5 } } },
        { "Synth", "Sparkle Stack",
          withCommon ({ { "MASTER level", "-16.3 dB" }, { "model1", "/Synth/Sparkle" }, { "model2", "/Textures/Glass" }, { "model3", "/Textures/Bell" },
                        { "model4", "/Synth/Sine" }, { "vector y", "0.00" } }),
          { { 0, { 3, 0, 1.0, 900 } }, { 1, { 0, 1500, 0.0, 500 } } },
          { { eg2, "Morph Vector Y", 1.0 } } },
        // Twin Waves: saw and square under a resonant filter that snaps shut.
        { "Synth", "Twin Waves",
          withCommon ({ { "MASTER level", "-17.2 dB" }, { "models", "2" }, { "morph linear", "TwoWay" }, { "model1", "/Waves/Saw" }, { "model2", "/Waves/Square" },
                        { "vector y", "0.50" }, { "LFO1 freq", "0.50" }, { "FLT1 cutoff", "900" }, { "FLT1 res", "0.35" } }),
          { { 0, { 2, 0, 1.0, 250 } }, { 1, { 1, 450, 0.2, 300 } } },
          { { lfo1, "Morph Vector Y", 0.45 }, { eg2, "Filter Cutoff", 0.6 } } },
        // ---- Leads ----
        // Bright Saw: the full saw and its unison, open, with a touch of echo.
        { "Leads", "Bright Saw",
          withCommon ({ { "MASTER level", "-13.2 dB" }, { "model1", "/Waves/Saw" }, { "model2", "/Synth/Thick Saws" }, { "model3", "/Synth/Sparkle" },
                        { "model4", "/Waves/Square" }, { "vector x", "0.15" }, { "vector y", "0.10" }, { "LFO1 freq", "0.40" },
                        { "MFX_DLY enable", "On" }, { "MFX_DLY mix", "0.20" } }),
          { { 0, lead } },
          { { lfo1, "Morph Vector X", 0.3 } } },
        { "Leads", "Flute Lead",
          withCommon ({ { "MASTER level", "-17.2 dB" }, { "models", "2" }, { "morph linear", "TwoWay" }, { "model1", "/Winds/Flute" }, { "model2", "/Synth/Sine" },
                        { "vector y", "0.20" }, { "LFO1 freq", "0.30" } }),
          { { 0, { 40, 0, 1.0, 200 } } },
          { { lfo1, "Morph Vector Y", 0.3 }, { velocity, "Morph Vector Y", 0.3 } } },
        { "Leads", "Vowel Lead",
          withCommon ({ { "MASTER level", "-17.3 dB" }, { "models", "2" }, { "morph linear", "TwoWay" }, { "model1", "/Voices/Aah" }, { "model2", "/Voices/Ooh" },
                        { "LFO1 freq", "0.70" }, { "MFX_CHR enable", "On" }, { "MFX_CHR mix", "0.25" } }),
          { { 0, lead } },
          { { lfo1, "Morph Vector Y", 0.8 } } },
        // ---- Pads ----
        { "Pads", "Warm Pad",
          withCommon ({ { "MASTER level", "-17.3 dB" }, { "model1", "/Textures/Warm Pad" }, { "model2", "/Textures/Breathy Pad" }, { "model3", "/Voices/Choir" },
                        { "model4", "/Textures/Glass" }, { "LFO1 freq", "0.10" }, { "LFO2 freq", "0.07" }, { "MFX_RVB mix", "0.35" },
                        { "MFX_CHR enable", "On" }, { "MFX_CHR mix", "0.35" } }),
          { { 0, pad } },
          { { lfo1, "Morph Vector X", 0.5 }, { lfo2, "Morph Vector Y", 0.5 } } },
        { "Pads", "Choir Pad",
          withCommon ({ { "MASTER level", "-14.9 dB" }, { "model1", "/Voices/Choir" }, { "model2", "/Voices/Aah" }, { "model3", "/Voices/Ooh" },
                        { "model4", "/Textures/Breathy Pad" }, { "LFO1 freq", "0.12" }, { "MFX_RVB mix", "0.40" } }),
          { { 0, pad }, { 2, { 1500, 0, 1.0, 1500 } } },
          { { lfo1, "Morph Vector X", 0.4 }, { eg3, "Morph Vector Y", 0.6 } } },
        { "Pads", "Glass Air",
          withCommon ({ { "MASTER level", "-15.8 dB" }, { "morph linear", "On" }, { "model1", "/Textures/Glass" }, { "model2", "/Textures/Warm Pad" },
                        { "model3", "/Textures/Breathy Pad" }, { "model4", "/Voices/Ooh" }, { "vector y", "0.35" }, { "LFO1 freq", "0.08" },
                        { "MFX_RVB mix", "0.40" } }),
          { { 0, pad } },
          { { lfo1, "Morph Vector Y", 0.2 } } },
        // ---- Keyboards ----
        // Tine Piano: an electric piano whose tines ring out while held,
        // falling fast at first, then ever slower.
        { "Keyboards", "Tine Piano",
          withCommon ({ { "MASTER level", "-11.3 dB" }, { "models", "2" }, { "morph linear", "TwoWay" }, { "model1", "/Keys/Electric Piano" },
                        { "model2", "/Synth/Sine" }, { "vector y", "0.15" }, { "MFX_CHR enable", "On" },
                        { "MFX_CHR mix", "0.15" } }),
          { { 0, tine } },
          {} },
        { "Keyboards", "Drawbar Organ",
          withCommon ({ { "MASTER level", "-19.3 dB" }, { "models", "2" }, { "morph linear", "TwoWay" }, { "model1", "/Keys/Organ" }, { "model2", "/Waves/Square" },
                        { "vector y", "0.10" }, { "LFO1 freq", "5.50" }, { "MFX_CHR enable", "On" }, { "MFX_CHR mix", "0.45" } }),
          { { 0, organ } },
          { { lfo1, "Morph Vector Y", 0.1 } } },
        { "Keyboards", "Mallet Bells",
          withCommon ({ { "MASTER level", "-16.7 dB" }, { "model1", "/Keys/Mallet" }, { "model2", "/Textures/Bell" }, { "model3", "/Textures/Glass" },
                        { "model4", "/Keys/Electric Piano" }, { "vector x", "0.20" }, { "vector y", "0.20" } }),
          { { 0, { 1, 2000, 0.0, 600 } }, { 1, { 0, 600, 0.0, 300 } } },
          { { eg2, "Morph Vector X", 0.6 }, { velocity, "Morph Vector Y", 0.3 } } },
        // ---- Bass: each on the bass sources, recorded around A1 ----
        { "Bass", "Sub Saw",
          withCommon ({ { "MASTER level", "-14.1 dB" }, { "models", "2" }, { "morph linear", "TwoWay" }, { "model1", "/Bass/Sub Saw" }, { "model2", "/Bass/Sub Sine" },
                        { "vector y", "0.30" }, { "FLT1 cutoff", "1800" }, { "FLT1 res", "0.15" }, { "MFX_RVB enable", "Off" } }),
          { { 0, bass }, { 1, { 1, 250, 0.0, 100 } } },
          { { eg2, "Filter Cutoff", 0.5 } } },
        // Pluck Bass: a finger-plucked string with a round body; played
        // harder it takes on some of the drawbar bass's hollow sustain.
        { "Bass", "Pluck Bass",
          withCommon ({ { "MASTER level", "-14.4 dB" }, { "models", "2" }, { "morph linear", "TwoWay" }, { "model1", "/Bass/Round Pluck" }, { "model2", "/Bass/Drawbar Bass" },
                        { "vector y", "0.10" }, { "MFX_RVB enable", "Off" } }),
          { { 0, pluck } },
          { { velocity, "Morph Vector Y", 0.25 } } },
        { "Bass", "Organ Bass",
          withCommon ({ { "MASTER level", "-17.8 dB" }, { "models", "2" }, { "morph linear", "TwoWay" }, { "model1", "/Bass/Drawbar Bass" }, { "model2", "/Bass/Sub Sine" },
                        { "vector y", "0.25" }, { "FLT1 cutoff", "2500" }, { "MFX_RVB enable", "Off" } }),
          { { 0, organ } },
          { { velocity, "Morph Vector Y", 0.3 } } },
        // ---- FX ----
        { "FX", "Breath Morph",
          withCommon ({ { "MASTER level", "-13.3 dB" }, { "model1", "/Winds/Flute" }, { "model2", "/Voices/Aah" }, { "model3", "/Winds/Breath" },
                        { "model4", "/Voices/Ooh" }, { "vector y", "0.30" }, { "LFO1 freq", "0.90" }, { "LFO2 freq", "0.35" } }),
          { { 0, { 150, 0, 1.0, 600 } } },
          { { lfo1, "Morph Vector X", 0.5 }, { lfo2, "Morph Vector Y", 0.25 } } },
        // Bell Shimmer: a bell fading into rubbed glass, trembling, echoed.
        { "FX", "Bell Shimmer",
          withCommon ({ { "MASTER level", "-13.7 dB" }, { "models", "2" }, { "morph linear", "TwoWay" }, { "model1", "/Textures/Bell" }, { "model2", "/Textures/Glass" },
                        { "vector y", "0.20" }, { "MFX_DLY enable", "On" }, { "MFX_DLY mix", "0.30" },
                        { "MFX_DLY feedback", "45" }, { "MFX_RVB mix", "0.40" }, { "LFO1 freq", "3.00" } }),
          { { 0, { 1, 2000, 0.35, 1200 } }, { 1, { 400, 1500, 0.8, 1200 } } },
          { { lfo1, "Morph Vector Y", 0.15 }, { eg2, "Morph Vector Y", 0.5 } } },
        { "FX", "Harp Echo",
          withCommon ({ { "MASTER level", "-12.9 dB" }, { "models", "2" }, { "morph linear", "TwoWay" }, { "model1", "/Plucks/Harp" }, { "model2", "/Plucks/Nylon" },
                        { "vector y", "0.30" }, { "MFX_DLY enable", "On" }, { "MFX_DLY mix", "0.35" }, { "MFX_DLY feedback", "50" } }),
          { { 0, { 1, 1500, 0.0, 800 } } },
          { { velocity, "Morph Vector Y", 0.5 } } },
    };
}

// Looks only at direct children, compares the attribute exactly, case included, and returns the
// first match or null. The element still belongs to its parent, so the pointer is good only while
// the document lives.
juce::XmlElement* childWith (juce::XmlElement& parent, const char* tag, const char* attribute, const juce::String& value)
{
    for (auto* child : parent.getChildWithTagNameIterator (tag))
        if (child->getStringAttribute (attribute) == value)
            return child;
    return nullptr;
}

// The INIT document with the preset's values, envelopes and routes.
std::unique_ptr<juce::XmlElement> documentFor (const Preset& preset, juce::String& error)
{
    // INIT is parsed afresh for each preset, so changes made for one never reach the next. From
    // here on a null return always comes with a text in error, which main relies on to tell
    // failures apart.
    auto document = vost::presetdoc::parseText (vost::PresetManager::getInitPresetText());
    if (document == nullptr)
    {
        error = "INIT does not parse";
        return nullptr;
    }
    document->setAttribute ("name", preset.name);
    document->setAttribute ("category", preset.category);
    for (const auto& [id, value] : preset.parameters)
    {
        // The element is looked up and never created, so a mistyped id in the table is reported by
        // name rather than lost.
        auto* param = childWith (*document, "param", "id", id);
        if (param == nullptr)
        {
            error = "no parameter '" + id + "'";
            return nullptr;
        }
        // The display text goes in as it stands, units included, as in "-14.7 dB"; turning it into
        // a value is left to whoever applies the document.
        param->setAttribute ("value", value);
    }
    for (const auto& [index, envelope] : preset.envelopes)
    {
        // Index 0 gives the prefix "EG1 ", whose trailing space joins it to the names below, as in
        // "EG1 attack". This loop runs after the parameters, so an envelope would override an EG
        // time set there.
        const juce::String eg ("EG" + juce::String (index + 1) + " ");
        // The three times are written as whole milliseconds; sustain is a fraction and is handled
        // apart, since rounding it the same way would turn 0.85 into 1.
        for (const auto& [name, value] : { std::pair<const char*, double> { "attack", envelope.attack }, { "decay", envelope.decay },
                                           { "release", envelope.release } })
            if (auto* param = childWith (*document, "param", "id", eg + name))
                param->setAttribute ("value", juce::String (juce::roundToInt (value)));
        if (auto* param = childWith (*document, "param", "id", eg + "sustain"))
            param->setAttribute ("value", juce::String (envelope.sustain, 2));

        // An envelope is held twice in the document, as parameters and as a drawn curve. Both are
        // set from the same numbers so that they agree. The curve is found by the zero-based
        // index, unlike the parameter ids.
        auto* curve = childWith (*document, "eg_curve", "eg", juce::String (index));
        if (curve == nullptr)
        {
            error = "INIT has no curve for EG " + juce::String (index + 1);
            return nullptr;
        }
        const double rate = curve->getDoubleAttribute ("sample_rate", 44100.0);
        // These four arrays are read in step, one entry for each segment: attack, decay, sustain,
        // release. The -1 marks the sustain segment, which has no length of its own.
        const double samples[] = { envelope.attack, envelope.decay, -1.0, envelope.release };
        // Each segment starts where the one before it ends. For pad, with sustain 0.85, the pairs
        // are 0 to 1, 1 to 0.85, 0.85 held, and 0.85 to 0.
        const double from[] = { 0.0, 1.0, envelope.sustain, envelope.sustain };
        const double to[] = { 1.0, envelope.sustain, envelope.sustain, 0.0 };
        const double curvature[] = { 0.0, envelope.decayCurvature, 0.0, 0.0 };
        int k = 0;
        // Segments are matched by their order in the document, not by a name, so INIT must list
        // them as attack, decay, sustain, release.
        for (auto* segment : curve->getChildWithTagNameIterator ("segment"))
        {
            // The arrays hold four entries; a further segment is left as INIT has it instead of
            // reading past their end.
            if (k >= 4)
                break;
            segment->setAttribute ("initialValue", vost::presetdoc::formatNumber (from[k]));
            segment->setAttribute ("finalValue", vost::presetdoc::formatNumber (to[k]));
            segment->setAttribute ("curvature", vost::presetdoc::formatNumber (curvature[k]));
            // Milliseconds become samples at the curve's own rate: tine's attack of 4 ms at 44100
            // gives 176.4, and the fraction is kept. The value passes through float, so the number
            // written is one that single precision holds exactly. The negative marker is tested
            // first because scaling would turn -1 into -44.1.
            segment->setAttribute ("lengthSamples",
                                   vost::presetdoc::formatNumber (samples[k] < 0.0 ? -1.0 : double (float (samples[k] * rate / 1000.0))));
            ++k;
        }
    }
    // A missing matrix counts as an error only once a route needs it, so a preset without routes,
    // such as Tine Piano, does not depend on it.
    auto* matrix = document->getChildByName ("mod_matrix");
    for (const auto& route : preset.routes)
    {
        // A missing matrix, source or destinations element all end up as a null destinations
        // pointer, so the one check below covers the three cases.
        auto* source = matrix != nullptr ? childWith (*matrix, "mod_source", "source", juce::String (route.source)) : nullptr;
        auto* destinations = source != nullptr ? source->getChildByName ("destinations") : nullptr;
        if (destinations == nullptr)
        {
            error = "INIT has no modulation source " + juce::String (route.source);
            return nullptr;
        }
        // Routes are added after whatever destinations INIT already lists for the source; nothing
        // is replaced. Bell Shimmer sends both lfo1 and eg2 to "Morph Vector Y", and each lands
        // under its own source.
        auto* element = destinations->createNewChildElement ("destination");
        element->setAttribute ("destination_index", route.destination);
        element->setAttribute ("mod_intensity", vost::presetdoc::formatNumber (route.intensity));
        element->setAttribute ("enabled", "1");
        element->setAttribute ("editable", "1");
    }
    return document;
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vessik-factory-presets MUSIC_DIR\n");
        return 2;
    }
    // A relative argument is taken from the current working directory; an absolute path is used as
    // it is.
    const auto music = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto presets = music.getChildFile ("Brisko/Tevarind Vessik/presets/Brisko");

    // The instrument's home for this run: a fresh folder whose Music is MUSIC_DIR.
    const vost::tools::MusicHome home (music);
    // Checked before the processor is made, so the instrument never starts without its temporary
    // home. The home is declared outside the block below and therefore outlives the processor.
    if (! home.isValid())
    {
        std::fprintf (stderr, "vessik-factory-presets: can't make a temporary home folder\n");
        return 1;
    }

    // Once set to 1 it stays so: a preset that fails is reported and the loop goes on, so one run
    // shows every failing preset and still writes the others.
    int status = 0;
    {
        // The block ends the processor's life first and the JUCE initialiser's after it, in
        // reverse order of declaration, both before the log instance is deleted below.
        const juce::ScopedJuceInitialiser_GUI juce;
        // One processor serves the whole bank. Each preset reaches it as a complete document built
        // from INIT, not as a list of differences.
        CalveronAudioProcessor processor (0);
        for (const auto& preset : factoryPresets())
        {
            juce::String error;
            auto document = documentFor (preset, error);
            // When documentFor returned null, the error is already set and applyPreset is not
            // called.
            if (document != nullptr && ! processor.applyPreset (*document))
                error = "the instrument does not apply it";
            // The file's content comes from the processor, not from the document built above,
            // which only brings the processor to the wanted state. After a failed apply nothing is
            // asked for, since the state would not be this preset's.
            auto written = document != nullptr && error.isEmpty() ? processor.createPresetXml (preset.name) : nullptr;
            if (written != nullptr)
            {
                // createPresetXml is given only the name, so the category is put on its result
                // here.
                written->setAttribute ("category", preset.category);
                // For the Sub Saw entry this gives "Bass/Sub Saw.tevarind2preset" under the
                // presets folder.
                const auto file = presets.getChildFile (preset.category).getChildFile (juce::String (preset.name) + ".tevarind2preset");
                // createDirectory also makes missing parent folders and succeeds when the folder
                // exists. Writing is tried only after that.
                if (! file.getParentDirectory().createDirectory() || ! vost::presetdoc::writeToFile (*written, file))
                    error = "cannot write " + file.getFullPathName();
            }
            else if (error.isEmpty())
            {
                // Reached with an empty error only when the document was built and applied but the
                // processor returned nothing; an earlier message is kept, as it names the real
                // cause.
                error = "the instrument builds no document";
            }
            if (error.isNotEmpty())
            {
                std::fprintf (stderr, "vessik-factory-presets: %s/%s: %s\n", preset.category, preset.name, error.toRawUTF8());
                status = 1;
            }
        }
    }
    // Comes after the block so that the processor is fully torn down before the log instance goes.
    vost::LogFile::deleteInstance();
    return status;
}
