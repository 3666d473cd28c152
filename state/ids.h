#pragma once

#include <juce_core/juce_core.h>

/** The keys of the instance's state tree: node types and property names that several files
    share. Their texts are stored in host projects and preset files and must never change.

    Each file that includes this header builds its own copies at static initialisation; JUCE
    interns identifier texts, so every copy equals every other one and any identifier built from
    the same text. Some keys are kept only because their texts are reserved. */
namespace tlvn::ID
{

const juce::Identifier INVALID ("INVALID");
const juce::Identifier PARTS ("PARTS");
const juce::Identifier DEFAULT_STATE ("DEFAULT_STATE");
const juce::Identifier DYN_PARAM ("DYN_PARAM");
const juce::Identifier APVTS_PARAM ("PARAM");
const juce::Identifier PARAM_ID ("id");
const juce::Identifier VALUE ("value");
const juce::Identifier OBJECT_ID ("object_id");
const juce::Identifier UNSAVED_STATE ("dirty");
const juce::Identifier PATCH_NAME_ID ("PATCH_NAME");
const juce::Identifier PATCH_FILENAME ("PATCH_FILENAME");
/** On the root of a host blob: the processor's bypass switch, 0 or 1. */
const juce::Identifier HOST_BYPASS ("HOST_BYPASS");
const juce::Identifier PARAM_TYPE_ID ("type_id");
const juce::Identifier FX_TREE ("fx_rack");
const juce::Identifier CHORUS_TYPE_ID ("CHORUS");
const juce::Identifier CLOUDS_TYPE_ID ("CLOUDS");
const juce::Identifier REVERB_TYPE_ID ("REVERB");
const juce::Identifier PHASER_TYPE_ID ("PHASER");
const juce::Identifier DELAY_TYPE_ID ("DELAY");
const juce::Identifier SHIMMER_TYPE_ID ("SHIMMER");
const juce::Identifier CHANNELEQ_TYPE_ID ("CHANNEL EQ");
const juce::Identifier POLY_CAP ("POLY_CAP");
const juce::Identifier MOD_SRC_INDEX ("MOD_SRC_INDEX");
const juce::Identifier MOD_SRC_TREE ("mod_strip");
const juce::Identifier RANDOM_TYPE_ID ("RANDOM");
const juce::Identifier LFO_TYPE_ID ("LFO");
const juce::Identifier CFO_TYPE_ID ("CFO");
const juce::Identifier MSEG_TYPE_ID ("MSEG");
const juce::Identifier SNAP_TYPE_ID ("SNAP");
const juce::Identifier VSNAP_TYPE_ID ("VSNAP");
const juce::Identifier STEP_SEQ_TYPE_ID ("STEPS");
const juce::Identifier MAIN_ADSR_TYPE_ID ("MAIN_ADSR");
const juce::Identifier ADSR_TYPE_ID ("ADSR");
const juce::Identifier KEYTRACK_TYPE_ID ("KEYTRACK");
const juce::Identifier PRESSURE_TYPE_ID ("PRESSURE");
const juce::Identifier SLIDE_TYPE_ID ("SLIDE");
const juce::Identifier STRIKE_TYPE_ID ("STRIKE");
const juce::Identifier LIFT_TYPE_ID ("LIFT");
const juce::Identifier CC_TYPE_ID ("CC");
const juce::Identifier GLIDE_TYPE_ID ("GLIDE");
const juce::Identifier PB_WHEEL_TYPE_ID ("PB WHEEL");
const juce::Identifier EXPRESSION_TYPE_ID ("EXP");
const juce::Identifier MIDI_TYPE_ID ("MIDI");
const juce::Identifier MIDI_CC_NUM_TYPE_ID ("CC_NUM");
const juce::Identifier MIDI_SOURCE_TYPE_ID ("MIDI_SRC");
const juce::Identifier MACRO_TYPE_ID ("MAC");
const juce::Identifier MATH_TYPE_ID ("MATH");
const juce::Identifier BEEF_CURVE_TYPE_ID ("BEEF_CURVE");
const juce::Identifier BEEF_CURVE_TARGET_ID ("CURVE_TARGET");
const juce::Identifier MODULATIONS_TREE ("MODS");
const juce::Identifier MODULATION_TYPE_ID ("MOD");
const juce::Identifier MOD_SRC_OBJECT_ID ("mod_src_uuid");
const juce::Identifier MOD_DEST_OBJECT_ID ("mod_dest_uuid");
const juce::Identifier BLOCK_VT ("BLOCK_VT");
const juce::Identifier BLOCK_IID ("BLOCK_IID");
const juce::Identifier BLOCK_TID ("BLOCK_TID");
const juce::Identifier BLOCK_NAME ("BLOCK_NAME");
const juce::Identifier SHORT_NAME ("SHORT_NAME");
const juce::Identifier INSTANCE ("INSTANCE");

// Keys of the user's settings file, shared by every instance. Lookups ignore the keys' case.
const juce::Identifier DISABLE_OPEN_GL ("DISABLE_OPEN_GL");
const juce::Identifier DEFAULT_UI_SCALE ("DEFAULT_UI_SCALE");
const juce::Identifier IGNORE_STORED_UI_SIZE ("IGNORE_STORED_UI_SIZE");
const juce::Identifier REMEMBER_UI_DIMENSIONS ("REMEMBER_UI_DIMENSIONS");
const juce::Identifier INIT_PATCH ("INIT_PATCH");
const juce::Identifier LAST_AUDIO_IMPORT_DIR ("LAST_AUDIO_IMPORT_DIR");
const juce::Identifier LAST_TUTORIAL ("LAST_TUTORIAL");
const juce::Identifier LAST_USER_PRESET_SUBDIR ("LAST_USER_PRESET_SUBDIR");
const juce::Identifier SHOW_TOOLTIPS ("SHOW_TOOLTIPS");
const juce::Identifier USER_PATCH_SAVE_DIR ("USER_PATCH_SAVE_DIR");
const juce::Identifier HIGH_CONTRAST_MODE ("HighContrastMode");
// Reserved settings keys: nothing reads or writes them, but their texts stay taken.
const juce::Identifier SAVE_ON_NAME_CHANGE ("SAVE_ON_NAME_CHANGE");
const juce::Identifier DISABLE_AUTOINSTALL_PACKS ("DISABLE_AUTOINSTALL_PACKS");
const juce::Identifier CUT_TAIL_AT_DAW_STOP ("CUT_TAIL_AT_DAW_STOP");
const juce::Identifier USER_PATCH_DIRS ("USER_PATCH_DIRS");
const juce::Identifier SORT_PATCHES_STRICTLY_ALPHABETICAL ("SORT_PATCHES_STRICTLY_ALPHABETICAL");

/** True for the kinds of modulation source whose object ids are their kind and index, as in
    "CFO_2". */
inline bool has_fixed_object_ids (const juce::Identifier& kind)
{
    return kind == CFO_TYPE_ID || kind == EXPRESSION_TYPE_ID || kind == MATH_TYPE_ID || kind == MACRO_TYPE_ID
           || kind == MIDI_TYPE_ID;
}

} // namespace tlvn::ID
