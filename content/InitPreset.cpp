/*
 * Supplies the text of the INIT preset as an XML document compiled into the program, so no file
 * has to be found or read to get it. The text sits in one constant private to this source, and
 * PresetManager hands it out as a string without parsing or checking it. It is data, not code: a
 * mistake in an id, a value or a tag compiles without complaint and shows only when something
 * reads the document. The elements run in a fixed order: the parameters, the envelope curves, the
 * LFO curves, the modulation matrix and last the models element, which is empty here because
 * nothing is embedded.
 */
#include "content/PresetManager.h"

// The built-in INIT preset: the default sound and the model of the order in
// which documents list their elements.

namespace vost
{

namespace
{
// The XML declaration follows the opening delimiter directly, because XML allows nothing before
// it, not even a line break. The raw literal lets the attribute quotes stand unescaped and ends
// only at the INIT delimiter. When editing a curve, keep its size equal to its number of segments
// and start a segment at the value where the previous one ended. The lengths add up as well: an
// LFO curve has 10432 + 11828 + 11400 + 10440 = 44100 samples, and the three-part transform curve
// of source 17 has 19 + 87 + 21 = 127, the same span as the single-segment ones.
const char* const initPresetText = R"INIT(<?xml version="1.0" encoding="UTF-8"?>

<tevarind2_preset version="1.0" name="INIT" category="Synth">
  <param id="MM row" value="21"/>
  <param id="MM0 enable" value="On"/>
  <param id="MM0 destination" value="Morph Vector Y"/>
  <param id="MM0 intensity" value="1.00"/>
  <param id="MM1 enable" value="On"/>
  <param id="MM1 destination" value="VCA Lev"/>
  <param id="MM1 intensity" value="1.00"/>
  <param id="MM2 enable" value="On"/>
  <param id="MM2 destination" value="Pitch"/>
  <param id="MM2 intensity" value="1.00"/>
  <param id="MM3 enable" value="On"/>
  <param id="MM3 destination" value="Morph Vector Y"/>
  <param id="MM3 intensity" value="1.00"/>
  <param id="MM4 enable" value="On"/>
  <param id="MM4 destination" value="Morph Vector Y"/>
  <param id="MM4 intensity" value="1.00"/>
  <param id="MM0 cc" value="14.00"/>
  <param id="MM1 cc" value="15.00"/>
  <param id="MM2 cc" value="16.00"/>
  <param id="MM3 cc" value="17.00"/>
  <param id="MM freq" value="1.03"/>
  <param id="MM freq sync" value="1/16"/>
  <param id="MM sync" value="Off"/>
  <param id="LFO1 freq" value="0.97"/>
  <param id="LFO1 freq sync" value="1/16"/>
  <param id="LFO1 sync" value="Off"/>
  <param id="LFO1 reset" value="Off"/>
  <param id="EG1 attack" value="0"/>
  <param id="EG1 decay" value="0"/>
  <param id="EG1 sustain" value="1.00"/>
  <param id="EG1 release" value="100"/>
  <param id="EG1 legato" value="Off"/>
  <param id="LFO2 freq" value="0.97"/>
  <param id="LFO2 freq sync" value="1/16"/>
  <param id="LFO2 sync" value="Off"/>
  <param id="LFO2 reset" value="Off"/>
  <param id="EG2 attack" value="0"/>
  <param id="EG2 decay" value="0"/>
  <param id="EG2 sustain" value="1.00"/>
  <param id="EG2 release" value="100"/>
  <param id="EG2 legato" value="Off"/>
  <param id="LFO3 freq" value="0.97"/>
  <param id="LFO3 freq sync" value="1/16"/>
  <param id="LFO3 sync" value="Off"/>
  <param id="LFO3 reset" value="Off"/>
  <param id="EG3 attack" value="0"/>
  <param id="EG3 decay" value="0"/>
  <param id="EG3 sustain" value="1.00"/>
  <param id="EG3 release" value="100"/>
  <param id="EG3 legato" value="Off"/>
  <param id="LFO4 freq" value="0.97"/>
  <param id="LFO4 freq sync" value="1/16"/>
  <param id="LFO4 sync" value="Off"/>
  <param id="LFO4 reset" value="Off"/>
  <param id="EG4 attack" value="0"/>
  <param id="EG4 decay" value="0"/>
  <param id="EG4 sustain" value="1.00"/>
  <param id="EG4 release" value="100"/>
  <param id="EG4 legato" value="Off"/>
  <param id="FLT1 mode" value="0.00"/>
  <param id="FLT1 bp" value="Off"/>
  <param id="FLT1 4pole" value="Off"/>
  <param id="FLT1 cutoff" value="19969"/>
  <param id="FLT1 res" value="0.00"/>
  <param id="MASTER level" value="+0.00 dB"/>
  <param id="MASTER pan" value="0.00"/>
  <param id="MASTER coarse" value="0"/>
  <param id="MASTER fine" value="0"/>
  <param id="bendup" value="48"/>
  <param id="benddown" value="48"/>
  <param id="bpm" value="120"/>
  <param id="polyphony" value="poly"/>
  <param id="midi mode" value="MIDI"/>
  <param id="ribbon octave" value="4"/>
  <param id="ribbon snap" value="On"/>
  <param id="ribbon pitch lock" value="Off"/>
  <param id="ribbon auto octave" value="Off"/>
  <param id="ribbon scale" value="chromatic"/>
  <param id="ribbon root note" value="C"/>
  <param id="ribbon base note" value="B"/>
  <param id="ribbon speed" value="0.25"/>
  <param id="ribbon width" value="13"/>
  <param id="ribbon height" value="1"/>
  <param id="models" value="2"/>
  <param id="model1" value="/Synth/Saw Lead"/>
  <param id="model2" value="/Synth/Thick Saws"/>
  <param id="model3" value="/Synth/Thick Saws"/>
  <param id="model4" value="/Synth/Sparkle"/>
  <param id="model1_amp" value="1.00"/>
  <param id="model2_amp" value="1.00"/>
  <param id="model3_amp" value="1.00"/>
  <param id="model4_amp" value="1.00"/>
  <param id="portamento" value="0"/>
  <param id="portamento control" value="Off"/>
  <param id="morph linear" value="On"/>
  <param id="vector x" value="0.00"/>
  <param id="vector y" value="0.00"/>
  <param id="MFX reverb type" value="0.00"/>
  <param id="display blobby" value="1.00"/>
  <param id="display frets" value="On"/>
  <param id="display note names" value="On"/>
  <param id="display blobby colour" value="1.00"/>
  <param id="display blobby size" value="0.00"/>
  <param id="ARP enabled" value="Off"/>
  <param id="ARP direction" value="Up"/>
  <param id="ARP octave" value="1 OCT"/>
  <param id="ARP division" value="1/8"/>
  <param id="ARP latch" value="Lat Off"/>
  <param id="ARP swing" value="0.00"/>
  <param id="ARP length" value="4"/>
  <param id="ARP track" value="1"/>
  <param id="ARP ratchet" value="0"/>
  <param id="ARP chance" value="0.00"/>
  <param id="ARP State 0" value="On"/>
  <param id="ARP Velocity 0" value="0.50"/>
  <param id="ARP Pitch 0" value="0.00"/>
  <param id="ARP CC1 0" value="0.00"/>
  <param id="ARP CC2 0" value="0.00"/>
  <param id="ARP Duration 0" value="1/16"/>
  <param id="ARP Expr 0" value="0.50"/>
  <param id="ARP State 1" value="On"/>
  <param id="ARP Velocity 1" value="0.50"/>
  <param id="ARP Pitch 1" value="0.00"/>
  <param id="ARP CC1 1" value="0.00"/>
  <param id="ARP CC2 1" value="0.00"/>
  <param id="ARP Duration 1" value="1/16"/>
  <param id="ARP Expr 1" value="0.50"/>
  <param id="ARP State 2" value="On"/>
  <param id="ARP Velocity 2" value="0.50"/>
  <param id="ARP Pitch 2" value="0.00"/>
  <param id="ARP CC1 2" value="0.00"/>
  <param id="ARP CC2 2" value="0.00"/>
  <param id="ARP Duration 2" value="1/16"/>
  <param id="ARP Expr 2" value="0.50"/>
  <param id="ARP State 3" value="On"/>
  <param id="ARP Velocity 3" value="0.50"/>
  <param id="ARP Pitch 3" value="0.00"/>
  <param id="ARP CC1 3" value="0.00"/>
  <param id="ARP CC2 3" value="0.00"/>
  <param id="ARP Duration 3" value="1/16"/>
  <param id="ARP Expr 3" value="0.50"/>
  <param id="ARP State 4" value="On"/>
  <param id="ARP Velocity 4" value="0.50"/>
  <param id="ARP Pitch 4" value="0.00"/>
  <param id="ARP CC1 4" value="0.00"/>
  <param id="ARP CC2 4" value="0.00"/>
  <param id="ARP Duration 4" value="1/16"/>
  <param id="ARP Expr 4" value="0.50"/>
  <param id="ARP State 5" value="On"/>
  <param id="ARP Velocity 5" value="0.50"/>
  <param id="ARP Pitch 5" value="0.00"/>
  <param id="ARP CC1 5" value="0.00"/>
  <param id="ARP CC2 5" value="0.00"/>
  <param id="ARP Duration 5" value="1/16"/>
  <param id="ARP Expr 5" value="0.50"/>
  <param id="ARP State 6" value="On"/>
  <param id="ARP Velocity 6" value="0.50"/>
  <param id="ARP Pitch 6" value="0.00"/>
  <param id="ARP CC1 6" value="0.00"/>
  <param id="ARP CC2 6" value="0.00"/>
  <param id="ARP Duration 6" value="1/16"/>
  <param id="ARP Expr 6" value="0.50"/>
  <param id="ARP State 7" value="On"/>
  <param id="ARP Velocity 7" value="0.50"/>
  <param id="ARP Pitch 7" value="0.00"/>
  <param id="ARP CC1 7" value="0.00"/>
  <param id="ARP CC2 7" value="0.00"/>
  <param id="ARP Duration 7" value="1/16"/>
  <param id="ARP Expr 7" value="0.50"/>
  <param id="ARP State 8" value="On"/>
  <param id="ARP Velocity 8" value="0.50"/>
  <param id="ARP Pitch 8" value="0.00"/>
  <param id="ARP CC1 8" value="0.00"/>
  <param id="ARP CC2 8" value="0.00"/>
  <param id="ARP Duration 8" value="1/16"/>
  <param id="ARP Expr 8" value="0.50"/>
  <param id="ARP State 9" value="On"/>
  <param id="ARP Velocity 9" value="0.50"/>
  <param id="ARP Pitch 9" value="0.00"/>
  <param id="ARP CC1 9" value="0.00"/>
  <param id="ARP CC2 9" value="0.00"/>
  <param id="ARP Duration 9" value="1/16"/>
  <param id="ARP Expr 9" value="0.50"/>
  <param id="ARP State 10" value="On"/>
  <param id="ARP Velocity 10" value="0.50"/>
  <param id="ARP Pitch 10" value="0.00"/>
  <param id="ARP CC1 10" value="0.00"/>
  <param id="ARP CC2 10" value="0.00"/>
  <param id="ARP Duration 10" value="1/16"/>
  <param id="ARP Expr 10" value="0.50"/>
  <param id="ARP State 11" value="On"/>
  <param id="ARP Velocity 11" value="0.50"/>
  <param id="ARP Pitch 11" value="0.00"/>
  <param id="ARP CC1 11" value="0.00"/>
  <param id="ARP CC2 11" value="0.00"/>
  <param id="ARP Duration 11" value="1/16"/>
  <param id="ARP Expr 11" value="0.50"/>
  <param id="ARP State 12" value="On"/>
  <param id="ARP Velocity 12" value="0.50"/>
  <param id="ARP Pitch 12" value="0.00"/>
  <param id="ARP CC1 12" value="0.00"/>
  <param id="ARP CC2 12" value="0.00"/>
  <param id="ARP Duration 12" value="1/16"/>
  <param id="ARP Expr 12" value="0.50"/>
  <param id="ARP State 13" value="On"/>
  <param id="ARP Velocity 13" value="0.50"/>
  <param id="ARP Pitch 13" value="0.00"/>
  <param id="ARP CC1 13" value="0.00"/>
  <param id="ARP CC2 13" value="0.00"/>
  <param id="ARP Duration 13" value="1/16"/>
  <param id="ARP Expr 13" value="0.50"/>
  <param id="ARP State 14" value="On"/>
  <param id="ARP Velocity 14" value="0.50"/>
  <param id="ARP Pitch 14" value="0.00"/>
  <param id="ARP CC1 14" value="0.00"/>
  <param id="ARP CC2 14" value="0.00"/>
  <param id="ARP Duration 14" value="1/16"/>
  <param id="ARP Expr 14" value="0.50"/>
  <param id="ARP State 15" value="On"/>
  <param id="ARP Velocity 15" value="0.50"/>
  <param id="ARP Pitch 15" value="0.00"/>
  <param id="ARP CC1 15" value="0.00"/>
  <param id="ARP CC2 15" value="0.00"/>
  <param id="ARP Duration 15" value="1/16"/>
  <param id="ARP Expr 15" value="0.50"/>
  <param id="MFX_DS mix" value="0.00"/>
  <param id="MFX_DS mode" value="Soft Clip"/>
  <param id="MFX_DS overdrive" value="0.00"/>
  <param id="MFX_DS saturation" value="0.00"/>
  <param id="MFX_DS gain" value="+0.00 dB"/>
  <param id="MFX_DS enable" value="Off"/>
  <param id="MFX_CHR mix" value="0.00"/>
  <param id="MFX_CHR rate" value="0.70"/>
  <param id="MFX_CHR depth" value="13"/>
  <param id="MFX_CHR crossmix" value="300"/>
  <param id="MFX_CHR hicut" value="500"/>
  <param id="MFX_CHR level" value="8"/>
  <param id="MFX_CHR enable" value="Off"/>
  <param id="MFX_DLY mix" value="0.00"/>
  <param id="MFX_DLY delay left" value="500"/>
  <param id="MFX_DLY delay left sync" value="1/16"/>
  <param id="MFX_DLY delay right" value="500"/>
  <param id="MFX_DLY delay right sync" value="1/16"/>
  <param id="MFX_DLY feedback" value="30"/>
  <param id="MFX_DLY sync left" value="Off"/>
  <param id="MFX_DLY sync right" value="Off"/>
  <param id="MFX_DLY enable" value="Off"/>
  <param id="MFX_SHM mix" value="0.00"/>
  <param id="MFX_SHM position" value="0.00"/>
  <param id="MFX_SHM size" value="0.50"/>
  <param id="MFX_SHM pitch" value="0.00"/>
  <param id="MFX_SHM density" value="0.99"/>
  <param id="MFX_SHM texture" value="0.70"/>
  <param id="MFX_SHM feedback" value="0.00"/>
  <param id="MFX_SHM blend" value="0.50"/>
  <param id="MFX_SHM enable" value="Off"/>
  <param id="MFX_SHM spread" value="0.00"/>
  <param id="MFX_SHM reverb" value="0.50"/>
  <param id="MFX_RVB mix" value="0.00"/>
  <param id="MFX_RVB decay" value="1.00"/>
  <param id="MFX_RVB predelay" value="0.00"/>
  <param id="MFX_RVB lowcut" value="0.00"/>
  <param id="MFX_RVB width" value="1.00"/>
  <param id="MFX_RVB enable" value="Off"/>
  <eg_curve eg="0" size="4" sample_rate="44100.0">
    <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="0.0"/>
    <segment initialValue="1.0" finalValue="1.0" curvature="0.0" lengthSamples="0.0"/>
    <segment initialValue="1.0" finalValue="1.0" curvature="0.0" lengthSamples="-1.0"/>
    <segment initialValue="1.0" finalValue="0.0" curvature="0.0" lengthSamples="4409.99951171875"/>
  </eg_curve>
  <eg_curve eg="1" size="4" sample_rate="44100.0">
    <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="0.0"/>
    <segment initialValue="1.0" finalValue="1.0" curvature="0.0" lengthSamples="0.0"/>
    <segment initialValue="1.0" finalValue="1.0" curvature="0.0" lengthSamples="-1.0"/>
    <segment initialValue="1.0" finalValue="0.0" curvature="0.0" lengthSamples="4409.99951171875"/>
  </eg_curve>
  <eg_curve eg="2" size="4" sample_rate="44100.0">
    <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="0.0"/>
    <segment initialValue="1.0" finalValue="1.0" curvature="0.0" lengthSamples="0.0"/>
    <segment initialValue="1.0" finalValue="1.0" curvature="0.0" lengthSamples="-1.0"/>
    <segment initialValue="1.0" finalValue="0.0" curvature="0.0" lengthSamples="4409.99951171875"/>
  </eg_curve>
  <eg_curve eg="3" size="4" sample_rate="44100.0">
    <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="0.0"/>
    <segment initialValue="1.0" finalValue="1.0" curvature="0.0" lengthSamples="0.0"/>
    <segment initialValue="1.0" finalValue="1.0" curvature="0.0" lengthSamples="-1.0"/>
    <segment initialValue="1.0" finalValue="0.0" curvature="0.0" lengthSamples="4409.99951171875"/>
  </eg_curve>
  <lfo_curve lfo="0" size="4">
    <segment initialValue="0.5" finalValue="1.0" curvature="2.0" lengthSamples="10432.0"/>
    <segment initialValue="1.0" finalValue="0.5" curvature="-2.0" lengthSamples="11828.0"/>
    <segment initialValue="0.5" finalValue="0.0" curvature="2.0" lengthSamples="11400.0"/>
    <segment initialValue="0.0" finalValue="0.5" curvature="-2.0" lengthSamples="10440.0"/>
  </lfo_curve>
  <lfo_curve lfo="1" size="4">
    <segment initialValue="0.5" finalValue="1.0" curvature="2.0" lengthSamples="10432.0"/>
    <segment initialValue="1.0" finalValue="0.5" curvature="-2.0" lengthSamples="11828.0"/>
    <segment initialValue="0.5" finalValue="0.0" curvature="2.0" lengthSamples="11400.0"/>
    <segment initialValue="0.0" finalValue="0.5" curvature="-2.0" lengthSamples="10440.0"/>
  </lfo_curve>
  <lfo_curve lfo="2" size="4">
    <segment initialValue="0.5" finalValue="1.0" curvature="2.0" lengthSamples="10432.0"/>
    <segment initialValue="1.0" finalValue="0.5" curvature="-2.0" lengthSamples="11828.0"/>
    <segment initialValue="0.5" finalValue="0.0" curvature="2.0" lengthSamples="11400.0"/>
    <segment initialValue="0.0" finalValue="0.5" curvature="-2.0" lengthSamples="10440.0"/>
  </lfo_curve>
  <lfo_curve lfo="3" size="4">
    <segment initialValue="0.5" finalValue="1.0" curvature="2.0" lengthSamples="10432.0"/>
    <segment initialValue="1.0" finalValue="0.5" curvature="-2.0" lengthSamples="11828.0"/>
    <segment initialValue="0.5" finalValue="0.0" curvature="2.0" lengthSamples="11400.0"/>
    <segment initialValue="0.0" finalValue="0.5" curvature="-2.0" lengthSamples="10440.0"/>
  </lfo_curve>
  <mod_matrix>
    <mod_source source="0">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="1">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="2">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="3">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="4">
      <destinations>
        <destination destination_index="VCA Lev" mod_intensity="1.0" enabled="1" editable="0"/>
      </destinations>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="5">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="6">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="7">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="8">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="9">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="10">
      <destinations>
        <destination destination_index="VCA Lev" mod_intensity="1.0" enabled="1" editable="0"/>
      </destinations>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="11">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="12">
      <destinations>
        <destination destination_index="Morph Vector Y" mod_intensity="1.0" enabled="1" editable="1"/>
      </destinations>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="13">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="14">
      <destinations>
        <destination destination_index="Morph Vector Y" mod_intensity="1.0" enabled="1" editable="1"/>
      </destinations>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="15">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="16">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="17">
      <destinations>
        <destination destination_index="Morph Vector Y" mod_intensity="1.0" enabled="1" editable="1"/>
      </destinations>
      <transform_curve size="3">
        <segment initialValue="0.0" finalValue="0.0" curvature="0.0" lengthSamples="19.0"/>
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="87.0"/>
        <segment initialValue="1.0" finalValue="1.0" curvature="0.0" lengthSamples="21.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="18">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="19">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="20">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="21">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="22">
      <destinations>
        <destination destination_index="Pitch" mod_intensity="1.0" enabled="1" editable="0"/>
      </destinations>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
    <mod_source source="23">
      <destinations/>
      <transform_curve size="1">
        <segment initialValue="0.0" finalValue="1.0" curvature="0.0" lengthSamples="127.0"/>
      </transform_curve>
    </mod_source>
  </mod_matrix>
  <models/>
</tevarind2_preset>
)INIT";
} // namespace

// Needs no state of the manager and cannot fail, since the literal lives as long as the program.
// What comes back is text, so a caller that wants elements has to parse it, and changing the
// returned string leaves the built-in preset as it was. The release stages show how parameters and
// curves describe one sound twice: the last envelope segment lasts 4409.9995 samples, which at the
// stated sample_rate of 44100 is a tenth of a second, next to release parameters of 100. An edit
// to one side does not update the other.
juce::String PresetManager::getInitPresetText()
{
    // Reads up to the literal's terminating zero and decodes it as UTF-8, the encoding the XML
    // declaration names. The plain juce::String constructor for char pointers expects ASCII only,
    // so a preset edited to hold an accented name would come out wrong through it.
    return juce::String::fromUTF8 (initPresetText);
}

} // namespace vost
