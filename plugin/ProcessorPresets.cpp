// The processor's side of presets: the document of the current sound
// (createPresetXml) and its application (applyPreset), the default
// modulation matrix, and the curve, matrix and source operations the editor
// uses.

#include "plugin/CalveronAudioProcessor.h"

#include "content/CurvePresets.h"
#include "content/PresetDocument.h"
#include "synth/params/ParameterConvention.h"
#include "synth/params/Vocabulary.h"

#include <cmath>
#include <set>

namespace
{
namespace doc = vost::presetdoc;
using Curve = vost::MultiSegmentEnvelopeGenerator::Curve;

void logLine (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}

// A parameter that carries no id gives an empty text. createDocument passes in
// RangedAudioParameter objects, whose base class holds the id, so the cast succeeds there.
juce::String parameterId (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;
    return {};
}

// Writes one "segment" child per segment, in curve order, with the same four attributes that
// readSegments reads back, so the two functions must change together. An empty curve adds no
// children, and readSegments would refuse such an element on loading.
void addSegments (juce::XmlElement& parent, const Curve& curve)
{
    for (const auto& segment : curve)
    {
        auto* element = parent.createNewChildElement ("segment");
        element->setAttribute ("initialValue", doc::formatNumber (segment.initialValue));
        element->setAttribute ("finalValue", doc::formatNumber (segment.finalValue));
        element->setAttribute ("curvature", doc::formatNumber (segment.curvature));
        element->setAttribute ("lengthSamples", doc::formatNumber (segment.lengthSamples));
    }
}

// The "segment" children of a curve element, in order. False (the curve is
// refused) when it holds none, more than the limit, or a value that is not
// a finite number.
bool readSegments (const juce::XmlElement& parent, Curve& curve)
{
    // The caller's curve is filled in place, so old segments go first. After a false return it may
    // still hold the segments read so far and must not be used.
    curve.clear();
    for (const auto* element : parent.getChildWithTagNameIterator ("segment"))
    {
        // Checked before the segment is added: a curve of exactly the limit passes, and one
        // element more refuses the whole curve instead of cutting it short.
        if (int (curve.size()) >= doc::maxSegmentsPerCurve)
            return false;
        vost::MultiSegmentEnvelopeGenerator::SegmentDescriptor segment;
        segment.initialValue = float (doc::numberAttribute (*element, "initialValue"));
        segment.finalValue = float (doc::numberAttribute (*element, "finalValue"));
        segment.curvature = float (doc::numberAttribute (*element, "curvature"));
        segment.lengthSamples = float (doc::numberAttribute (*element, "lengthSamples"));
        curve.push_back (segment);
    }
    if (curve.empty())
        return false;
    // The numbers a curve file may hold, so the runner never overflows.
    return vost::CurvePresets::checkValues (curve).isEmpty();
}

// A destination_index text: a whole number other than 0 is the number, any
// other text a name of the destination list. -1 when neither.
int destinationNumber (const juce::String& text)
{
    // getIntValue gives 0 for a text that does not begin with a number, which sends it on to the
    // name search. "5" gives 5 if the list has more than five names, "-3" gives -1, and "0" is
    // looked up as a name.
    const int number = text.getIntValue();
    if (number != 0)
        return juce::isPositiveAndBelow (number, int (vost::modDestinationNames.size())) ? number : -1;
    return int (vost::findChoiceIndex (vost::modDestinationNames, text.toStdString()));
}

// Turns a one-based id into the zero-based slot that indexes missingSources: "model3" gives slot
// 2. The slot is written on a match alone; otherwise the caller's value stays.
bool isModelId (const juce::String& id, int& slot)
{
    for (int k = 1; k <= 4; ++k)
    {
        if (id == "model" + juce::String (k))
        {
            slot = k - 1;
            return true;
        }
    }
    return false;
}

// Stands in when a source in a document has no usable transform curve, so that its row does not
// reach the synth without segments. It runs from 0 to 1 over 128 samples with curvature 0.
const vost::MultiSegmentEnvelopeGenerator::SegmentDescriptor defaultTransformSegment { 0.0f, 1.0f, 0.0f, 128.0f };
} // namespace

// ---- Writer ---------------------------------------------------------------------

std::unique_ptr<juce::XmlElement> CalveronAudioProcessor::createPresetXml (const juce::String& name)
{
    // A preset stores the display texts without the exact normalised values, so loading it goes
    // through the text conversion in setParameterFromText.
    return createDocument (name, false);
}

