// The plate reverb as the synth runs it: dry paths, predelay, the tail a
// listener hears, the shared mix and switch, modulation, bad input.

#include "effects/Reverb_processor.h"
#include "effects/Shimmer_processor.h"
#include "synth/modulation/ModulationMatrix.h"

#include "AudioMeasure.h"
#include "EffectTestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <numeric>

namespace
{

using namespace vost;
using namespace vost::test;

// A plate gets its settings through the parameter tree, is prepared again where ramps would blur
// the result, and is then judged by the energy, mean, peak or exact samples of its output. Tests
// that compare two plates build them from the same random seed, since their modulators would
// otherwise differ. The last tests put the mist and the plate on one tree and check that mix and
// switch travel from the plate to the mist and not back.
constexpr int rampLength = 128;
constexpr double sampleRate = 44100.0;

struct Plate : EffectTestHost<Reverb_processor>
{
    Plate() : EffectTestHost ("MFX_RVB") { effect.prepare (rampLength, sampleRate); }
    // Ramps end at once, as after the host's next prepare.
    void settle() { effect.prepare (rampLength, sampleRate); }
};

StereoSignal noise (size_t length, unsigned seed = 1)
{
    // The two sides get different seeds, 1 and 1001 by default, so a swap or a blend of the sides
    // shows in a comparison.
    return { whiteNoise (length, seed), whiteNoise (length, seed + 1000) };
}

StereoSignal silence (size_t length)
{
    return { std::vector<float> (length, 0.0f), std::vector<float> (length, 0.0f) };
}

// Sums the squares of both sides over begin up to but not including end. The sum is kept in double
// so that the tiny squares of a dying tail still count.
double energyOf (const StereoSignal& s, size_t begin, size_t end)
{
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += (double) s.left[i] * s.left[i] + (double) s.right[i] * s.right[i];
    return sum;
}

double meanOf (const std::vector<float>& samples, size_t begin, size_t end)
{
    // The start value 0.0 makes accumulate add in double; a plain 0 would cut each partial sum to
    // an integer. The range must not be empty, as its length is the divisor.
    return std::accumulate (samples.begin() + (long) begin, samples.begin() + (long) end, 0.0) / (double) (end - begin);
}

TEST (PlateReverb, OffAndSettledOrAtMixZeroTheOutputIsTheInput)
{
    for (const char* setting : { "off", "mix 0" })
    {
        Plate plate;
        plate.processStereo (noise (4410, 7), 256); // a tail in the loops
        // The std::string makes this compare characters; two plain literals would compare their
        // addresses.
        if (setting == std::string ("off"))
            plate.set (" enable", 0.0f);
        else
            plate.set (" mix", 0.0f);
        // One block of exactly rampLength samples takes the ramp to its end, so the exact
        // comparison below starts with the plate at rest.
        plate.processStereo (noise (rampLength), rampLength); // the ramp runs out

        const auto input = noise (8192, 3);
        const auto out = plate.processStereo (input, 512);
        // The loops still held a tail when the setting changed, so equality to the last bit also
        // shows that none of it leaks into the output.
        EXPECT_EQ (out.left, input.left) << setting;
        EXPECT_EQ (out.right, input.right) << setting;
        EXPECT_EQ (plate.processMono (input.left, 300), input.left) << setting;
    }
}

TEST (PlateReverb, FullPredelayDelaysTheWetSignalByTheWholeLine)
{
    Plate plate;
    plate.set (" mix", 1.0f);
    plate.set (" predelay", 1.0f);
    plate.set (" decay", 0.0f);
    plate.set (" lowcut", 0.0f); // the tone filter passes everything at 44.1 kHz
    plate.settle();
    auto input = silence (46000);
    input.left[0] = input.right[0] = 1.0f;
    const auto out = plate.processStereo (input, 1000);

    size_t first = 0;
    // Stops at the first sample that reaches 1e-4. If none does, first ends at 46000 and the check
    // below fails, rather than the loop reading past the end.
    while (first < out.left.size() && std::abs (out.left[first]) < 1e-4f)
        ++first;
    // One second at 44.1 kHz is 44100 samples, and the wet signal begins one sample after that.
    EXPECT_EQ (first, 44101u);
}

TEST (PlateReverb, AnImpulseAtTheDefaultsRingsAudiblyThenDiesAwayWithoutOffset)
{
    constexpr size_t second = 44100;
    Plate plate;
    // Ten and a half seconds, so half a second remains to be measured after the ten second mark.
    auto input = silence (10 * second + second / 2);
    input.left[0] = input.right[0] = 1.0f;
    const auto out = plate.processStereo (input, 512);
    ASSERT_TRUE (allFinite (out.left) && allFinite (out.right));

    // A sample of 1 on each side gives 1 + 1 = 2. As a ratio of energies, -60 dB is 10^-6, so both
    // limits below come to 2e-6: the output after half a second must hold more than that, and the
    // output after ten seconds less. Both ranges start long after the impulse itself, so its dry
    // share is not counted.
    const double impulseEnergy = 2.0;
    const double minus60dB = 1e-6;
    EXPECT_GT (energyOf (out, second / 2, out.left.size()), minus60dB * impulseEnergy);
    EXPECT_LT (energyOf (out, 10 * second, out.left.size()), minus60dB * impulseEnergy);
    // A ringing tail swings around zero and averages out over these two and a half seconds; a
    // constant offset would not.
    EXPECT_LT (std::abs (meanOf (out.left, second / 2, 3 * second)), 1e-6);
    EXPECT_LT (std::abs (meanOf (out.right, second / 2, 3 * second)), 1e-6);
}

TEST (PlateReverb, NoLowCutSettingHoldsTheToneStageAtAnOffset)
{
    // Sound with an offset passes at a middle setting, then at the end
    // setting, then silence follows.
    Plate plate;
    plate.set (" mix", 1.0f);
    plate.set (" lowcut", 0.3f);
    plate.set (" decay", 0.3f); // the loops themselves forget the offset within a second
    plate.settle();
    auto input = noise (44100);
    for (auto& s : input.left)
        s = 0.3f + 0.5f * s; // with an offset of its own
    plate.processStereo (input, 256);
    // There is no settle here, so the setting moves to its end while the signal with the offset is
    // playing.
    plate.set (" lowcut", 1.0f);
    plate.processStereo (input, 256); // the end setting hears the offset too
    const auto out = plate.processStereo (silence (6 * 44100), 256);

    // Five of the six silent seconds are left for the tail to die. The mean then finds an offset
    // that stayed behind, and the level finds anything else.
    const size_t lastSecond = 5 * 44100;
    EXPECT_LT (std::abs (meanOf (out.left, lastSecond, out.left.size())), 1e-5);
    EXPECT_LT (rmsOf (out.left, lastSecond), 1e-4);
}

TEST (PlateReverb, WidthSetsHowMuchEachSideHearsOfTheOther)
{
    for (float width : { 0.0f, 1.0f })
    {
        Plate plate;
        plate.set (" mix", 1.0f);
        plate.set (" width", width);
        plate.set (" lowcut", 0.0f);
        plate.settle();
        auto input = silence (44100);
        input.left = noise (44100).left; // the right input stays silent
        const auto out = plate.processStereo (input, 512);
        if (width == 0.0f)
        {
            // The sides can be equal to the bit only because mix is 1: a dry share would carry the
            // noise on the left alone.
            EXPECT_EQ (out.left, out.right);
        }
        else
        {
            EXPECT_NE (out.left, out.right);
            EXPECT_GT (rmsOf (out.left, 4410), 0.01);
        }
    }
}

TEST (PlateReverb, TheWidthAndLowCutDestinationsMoveTheirNamesakes)
{
    // Width 0 makes both sides equal; it must come from "Reverb Width" and
    // only from it.
    const struct
    {
        int destination;
        bool sidesEqual;
    } cases[] = { { destinationReverbWidth, true }, { destinationReverbLowCut, false } };
    // Both cases subtract 0.5. On the width, whose default is 0.5, that gives 0 and equal sides;
    // on the low cut, set to 0.5 below, it gives 0 and leaves the width where it was, so the sides
    // must differ.
    for (const auto& c : cases)
    {
        Plate plate;
        ModulationMatrix matrix;
        matrix.destinationValues[(size_t) c.destination] = -0.5;
        plate.effect.setModulation (&matrix);
        plate.set (" mix", 1.0f);
        plate.set (" lowcut", 0.5f);
        // The comparison starts at the first sample, so a width still gliding from 0.5 to 0 would
        // leave the sides unequal.
        plate.effect.prepare (0, sampleRate); // modulation followed at once
        auto input = silence (8820);
        input.left = noise (8820).left;
        const auto out = plate.processStereo (input, 441);
        EXPECT_EQ (out.left == out.right, c.sidesEqual) << c.destination;
    }

    Plate plate;
    ModulationMatrix matrix;
    matrix.destinationValues[destinationReverbMix] = 0.7;
    matrix.destinationValues[destinationReverbLowCut] = -0.25;
    matrix.destinationValues[destinationReverbWidth] = 0.9;
    plate.effect.setModulation (&matrix);
    plate.effect.prepare (0, sampleRate);
    // The current values are worked out while processing, so a short block has to run before they
    // are read.
    plate.processStereo (silence (16), 16);
    // The mix is read back from the host because parameters are stored on a 1/128 grid, and the
    // stored value need not be exactly 0.1.
    EXPECT_DOUBLE_EQ (plate.effect.getCurrentMix(), plate.host.getPlainValue ("MFX_RVB mix") + 0.7);
    // The default low cut of 1.0 less 0.25.
    EXPECT_DOUBLE_EQ (plate.effect.getCurrentLowCut(), 0.75);
    EXPECT_DOUBLE_EQ (plate.effect.getCurrentWidth(), 1.0); // 0.5 + 0.9, limited
}

// Two plates whose modulators drew the same seeds.
struct SeededPlates
{
    SeededPlates()
    {
        // The seed is set again right before each plate is made. Any other draw from std::rand
        // between the two lines would give the plates different modulators.
        std::srand (11);
        a = std::make_unique<Plate>();
        std::srand (11);
        b = std::make_unique<Plate>();
    }
    // Pointers, because plates held as direct members would be built before the constructor's body
    // could set the seed.
    std::unique_ptr<Plate> a, b;
};

TEST (PlateReverb, SoundsTheSameWhateverTheBlockSizeAndEmptyCallsChangeNothing)
{
    SeededPlates plates;
    for (auto* plate : { plates.a.get(), plates.b.get() })
    {
        plate->set (" mix", 0.6f);
        plate->set (" decay", 0.9f);
        plate->set (" lowcut", 0.2f);
        plate->settle();
    }
    const auto input = noise (20000, 5);
    const auto inBlocksOf32 = plates.a->processStereo (input, 32);

    auto signal = input;
    float untouched = 123.0f;
    for (size_t start = 0; start < signal.left.size(); start += 1000)
    {
        // Empty calls come before each real block and go to this plate only, so any state they
        // moved would make its output differ from the other's.
        plates.b->effect.processStereo (&untouched, &untouched, &untouched, &untouched, 0);
        plates.b->effect.processMono (&untouched, &untouched, 0);
        const int count = (int) std::min<size_t> (1000, signal.left.size() - start);
        // Input and output are the same buffers here, so the comparison also covers processing in
        // place, in blocks far longer than the ramp.
        plates.b->effect.processStereo (signal.left.data() + start, signal.right.data() + start,
                                        signal.left.data() + start, signal.right.data() + start, count);
    }
    EXPECT_EQ (untouched, 123.0f);
    // Exact equality, not a tolerance: filters, modulators and ramps must advance per sample and
    // not per call.
    EXPECT_EQ (signal.left, inBlocksOf32.left);
    EXPECT_EQ (signal.right, inBlocksOf32.right);
}

TEST (PlateReverb, ResetEmptiesTheTailAndAFullResetKeepsItOn)
{
    Plate plate;
    plate.set (" mix", 1.0f);
    plate.set (" lowcut", 0.0f);
    plate.settle();
    plate.processStereo (noise (22050), 512);
    plate.effect.reset();
    // Mix is 1 and the input silent, so whatever is heard here is the tail that reset should have
    // emptied.
    EXPECT_LT (peakOf (plate.processStereo (silence (4096), 512).left), 1e-6f);

    plate.processStereo (noise (22050), 512);
    plate.effect.reset(); // the synth's reset of all effects
    plate.effect.restart();
    const auto out = plate.processStereo (silence (4096), 512);
    EXPECT_LT (peakOf (out.left), 1e-6f);
    // The silence just checked would also come from a plate that had been switched off; new noise
    // tells the two apart.
    const auto back = plate.processStereo (noise (22050), 512);
    EXPECT_GT (rmsOf (back.left, 11025), 0.02); // on at once, the tail building again
}

TEST (PlateReverb, ABadInputSampleNeitherSilencesNorStays)
{
    Plate plate;
    plate.set (" mix", 0.5f);
    plate.set (" lowcut", 0.0f);
    plate.settle();
    auto input = noise (44100);
    input.left[100] = std::numeric_limits<float>::quiet_NaN();
    input.right[200] = std::numeric_limits<float>::infinity();
    input.left[300] = -std::numeric_limits<float>::infinity();
    // The three bad samples fall into the first block of 512, which leaves nearly the whole second
    // to show whether they stay in the loops. At mix 0.5 the dry share is checked along with the
    // wet one.
    const auto out = plate.processStereo (input, 512);
    EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
    EXPECT_GT (rmsOf (out.left, 22050), 0.05);
    // The input still holds its NaN and its negative infinity, so the mono call meets them as
    // well.
    EXPECT_TRUE (allFinite (plate.processMono (input.left, 256)));
}

// The mist reverb first, then the plate, as the synth creates them; then
// the tree takes its state and the plate shares its controls again, as the
// processor does.
struct BothReverbs
{
    BothReverbs()
    {
        mist.init_parameters (&host.tree, controllers, "MFX_SHM");
        plate.init_parameters (&host.tree, controllers, "MFX_RVB");
        // These texts are taken before the tree gets its state, so a test can tell the values at
        // creation from those after sharing.
        mixAfterCreation = text ("MFX_SHM mix");
        enableAfterCreation = text ("MFX_SHM enable");
        host.finishCreation();
        plate.shareMixAndSwitch();
    }
    juce::String text (const char* id) { return host.parameter (id).getCurrentValueAsText(); }

