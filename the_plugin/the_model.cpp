/*
 * Builds one plug-in instance's model in dependency order: strip states first, then the setup
 * values, modulation source kinds, synthesizer, voices and block chains, and finally the starting
 * patch. Each strip state enters itself in `_strip_registry`, and later steps walk that list to
 * fill in default properties and attach the strips to the state owner. The private init methods
 * are called from the constructor and rely on what earlier ones left behind, so moving a call can
 * leave a later one with a null pointer or a short list. Undo logging stays off until the starting
 * patch is in. Setup changes later reach the synthesizer through callbacks that write atomics.
 */
#include "the_plugin/the_model.h"

#include "blocks/block_chain.h"
#include "blocks/block_registry.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "core/plain_xml_file.h"
#include "core/the_vst.h"
#include "core/user_message.h"
#include "dsp/playhead.h"
#include "modulation/linear_curve_data.h"
#include "modulation/mod_src_adsr.h"
#include "modulation/mod_src_cfo.h"
#include "modulation/mod_src_exp.h"
#include "modulation/mod_src_keytrack.h"
#include "modulation/mseg.h"
#include "params/plugin_param.h"
#include "presets/preset_browser.h"
#include "presets/preset_collection.h"
#include "presets/tag_groups.h"
#include "resynth/nmf_set.h"
#include "state/ids.h"
#include "state/settings_file.h"
#include "state/vt_helpers.h"
#include "the_plugin/gravok_state_reducer.h"
#include "the_plugin/the_model_state_hooks.h"
#include "the_plugin/the_out.h"
#include "the_plugin/the_plugin_state.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"

#include <limits>