juce::String CalveronAudioProcessor::modelTextForDocument (int slot, const juce::RangedAudioParameter& parameter) const
{
    const int index = juce::roundToInt (parameter.convertFrom0to1 (parameter.getValue()));
    const auto& missing = missingSources[std::size_t (slot)];
    if (missing.name.isNotEmpty() && missing.index == index)
        return missing.name;
    return parameter.getText (parameter.getValue(), 255);
}

// Builds the document that applyPreset reads: parameters, envelope and LFO curves, the modulation
// matrix, then the user sources in use. With exactValues each parameter also carries its
// normalised value, which setParameterFromText prefers to the text. Element and attribute names
// must match the reader's.
std::unique_ptr<juce::XmlElement> CalveronAudioProcessor::createDocument (const juce::String& name, bool exactValues)
{
    // applyPreset holds the same lock while it changes the sound, so a document written on another
    // thread describes the state before or after an application and not a mixture of both.
    const juce::ScopedLock documentGuard (documentLock);
    // Values that follow others (the mist's copy of the plate's mix and
    // switch, controller positions, legato) may still wait for the timer when
    // a host changed them on another thread: settle them first, so a saved
    // document never holds a stale copy that a restore would then keep.
    if (vost::isMessageThread())
        synth->getSynthParams().applyPendingChanges();
    auto root = std::make_unique<juce::XmlElement> (doc::rootTag);
    root->setAttribute ("version", "1.0");
    root->setAttribute ("name", name);
    root->setAttribute ("category", documentCategory());

    // User sources named by the model parameters, gathered here and embedded at the end. Being a
    // set, it embeds a source once even when several slots play it.
    std::set<juce::String> userSources;
    for (auto* parameter : getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto id = parameterId (*ranged);
        auto* element = root->createNewChildElement ("param");
        element->setAttribute ("id", id);
        int slot = 0;
        // Model parameters go through modelTextForDocument so that a missing source keeps its
        // stored name; the others write the text they display.
        const auto text = isModelId (id, slot) ? modelTextForDocument (slot, *ranged) : ranged->getText (ranged->getValue(), 255);
        element->setAttribute ("value", text);
        if (exactValues)
            element->setAttribute (doc::exactValueAttribute, doc::formatNumber (double (ranged->getValue())));
        // Only user sources are embedded; a factory source is stored by its path text alone.
        // "/sources/My Pad" leaves "My Pad", which becomes the file name "My Pad.tvset" below.
        if (isModelId (id, slot) && text.startsWith ("/sources/"))
            userSources.insert (text.fromFirstOccurrenceOf ("/sources/", false, false));
    }

    for (int eg = 0; eg < 4; ++eg)
    {
        const auto curve = synth->getEnvelopeCurve (eg);
        auto* element = root->createNewChildElement ("eg_curve");
        element->setAttribute ("eg", eg);
        element->setAttribute ("size", int (curve.size()));
        // Segment lengths are counted in samples, so the rate they were made for goes with them:
        // 44100 samples last one second at 44100 Hz but half a second at 88200 Hz. applyPreset
        // hands this rate to setEnvelopeCurve along with the curve.
        element->setAttribute ("sample_rate", doc::formatNumber (preparedSampleRate));
        addSegments (*element, curve);
    }
    for (int lfo = 0; lfo < 4; ++lfo)
    {
        const auto curve = synth->getLfoCurve (lfo);
        auto* element = root->createNewChildElement ("lfo_curve");
        element->setAttribute ("lfo", lfo);
        element->setAttribute ("size", int (curve.size()));
        addSegments (*element, curve);
    }

    auto* matrix = root->createNewChildElement ("mod_matrix");
    const auto rows = synth->getModulationSources();
    // The position in the rows is the source number that applyPreset uses to put the row back, so
    // the order of the rows is part of the document format.
    for (int source = 0; source < int (rows.size()); ++source)
    {
        const auto& row = rows[std::size_t (source)];
        auto* sourceElement = matrix->createNewChildElement ("mod_source");
        sourceElement->setAttribute ("source", source);
        auto* destinations = sourceElement->createNewChildElement ("destinations");
        for (const auto& route : row.destinations)
        {
            auto* element = destinations->createNewChildElement ("destination");
            // A destination is stored by name, which still finds it if the list is reordered
            // later. A number outside the list is written as digits, and destinationNumber turns
            // that into -1 on loading, so the route is dropped.
            const bool named = juce::isPositiveAndBelow (route.destination, int (vost::modDestinationNames.size()));
            element->setAttribute ("destination_index", named ? juce::String (vost::modDestinationNames[std::size_t (route.destination)])
                                                              : juce::String (route.destination));
            element->setAttribute ("mod_intensity", doc::formatNumber (route.intensity));
            element->setAttribute ("enabled", route.enabled ? "1" : "0");
            element->setAttribute ("editable", route.editable ? "1" : "0");
        }
        auto* transform = sourceElement->createNewChildElement ("transform_curve");
        transform->setAttribute ("size", int (row.curve.size()));
        addSegments (*transform, row.curve);
    }

    auto* models = root->createNewChildElement ("models");
    const juce::File userSourcesFolder (vost::PresetManager::getUserSourcesPath());
    for (const auto& sourceName : userSources)
    {
        const auto setFile = userSourcesFolder.getChildFile (sourceName + ".tvset");
        const auto text = doc::encodeUserModel (setFile);
        // The model parameter keeps its path text even without the embedded file. Where the source
        // is not installed, setSourceFromText then plays the default source and remembers the
        // name.
        if (text.isEmpty())
        {
            logLine ("User model not embedded (cannot read): " + setFile.getFullPathName());
            continue;
        }
        auto* element = models->createNewChildElement ("user_model");
        element->setAttribute ("name", sourceName);
        element->addTextElement (text);
    }
    // Every reader refuses a document over the cap: large embedded sources
    // are left out rather than have the whole sound refused.
    if (! doc::fitWithinCap (*root))
        logLine ("Preset document larger than the cap even without its embedded sources");
    return root;
}