    // The host comes first so that it is destroyed last: both effects were given a pointer to its
    // tree.
    ParameterTreeHost host;
    MidiControllerMap controllers;
    Shimmer_processor mist;
    Reverb_processor plate;
    juce::String mixAfterCreation, enableAfterCreation;
};

TEST (SharedReverbControls, ThePlatesMixAndSwitchAreCopiedIntoTheMistsOnly)
{
    BothReverbs reverbs;
    EXPECT_EQ (reverbs.mixAfterCreation, "0.10");
    EXPECT_EQ (reverbs.enableAfterCreation, "On");
    EXPECT_EQ (reverbs.text ("MFX_SHM mix"), "0.10");
    EXPECT_EQ (reverbs.text ("MFX_SHM enable"), "On");
    EXPECT_EQ (reverbs.text ("MFX_RVB mix"), "0.10");

    reverbs.host.setPlainValue ("MFX_RVB mix", 0.6f);
    EXPECT_FLOAT_EQ (reverbs.host.getPlainValue ("MFX_SHM mix"), reverbs.host.getPlainValue ("MFX_RVB mix"));
    reverbs.host.setPlainValue ("MFX_RVB enable", 0.0f);
    EXPECT_EQ (reverbs.text ("MFX_SHM enable"), "Off");
    float sample = 0.25f;
    // The switch reaches the mist's parameter at once, but isEnabled follows only when the mist
    // next processes, if only for one sample.
    reverbs.mist.processMono (&sample, &sample, 1); // the mist applies what it heard
    EXPECT_FALSE (reverbs.mist.isEnabled());

    // Now the other direction: the mist's own controls move and the plate's must keep what they
    // had.
    reverbs.host.setPlainValue ("MFX_SHM mix", 0.2f);
    reverbs.host.setPlainValue ("MFX_SHM enable", 1.0f);
    // 0.6 * 128 = 76.8, which rounds to 77, and 77 / 128 = 0.6015625.
    EXPECT_FLOAT_EQ (reverbs.host.getPlainValue ("MFX_RVB mix"), 0.6015625f); // 0.6 on the 1/128 grid
    EXPECT_EQ (reverbs.text ("MFX_RVB enable"), "Off");
}

TEST (SharedReverbControls, ParametersHaveTheirIdsNamesFlagsAndTexts)
{
    BothReverbs reverbs;
    struct Case
    {
        const char* id;
        const char* name;
        const char* label;
        const char* defaultText;
        bool meta, automatable;
    };
    // All six plate parameters are listed, and five of the mist's eleven. The plate's mix and
    // switch are meta parameters, the host's sign that moving them changes other parameters too.
    const Case cases[] = {
        { "MFX_RVB mix", "MFX_RVB Mix", "%", "0.10", true, true },
        { "MFX_RVB decay", "MFX_RVB Decay", "%", "0.70", false, true },
        { "MFX_RVB predelay", "MFX_RVB Pre Delay", "%", "0.00", false, true },
        { "MFX_RVB lowcut", "MFX_RVB Low Cut", "%", "1.00", false, true },
        { "MFX_RVB width", "MFX_RVB Width", "%", "0.50", false, true },
        { "MFX_RVB enable", "MFX_RVB Enable", "", "On", true, true },
        { "MFX_SHM position", "MFX_SHM Position", "%", "0.00", false, true },
        { "MFX_SHM pitch", "MFX_SHM Pitch", "", "0.00", false, true },
        { "MFX_SHM density", "MFX_SHM Density", "%", "0.99", false, true },
        { "MFX_SHM enable", "MFX_SHM Enable", "", "On", true, false },
        { "MFX_SHM reverb", "MFX_SHM Reverb", "%", "0.50", false, true },
    };
    for (const auto& c : cases)
    {
        auto& p = reverbs.host.parameter (c.id);
        EXPECT_EQ (p.getName (100), c.name);
        EXPECT_EQ (p.getLabel(), c.label) << c.id;
        EXPECT_EQ (p.getCurrentValueAsText(), c.defaultText) << c.id;
        EXPECT_EQ (p.isMetaParameter(), c.meta) << c.id;
        EXPECT_EQ (p.isAutomatable(), c.automatable) << c.id;
    }
    EXPECT_EQ (reverbs.plate.getNumParameters(), 6);
    EXPECT_EQ (reverbs.mist.getNumParameters(), 11);
    // Whole semitones only.
    auto& pitch = reverbs.host.parameter ("MFX_SHM pitch");
    // Each text goes to the 0 to 1 range and back: 12.4 lands on the whole semitone 12, and -60
    // stops at the lower end, -48.
    EXPECT_FLOAT_EQ (pitch.convertFrom0to1 (pitch.getValueForText ("12")), 12.0f);
    EXPECT_FLOAT_EQ (pitch.convertFrom0to1 (pitch.getValueForText ("12.4")), 12.0f);
    EXPECT_FLOAT_EQ (pitch.convertFrom0to1 (pitch.getValueForText ("-60")), -48.0f);
}

} // namespace