namespace tlvn
{

namespace the_model_detail
{
namespace
{
/** The parameters of an envelope source's default tree, in their order. */
const char* const envelope_param_ids[] = { "A", "D", "S", "R", "ratio_a", "ratio_dr", "adsr_amt" };

// Serves both the main and the plain envelope kind, so the two start with the same seven
// parameters and differ in their tree type.
juce::ValueTree envelope_default_tree (const juce::Identifier& type)
{
    auto tree = VTHelpers::make_unique_value_tree (type);
    for (const auto* id : envelope_param_ids)
        PluginParam::add_param (tree, id);
    return tree;
}

/** The LFO's initial wave: one sine-like cycle through five points. */
MSEGData default_lfo_shape()
{
    MSEGData shape;
    // Drops whatever points a new MSEGData brings, so the shape ends up with exactly the five
    // added below.
    shape.points.clearQuick();
    // The level goes from 0.5 up to 1 at a quarter, back to 0.5 at half, down to 0 at three
    // quarters and ends at 0.5. First and last level are equal, so the cycle repeats without a
    // jump.
    for (const auto& point : { MSEGPoint { 0.0f, 0.5f, -1.0f }, MSEGPoint { 0.25f, 1.0f, 1.0f },
                               MSEGPoint { 0.5f, 0.5f, -1.0f }, MSEGPoint { 0.75f, 0.0f, 1.0f },
                               MSEGPoint { 1.0f, 0.5f, 0.0f } })
        shape.points.add (point);
    return shape;
}

constexpr int lfo_default_snap = 8;
constexpr int num_browser_slots = 4;
} // namespace
} // namespace the_model_detail

TheModel::TheModel (TheProcessor& processor)
    : Model (processor)
    , _the_processor (processor)
    , _blocks (processor._blocks)
{
    // The undo log starts with the first user edit, not with the construction's own changes.
    _undo_manager->_log_new_transactions = false;

    _midi_scratch.ensureSize (midi_scratch_bytes);
    _tag_groups = std::make_shared<TagGroups>();
    _block_registry = std::make_shared<BlockRegistry>();

    // Each strip holds no more blocks than a load keeps of it.
    const auto make_strip = [this] (const juce::Identifier& name)
    {
        auto strip = std::make_shared<BlockStripState> (name, _state_lock, _undo_manager, this);
        strip->set_block_limit (GravokStateReducer::block_limit (name.toString()));
        return strip;
    };

    // Creation order is registry order. Moving one of these calls changes what get_strips()
    // returns and the order in which attach_parts() attaches the strips.
    _midi_strip = make_strip ("midi");
    _nmf_set_1 = std::make_shared<NMFSet> (false);
    _nmf_set_2 = std::make_shared<NMFSet> (false);
    _osc1_strip = make_strip ("osc1");
    _fil_strip = make_strip ("fil");
    _fx1_strip = make_strip ("fx1");

    _out = std::make_shared<TheOut> (*this);

    // The index counts from 0 and the name from 1: slot 0 holds "exp1".
    for (int n = 0; n < TheBlocks::num_exp_chains; ++n)
        _exp_strips[(size_t) n] = make_strip ("exp" + juce::String (n + 1));

    _plugin_state = std::make_shared<ThePluginState> (_undo_manager);

    _osc_param_templates = { "osc$_p0", "osc$_p1", "osc$_p2", "osc$_p3", "osc$_p4",    "osc$_p5",
                             "osc$_p6", "osc$_p7", "osc$_p8", "osc$_pos", "osc$_pA",   "osc$_pB",
                             "osc$_brass", "osc$_wtf", "osc$_gain", "osc$_pan", "osc$_smooth" };

    // Has to precede read_last_save_time(), which reports 0 while `_last_saved` is null.
    open_last_saved_file();

    // The group keeps the flag's address. `_tear_down` is declared ahead of the group and the
    // browser, so it is destroyed after those members.
    _collection_group = std::make_shared<PresetCollectionGroup> (&_tear_down);

    // Every state the owner applies from now on keeps fixed object ids and is reduced to what
    // this product holds.
    _state->_enforce_eternal_object_ids = true;
    TheModelStateHooks::install_state_reducer (*_state, *_block_registry, *_param_registry, *_mod_src_registry);

    for (int n = 1; n <= TheBlocks::num_cfo_chains; ++n)
        _cfo_strips.add (make_strip ("cfo" + juce::String (n)));

    // Waits until the LFO strips exist, because it walks `_strip_registry` and would miss any
    // strip created later.
    put_default_block_properties();

    TheModelStateHooks::connect_source_counts (*this, *_state, *this, _num_exp, _num_mac);

    init_preset_library();

    // Needed before init_the_synth(), which dereferences `_setups._the_setup` and copies its
    // values into the synthesizer.
    _setups.init_the_setup (*_state);

    log ("User/Author name: " + _author.get_name());

    register_mod_src_kinds();
    attach_parts();
    _undo_manager->clearUndoHistory();

    // These three build on each other: the first creates the voices, the second pushes the CPU
    // mode into them, the third gives each voice its oscillator and filter chain.
    init_synth();
    init_the_synth();
    init_chains();

    init_the_mod_sys (_synth.get(), _mod_src_provider.get(), _mod_src_registry.get(), _mod_strip_state.get());

    init_patch_folder();

    connect_sample_and_latency_reactions();

    read_last_save_time();

    // The factory's file when it is there and loads, else the copy inside the plug-in: a new
    // instance plays without anything installed beside the bundle.
    // It is the user's new patch, as the init patch is: unless it names an author of its own,
    // it carries the user's name, which a save then writes.
    const auto factory_patch = get_factory_default_patch();
    // Passed as the load's completion callback, so the author compared here is the one the patch
    // brought along. A patch that names someone else keeps that name.
    const auto author = [this] {
        if (_plugin_state != nullptr
            && ThePluginState::get_author_name (_plugin_state->get_value_tree()) == ThePluginState::default_author)
            make_user_the_author();
    };
    if (! factory_patch.existsAsFile())
        log ("No factory default patch installed - use the embedded one");
    // A missing file ends the test at the first operand, and a file that fails to load falls
    // through as well; both lead to the embedded patch. The `false` keeps the factory file from
    // becoming the current preset file.
    if (! factory_patch.existsAsFile() || ! set_plugin_state_from_file (factory_patch, false, {}, author))
        load_embedded_default_patch ({}, author);

    // Clearing comes before logging is switched on, so the first undo step is the user's and no
    // undo leads back to the state before the starting patch.
    _undo_manager->clearUndoHistory();
    _undo_manager->_log_new_transactions = true;

    startTimer (timer_interval_ms);

    TheModelStateHooks::connect_preset_metadata (*this, *_state, _plugin_state);
    // Connected after the starting patch was loaded, so that load neither sets off the panic
    // reaction nor counts in the usage statistics.
    connect_last_reactions();
}

// Checks the file, moves it away if it is rejected, then opens it. When the move fails too,
// `_last_saved` stays null and the instance runs without a stored save time.
void TheModel::open_last_saved_file()
{
    // The framework's reader must only ever see plain text; anything else is set aside, so the
    // next save starts a clean file.
    const auto file = TheVST::get_plugin_user_dir().getChildFile (last_saved_file_name);
    if (! PlainXmlFile::read (file, max_last_saved_file_size, "Last save").has_value())
    {
        // Picks a free name, so files set aside earlier are kept: if "last_saved.unreadable"
        // exists, the next one becomes "last_saved2.unreadable".
        const auto aside = file.getSiblingFile ("last_saved.unreadable").getNonexistentSibling (false);
        if (! file.moveFileTo (aside))
        {
            // Spaces become %20 so that the path after "file=" stays one unbroken word in the log
            // line.
            log_error ("Last save file stays unused: file=" + file.getFullPathName().replace (" ", "%20"));
            return;
        }
        log_error ("Last save file set aside: file=" + aside.getFullPathName().replace (" ", "%20"));
    }

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Each change restarts a three-second wait before the file is written, so several quick
    // changes cost one write.
    options.millisecondsBeforeSaving = 3000;
    _last_saved = std::make_unique<juce::PropertiesFile> (file, options);
}

// Pairs strips and definitions by name: the strip "fil" takes the default properties of a
// definition whose `_id` is "fil", and a strip without a match gets none. The null undo manager
// keeps these writes out of the undo history. Existing values are overwritten, so this belongs
// before any patch load.
void TheModel::put_default_block_properties()
{
    // Every declared block property sits on its strip's tree from the start, with its default,
    // so that stored patches and undo always find the key.
    for (auto* strip : _strip_registry)
        for (const auto& def : _blocks._all_defs)
            if (def != nullptr && def->_id == strip->_strip_type.toString())
                for (const auto& property : def->_default_properties)
                    strip->_tree.setProperty (property.name, property.value, nullptr);
}

void TheModel::init_preset_library()
{
    _tag_groups->add_product_groups();
    _collection_group->add_product_collections();
    // The browser is given "FAVED" by looking it up in the group, so the product's collections are
    // added first.
    _preset_browser = std::make_shared<PresetBrowser> (_collection_group->get_collection ("FAVED"), _collection_group,
                                                       &_tear_down, the_model_detail::num_browser_slots);
    _preset_browser->configure_for_product (*_tag_groups);
}

// Each kind is stored under its type id as text, together with the default tree and the factory
// function for its sources. The constructor calls this before init_the_mod_sys() receives the
// registry.
void TheModel::register_mod_src_kinds()
{
    auto& kinds = *_mod_src_registry;

    kinds.register_kind (ID::MAIN_ADSR_TYPE_ID.toString(),
                         { the_model_detail::envelope_default_tree (ID::MAIN_ADSR_TYPE_ID), "MAIN_ADSR", &ModSrcMainADSR::factory, true });

    kinds.register_kind (ID::EXPRESSION_TYPE_ID.toString(),
                         { VTHelpers::make_unique_value_tree (ID::EXPRESSION_TYPE_ID), "EXPRESSION", &ModSrcExp::factory,
                           false });

    auto lfo = VTHelpers::make_unique_value_tree (ID::CFO_TYPE_ID);
    lfo.setProperty (ID::MSEG_TYPE_ID, the_model_detail::default_lfo_shape().as_var(), nullptr);
    lfo.setProperty (ID::SNAP_TYPE_ID, the_model_detail::lfo_default_snap, nullptr);
    kinds.register_kind (ID::CFO_TYPE_ID.toString(), { lfo, "CFO", &ModSrcCFO::factory, true });

    auto keytrack = VTHelpers::make_unique_value_tree (ID::KEYTRACK_TYPE_ID);
    LinearCurveData curve;
    // The curve is initialised before create_var() turns it into the value stored in the default
    // tree.
    curve._init();
    keytrack.setProperty ("LINEAR_CURVE", curve.create_var(), nullptr);
    kinds.register_kind (ID::KEYTRACK_TYPE_ID.toString(), { keytrack, "KEYTRACK", &ModSrcKeytrack::factory, true });

    kinds.register_kind (ID::ADSR_TYPE_ID.toString(),
                         { the_model_detail::envelope_default_tree (ID::ADSR_TYPE_ID), "ADSR", &ModSrcADSR::factory, true });
}

void TheModel::attach_parts()
{
    // Covers the strips registered so far; one created after this call would not become part of
    // the saved state here.
    for (auto* strip : _strip_registry)
        _state->attach_part (strip);
    _state->attach_part (_mod_strip_state.get());
    _mod_strip_state->add_sanitizer (new MainAdsrSanitizer());
    _mod_strip_state->add_sanitizer (new ModSrcExpSanitizer());
    // The editor offers no more sources than a saved state keeps.
    _mod_strip_state->set_source_limit (&GravokStateReducer::max_sources_of_kind, _processor._user_message);
    _state->attach_part (_plugin_state.get());
    _state->attach_part (_modulation_registry.get());
}

void TheModel::init_synth()
{
    _synth = std::make_shared<TheSynth> (_num_voices, _mod_src_provider, _param_registry);

    // Lower zone of 15 member channels; per-note bends over 48 semitones, the master channel's
    // over 2. Pressure and timbre follow every note of a channel.
    juce::MPEZoneLayout layout;
    // Channel 1 is the zone's master and channels 2 to 16 are its members, which leaves no channel
    // for an upper zone.
    layout.setLowerZone (15, 48, 2);
    _synth->setZoneLayout (layout);
    _synth->setPressureTrackingMode (juce::MPEInstrument::allNotesOnChannel);
    _synth->setTimbreTrackingMode (juce::MPEInstrument::allNotesOnChannel);
    // With `false` the first sub-block of a render call may be shorter than the minimum, so an
    // event close to the start is not delayed.
    _synth->setMinimumRenderingSubdivisionSize (Synth::min_subblock, false);
    // The synthesizer borrows the playhead as a raw pointer and does not share its ownership.
    _synth->_playhead = _processor._playhead.get();

    for (int i = 0; i < _num_voices; ++i)
        _synth->add_voice (new TheVoice (*_synth, _param_registry.get()));
}

// Connects the callbacks for later changes, then applies the current values directly. Without that
// second half the synthesizer would keep its own initial values until the user moved a control.
// The voices must exist already, because the CPU mode is pushed into each.
void TheModel::init_the_synth()
{
    auto& setup = *_setups._the_setup;

    setup.master_tune._on_change.connect (this, [this] (double hz)
    {
        set_synth_pitch_of_A (hz);
        _processor.log ("Changed master_pitch of A to " + juce::String (hz) + " hz.");
    });
    setup.cpu_mode._on_change.connect (this, [this] (double mode) { set_synth_cpu_mode (mode); });
    setup.pb_range._on_change.connect (this, [this] (double range)
    {
        // Relaxed order is enough: the range is a single value, and no other data is published
        // along with it.
        _synth->_pb_range.store ((float) range, std::memory_order_relaxed);
        _processor.log ("Changed pitchbend range to " + juce::String (range) + " semitones.");
    });
    setup.glide_range._on_change.connect (this, [this] (double range)
    {
        _synth->_glide_range.store ((float) range, std::memory_order_relaxed);
        _processor.log ("Changed glide range to " + juce::String (range) + " semitones.");
    });

    // The values the setup holds now, silently.
    set_synth_pitch_of_A (setup.master_tune.get());
    set_synth_cpu_mode (setup.cpu_mode.get());
    _synth->_pb_range.store ((float) setup.pb_range.get(), std::memory_order_relaxed);
    _synth->_glide_range.store ((float) setup.glide_range.get(), std::memory_order_relaxed);
}

void TheModel::set_synth_pitch_of_A (double hz)
{
    const auto pitch = (float) hz;
    if (pitch != _synth->_pitch_of_A.load (std::memory_order_relaxed))
    {
        _synth->_pitch_of_A.store (pitch, std::memory_order_relaxed);
        _synth->on_master_pitch_of_A_changed();
    }
}

// The value is truncated, so 1.9 selects mode 1. The mode is kept in the synthesizer and also
// handed to each voice.
void TheModel::set_synth_cpu_mode (double mode)
{
    const auto n = (int) mode;
    _synth->_cpu_mode.store (n, std::memory_order_relaxed);
    for (auto* voice : _synth->_the_voices)
        voice->set_cpu_mode (n);
}

// Oscillator and filter chains are made once per voice, all from the same strip state: four voices
// give four oscillator chains that follow one strip. The MIDI, effect, expression and LFO chains
// exist once for the instance and get a null voice.
void TheModel::init_chains()
{
    auto& defs = _the_processor._blocks;

    _midi_chain = defs._midi_def->create_block_chain (*_midi_strip, nullptr, this);

    for (auto* voice : _synth->_the_voices)
        voice->_osc.set_chain (defs._osc1_def->create_block_chain (*_osc1_strip, voice, this));

    for (auto* voice : _synth->_the_voices)
        voice->_fil_chain = defs._fil_def->create_block_chain (*_fil_strip, voice, this);

    _fx1_chain = defs._fx1_def->create_block_chain (*_fx1_strip, nullptr, this);

    // One index serves definitions, strips and chains, so `_exp_defs` must hold at least as many
    // entries as `_exp_chains`.
    for (size_t n = 0; n < _exp_chains.size(); ++n)
        _exp_chains[n] = defs._exp_defs[n]->create_block_chain (*_exp_strips[n], nullptr, this);

    // Stops at the shorter of the two lists. Chains are appended in step with the strips, so index
    // 0 is the chain of "cfo1".
    for (int n = 0; n < defs._cfo_defs.size() && n < _cfo_strips.size(); ++n)
        _cfo_chains.add (defs._cfo_defs[n]->create_block_chain (*_cfo_strips[n], nullptr, this));

    // Comes last because both chains must have been created before the synthesizer receives them.
    _synth->set_chains (_midi_chain, _fx1_chain);
}

// Needs init_chains() to have run: before that the expression entries are null and no LFO chain is
// passed on. The expression loop expects `environment.exp_chains` to be at least as long as
// `_exp_chains`, while the LFO loop stops at the shorter side.
void TheModel::complete_mod_src_environment (ModSrcEnvironment& environment) const
{
    environment.setup = _setups._synth_setup;
    for (size_t n = 0; n < _exp_chains.size(); ++n)
        environment.exp_chains[n] = _exp_chains[n];
    for (int n = 0; n < _cfo_chains.size() && n < (int) environment.lfo_chains.size(); ++n)
        environment.lfo_chains[(size_t) n] = _cfo_chains[n];
}

void TheModel::init_patch_folder()
{
    // The platform's own file equality decides, so a folder that differs only in letter case is
    // another folder where the file system says so.
    const juce::File folder (_processor._settings.get_text (ID::USER_PATCH_SAVE_DIR));
    _uix_state._patch_folder.set (folder);
}

// Yields 0 without a properties file or a stored time. If the file on disk no longer passes the
// check, the reload is skipped and the value already in memory is used.
void TheModel::read_last_save_time()
{
    _last_save_time = 0;
    if (_last_saved == nullptr)
        return;

    // Another instance may have written it meanwhile; what it holds now must pass the gate too.
    if (PlainXmlFile::read (_last_saved->getFile(), max_last_saved_file_size, "Last save").has_value())
        _last_saved->reload();
    _last_save_time = parse_last_save_time (_last_saved->getValue (last_time_key, "0"));
}

// Reads digits up to the first other character: "1700abc" gives 1700, while "-5" and an empty text
// give 0. A number too large for 64 bits is held at the maximum instead of wrapping around.
juce::int64 TheModel::parse_last_save_time (const juce::String& text)
{
    juce::int64 value = 0;
    for (auto p = text.getCharPointer(); p.isDigit(); ++p)
    {
        const auto digit = (juce::int64) (*p - '0');
        // Tests before multiplying, since signed overflow is undefined. The maximum ends in 5807:
        // with 922337203685477580 read so far, a following 7 passes and gives exactly the maximum,
        // while an 8 is caught here.
        if (value > (std::numeric_limits<juce::int64>::max() - digit) / 10)
            return std::numeric_limits<juce::int64>::max();
        value = value * 10 + digit;
    }
    return value;
}

// Builds the path without looking at the disk, so a caller has to check that the file exists, as
// the constructor does.
juce::File TheModel::get_factory_default_patch()
{
    return TheVST::get_plugin_factory_dir().getChildFile ("FACTORY").getChildFile (factory_default_patch_name);
}

std::shared_ptr<ParamModulationRemover> TheModel::get_modulation_registry() const { return _modulation_registry; }

std::shared_ptr<Playhead> TheModel::get_playhead() const { return _processor._playhead; }

// The pointer is borrowed; the processor's smart pointer keeps the ownership.
UserMessageSink* TheModel::get_user_message() const { return _processor._user_message.get(); }

} // namespace tlvn