// Gives "Synth" when there is no preset manager or it has no category to offer, so the attribute
// is not left empty.
juce::String CalveronAudioProcessor::documentCategory() const
{
    if (presetManager != nullptr)
        if (const auto category = presetManager->categoryForSaving(); category.isNotEmpty())
            return category;
    return "Synth";
}

// ---- Reader ---------------------------------------------------------------------

bool CalveronAudioProcessor::applyPreset (const juce::XmlElement& document)
{
    // Both checks come before the lock and the first change, so a refused document leaves the
    // current sound as it was. After them the order matters: sources are unpacked before the
    // parameters that name them are read, and the default matrix is set only after the document
    // proved to hold none. Faulty single curves, routes or values are skipped, and the result is
    // still true.
    if (! doc::isApplicable (document))
    {
        logLine ("Preset document not applied: not a \"tevarind2_preset\" document of version 1.0");
        return false;
    }
    // Refused whole, before anything is unpacked or changed.
    if (const auto refusal = doc::checkEmbeddedSources (document); refusal.isNotEmpty())
    {
        logLine ("Preset document not applied: " + refusal);
        return false;
    }

    const juce::ScopedLock documentGuard (documentLock);
    // Marks the application as running until the matching store near the end. No path between the
    // two returns early; one that did would leave the flag set and skip the voice update that
    // follows it.
    applyingPreset.store (true);
    // Forgets the names recorded for the previous sound. Otherwise modelTextForDocument could
    // write an old name into the new sound when the index happens to match.
    for (auto& missing : missingSources)
        missing = {};

    // Pass 1: the embedded user sources, unpacked beside the user's own; a
    // source that had to go under a free name is renamed in the texts below.
    juce::StringPairArray renamedSources;
    for (const auto* models : document.getChildWithTagNameIterator ("models"))
    {
        for (const auto* model : models->getChildWithTagNameIterator ("user_model"))
        {
            const auto name = model->getStringAttribute ("name");
            logLine ("Extracting user model: " + name + " (will NOT overwrite if existing)");
            const auto result = doc::extractUserModel (name, model->getAllSubText(), juce::File (vost::PresetManager::getUserSourcesPath()));
            // If "My Pad" had to be unpacked as "My Pad 2", the map leads "/sources/My Pad" to
            // "/sources/My Pad 2", and pass 3 selects the unpacked file instead of the different
            // one already there. A failed extraction adds no entry, so its text is looked up
            // unchanged.
            if (result.ok && result.sourceName != name)
                renamedSources.set ("/sources/" + name, "/sources/" + result.sourceName);
        }
        // The unpacked files must be in the source list before pass 3 looks their names up;
        // otherwise they would count as missing.
        reloadSources();
    }

    // Pass 2: curves and the matrix.
    bool matrixApplied = false;
    for (const auto* child : document.getChildIterator())
    {
        if (child->hasTagName ("eg_curve") || child->hasTagName ("lfo_curve"))
        {
            const bool envelope = child->hasTagName ("eg_curve");
            const int index = child->getIntAttribute (envelope ? "eg" : "lfo");
            Curve curve;
            // A refused curve is skipped before any synth call, so this step leaves the synth's
            // curve at that index as it stands. Valid indices are 0 to 3, matching the writer's
            // loops.
            if (! juce::isPositiveAndBelow (index, 4) || ! readSegments (*child, curve))
            {
                logLine ("Preset curve refused: " + child->getTagName() + " " + juce::String (index));
                continue;
            }
            if (envelope)
            {
                double rate = doc::numberAttribute (*child, "sample_rate");
                // An absent or unusable rate must not reach the synth; the lengths are then taken
                // to be at the currently prepared rate.
                if (! std::isfinite (rate) || rate < 1.0)
                    rate = preparedSampleRate;
                synth->setEnvelopeCurve (index, curve, 0, rate);
            }
            else
            {
                synth->setLfoCurve (index, curve);
            }
        }
        else if (child->hasTagName ("mod_matrix"))
        {
            // Starts from fresh rows, so routes of the previous sound are not carried into the new
            // set, even for sources the document does not mention.
            vost::ModulationMatrix::SourceRows rows {};
            for (const auto* sourceElement : child->getChildWithTagNameIterator ("mod_source"))
            {
                const int slot = sourceElement->getIntAttribute ("source", -1);
                // Slots run from 0 to 22. A missing "source" attribute reads as -1 and is skipped
                // here instead of landing on source 0.
                if (! juce::isPositiveAndBelow (slot, 23))
                    continue;
                auto& row = rows[std::size_t (slot)];
                // If a source appears twice in the matrix, the later element replaces the earlier
                // one instead of adding to it.
                row.destinations.clear();
                row.curve.clear();
                for (const auto* part : sourceElement->getChildIterator())
                {
                    if (part->hasTagName ("destinations"))
                    {
                        for (const auto* route : part->getChildIterator())
                        {
                            // Counts accepted routes, so skipped ones do not use up the limit. The
                            // break leaves this list alone; the source's transform curve and the
                            // other sources are still read.
                            if (int (row.destinations.size()) >= doc::maxRoutesPerSource)
                            {
                                logLine ("Preset routes refused beyond " + juce::String (doc::maxRoutesPerSource) + " on source " + juce::String (slot));
                                break;
                            }
                            const int number = destinationNumber (route->getStringAttribute ("destination_index"));
                            const double intensity = doc::numberAttribute (*route, "mod_intensity");
                            // Drops names that are not in the list (-1) and destination 0 alike,
                            // as well as an intensity that is not finite.
                            if (number <= 0 || ! std::isfinite (intensity))
                                continue;
                            vost::ModulationMatrix::Destination destination;
                            destination.destination = number;
                            destination.intensity = intensity;
                            // A missing attribute reads as 0, so a route without "enabled" loads
                            // switched off, and one without "editable" loads as not editable.
                            destination.enabled = route->getIntAttribute ("enabled") != 0;
                            destination.editable = route->getIntAttribute ("editable") != 0;
                            row.destinations.push_back (destination);
                        }
                    }
                    else if (part->hasTagName ("transform_curve"))
                    {
                        Curve curve;
                        if (readSegments (*part, curve))
                            row.curve.insert (row.curve.end(), curve.begin(), curve.end());
                        else if (part->getNumChildElements() > 0)
                            logLine ("Preset transform curve refused on source " + juce::String (slot));
                    }
                }
                // Several transform_curve elements are joined into one curve. Each is within the
                // limit by itself, but their sum may not be; the joined curve is then dropped
                // whole and the default segment takes its place.
                if (row.curve.size() > size_t (doc::maxSegmentsPerCurve))
                    row.curve.clear();
                if (row.curve.empty())
                    row.curve.push_back (defaultTransformSegment);
                synth->setTransformCurve (slot, row.curve);
            }
            synth->setModulationSources (rows);
            matrixApplied = true;
        }
    }

    // Pass 3: parameters, in document order.
    for (const auto* element : document.getChildWithTagNameIterator ("param"))
    {
        const auto id = element->getStringAttribute ("id");
        const auto text = element->getStringAttribute ("value");
        // A document may hold one delay value where there are now separate left and right
        // parameters. The one text sets both sides, and the same goes for the two sync ids below.
        if (id == "MFX_DLY delay")
        {
            setParameterFromText ("MFX_DLY delay left", text, nullptr);
            setParameterFromText ("MFX_DLY delay right", text, nullptr);
            continue;
        }
        if (id == "MFX_DLY delay sync")
        {
            setParameterFromText ("MFX_DLY delay left sync", text, nullptr);
            setParameterFromText ("MFX_DLY delay right sync", text, nullptr);
            continue;
        }
        if (id == "MFX_DLY sync")
        {
            setParameterFromText ("MFX_DLY sync left", text, nullptr);
            setParameterFromText ("MFX_DLY sync right", text, nullptr);
            continue;
        }
        // Ids this processor does not have are passed over, so the rest of the document still
        // loads.
        if (valueTreeState->getParameter (id) == nullptr)
            continue;
        // While the keyboard is locked, the "ribbon" parameters keep their current values and do
        // not follow the loaded sound.
        if (keyboardLocked.load() && id.startsWith ("ribbon"))
        {
            logLine ("ignore: " + id);
            continue;
        }
        int slot = 0;
        if (isModelId (id, slot))
        {
            setSourceFromText (slot, renamedSources.containsKey (text) ? renamedSources[text] : text);
            continue;
        }
        // Passing the element on asks for its exact value; without that attribute the null pointer
        // leaves the text as the sole source.
        setParameterFromText (id, text, element->hasAttribute (doc::exactValueAttribute) ? element : nullptr);
    }

    // Runs after the parameters because initModulationMatrix also resets the "MM" controller
    // parameters, which therefore end at their defaults for a document without a matrix.
    if (! matrixApplied)
        initModulationMatrix();

    // The tree copies parameter values into itself, through the undo
    // manager, on its own timer: copied now, before the history is cleared,
    // the new values are not left to become an undo step that would bring
    // the previous sound's parameters back.
    valueTreeState->copyState();
    undoManager.clearUndoHistory();
    applyingPreset.store (false);
    // "models" changes were held back while the document was applied.
    synth->getInstrument().updateVoiceModels();
    return true;
}

// Sets one parameter from its stored text, or from the exact normalised value when that is usable,
// and notifies the host. An unknown id is ignored.
void CalveronAudioProcessor::setParameterFromText (const juce::String& id, const juce::String& text, const juce::XmlElement* exact)
{
    auto* parameter = valueTreeState->getParameter (id);
    if (parameter == nullptr)
        return;
    float normalised = parameter->getValueForText (text);
    if (exact != nullptr)
    {
        // An absent attribute reads as -1, which fails the range check, so the value converted
        // from the text stands.
        const double value = doc::numberAttribute (*exact, doc::exactValueAttribute, -1.0);
        if (std::isfinite (value) && value >= 0.0 && value <= 1.0)
            normalised = float (value);
    }
    // Tested before the clamp, because jlimit would let a NaN through: its comparisons with both
    // limits are false.
    if (! std::isfinite (normalised))
    {
        logLine ("Preset value refused: " + id + " '" + text + "'");
        return;
    }
    normalised = juce::jlimit (0.0f, 1.0f, normalised);
    // Some text-to-value conversions are approximations (the filter cutoff's
    // fast logarithm): a value whose own text differs from the stored one is
    // moved to the nearest value that shows that text, so a save and a load
    // give back the same texts instead of drifting by one step each time.
    if (exact == nullptr && parameter->getText (normalised, 255) != text)
    {
        // Searches outwards in steps of one millionth, upwards before downwards: step 3 tries
        // +0.000003, then -0.000003. The first match is thus the closest one on this grid. After
        // step 64, at 0.000064, it gives up and keeps the converted value.
        for (int step = 1; step <= 64; ++step)
        {
            bool matched = false;
            for (const float sign : { 1.0f, -1.0f })
            {
                const float candidate = juce::jlimit (0.0f, 1.0f, normalised + sign * float (step) * 1.0e-6f);
                if (parameter->getText (candidate, 255) == text)
                {
                    normalised = candidate;
                    matched = true;
                    break;
                }
            }
            if (matched)
                break;
        }
    }
    parameter->setValueNotifyingHost (normalised);
}

// Selects a source by path text rather than by a stored index, since the index depends on which
// sources are installed.
void CalveronAudioProcessor::setSourceFromText (int slot, const juce::String& text)
{
    auto* parameter = valueTreeState->getParameter ("model" + juce::String (slot + 1));
    if (parameter == nullptr)
        return;
    const float found = vost::choiceValue (vost::sourceModelNames, text);
    int index = juce::roundToInt (found);
    if (found < 0.0f)
    {
        index = vost::PresetManager::getDefaultSourceIndex();
        logLine ("Source not on this machine: '" + text + "'; playing the default source in its place");
        missingSources[std::size_t (slot)] = { text, index };
    }
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (float (index)));
}

// Sets the default routes and returns the four controller parameters to their defaults. Their ids
// count from zero, "MM0 cc" to "MM3 cc", unlike "model1" to "model4".
void CalveronAudioProcessor::initModulationMatrix()
{
    synth->setModulationSources (vost::ModulationMatrix::makeDefaultSources());
    for (int i = 0; i < 4; ++i)
        if (auto* parameter = valueTreeState->getParameter ("MM" + juce::String (i) + " cc"))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    // A synchronous change message runs its listeners inside this call, so it is sent on the
    // message thread alone. Asking for the instance without creating one avoids setting up a
    // message manager on whatever thread is loading a preset.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        modulationMatrixChanged.sendSynchronousChangeMessage();
}

// ---- Editor-facing operations -------------------------------------------------------

vost::ModulationMatrix::SourceRows CalveronAudioProcessor::getModulationSources() const { return synth->getModulationSources(); }
// The setters in this group pass straight to the synth and send no change message from here,
// unlike initModulationMatrix.
void CalveronAudioProcessor::setModulationSources (const vost::ModulationMatrix::SourceRows& rows) { synth->setModulationSources (rows); }
Curve CalveronAudioProcessor::getTransformCurve (int source) const { return synth->getTransformCurve (source); }
void CalveronAudioProcessor::setTransformCurve (int source, const Curve& curve) { synth->setTransformCurve (source, curve); }
Curve CalveronAudioProcessor::getEnvelopeCurve (int index) const { return synth->getEnvelopeCurve (index); }
void CalveronAudioProcessor::setEnvelopeCurve (int index, const Curve& curve, int width, double rate) { synth->setEnvelopeCurve (index, curve, width, rate); }
void CalveronAudioProcessor::setEnvelopeShape (int index, const Curve& curve) { synth->setEnvelopeShape (index, curve); }
Curve CalveronAudioProcessor::getLfoCurve (int index) const { return synth->getLfoCurve (index); }
void CalveronAudioProcessor::setLfoCurve (int index, const Curve& curve) { synth->setLfoCurve (index, curve); }
void CalveronAudioProcessor::resetAll() { synth->resetAll(); }
void CalveronAudioProcessor::ribbonAllNotesOff() { synth->ribbonAllNotesOff(); }

// Keeps the model parameters on a source whose path has changed. They store an index, and a rename
// can move the file to another place in the sorted list, so the index has to be found again by
// name.
void CalveronAudioProcessor::updateModelSelection (const juce::String& oldPath, const juce::String& newPath)
{
    // Must be noted before the name lists are refreshed: afterwards the same parameter value may
    // show another source's text, and the slots that played oldPath could no longer be told apart.
    std::array<bool, 4> named {};
    for (int slot = 0; slot < 4; ++slot)
        if (auto* parameter = valueTreeState->getParameter ("model" + juce::String (slot + 1)))
            named[std::size_t (slot)] = parameter->getText (parameter->getValue(), 255) == oldPath;

    vost::refreshNameLists();
    // Joined in category order, then name order, which is the order the model parameters count in.
    // With 10 names in the first category, the third name of the second has index 12.
    juce::StringArray all;
    for (const auto& category : vost::PresetManager::getSourceCategories())
        all.addArray (vost::PresetManager::getSourceNames (category));
    const int index = all.indexOf (newPath);
    // If the new path is not listed, the parameters keep their values.
    if (index < 0)
        return;

    for (int slot = 0; slot < 4; ++slot)
    {
        if (! named[std::size_t (slot)])
            continue;
        const auto id = "model" + juce::String (slot + 1);
        // Not null here: a slot is marked as named only if its parameter was found in the first
        // loop.
        auto* parameter = valueTreeState->getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (float (index)));
        // The same index may now name the renamed file: the engine reads it again.
        synth->getSynthParams().parameterChanged (id, float (index));
    }
}
