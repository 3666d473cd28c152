/*
 * Keeps the list of live modulation sources and forwards note and sub-block events to them. Adding
 * or removing a source copies the newest list, edits the copy and publishes it; the audio thread
 * adopts a published list when it next reads one. A synthesizer sub-block begins with
 * AT_start_synth_subblock, which runs the sources' own start and gathers those with voice work.
 * The voice hooks of that sub-block reuse this selection, and fall back to the whole list when
 * AT_walk_for finds that it does not apply.
 */
#include "modulation/mod_src_provider.h"

#include "core/the_log.h"
#include "params/voice.h"

#include <set>

namespace tlvn
{

ModSrcProvider::ModSrcProvider (std::shared_ptr<IModSys> mod_sys)
    : _mod_sys (std::move (mod_sys))
{
    if (_mod_sys != nullptr)
        _mod_sys->_mod_src_provider = this;
    _mod_srcs.init_with (std::make_shared<SourceList>());
}

ModSrcProvider::~ModSrcProvider()
{
    unlink_from_all();
    // Another provider may have entered itself in the same record since, so the entry is cleared
    // only while it still points here.
    if (_mod_sys != nullptr && _mod_sys->_mod_src_provider == this)
        _mod_sys->_mod_src_provider = nullptr;
}

void ModSrcProvider::add_mod_src (std::shared_ptr<IModSrc> source)
{
    if (source == nullptr)
        return;

    // The copy is taken from the newest published list, not from the one the audio thread has
    // adopted, so two changes in quick succession both survive.
    const auto newest = _mod_srcs.get_next();
    auto list = std::make_shared<SourceList> (newest != nullptr ? *newest : SourceList {});
    list->add (source);
    // Registration comes before publication, so the source already has the sample counter when the
    // audio thread can first reach it.
    source->on_registration (&_sample_counter);
    _mod_srcs.set_next (list);
}

void ModSrcProvider::remove_mod_src (const std::shared_ptr<IModSrc>& source)
{
    const auto newest = _mod_srcs.get_next();
    auto list = std::make_shared<SourceList> (newest != nullptr ? *newest : SourceList {});
    list->removeAllInstancesOf (source);
    _mod_srcs.set_next (list);
}

std::shared_ptr<IModSrc> ModSrcProvider::find_mod_src (const juce::String& object_id) const
{
    if (const auto list = _mod_srcs.get_next())
        for (const auto& source : *list)
            if (source != nullptr && source->_object_id == object_id)
                return source;
    return {};
}

std::shared_ptr<IModSrc> ModSrcProvider::get_mod_src (const juce::String& object_id) const
{
    auto source = find_mod_src (object_id);
    if (source == nullptr)
        TheLog::log_static_error ("ModSrcProvider::get_mod_src failed to find mod_src=" + object_id);
    return source;
}

int ModSrcProvider::smallest_unused_mod_src_index (const juce::String& type_id) const
{
    std::set<int> used;
    if (const auto list = _mod_srcs.get_next())
        for (const auto& source : *list)
            if (source != nullptr && source->get_type() == type_id)
                used.insert (source->_mod_src_index);

    // Counting starts at 1 and fills gaps: with 1, 2 and 4 in use for this type, n stops at 3.
    int n = 1;
    while (used.count (n) != 0)
        ++n;
    return n;
}

void ModSrcProvider::on_note_stopped (Voice* voice) noexcept
{
    AT_for_each ([voice] (IModSrc& source) { source.on_note_stopped (voice); });
}

void ModSrcProvider::AT_start_synth_subblock (std::uint64_t subblock, int num_samples) noexcept
{
    auto& walk = _AT_walk;
    // Zero marks the walk as void, so an early return below leaves no selection from an earlier
    // sub-block for a voice to pick up.
    walk.subblock = 0;
    auto* list = _mod_srcs.AT_adopt();
    if (list == nullptr)
        return;

    // Each source is asked right after its own sub-block start, which is where it reads what
    // decides it (an LFO's switches, its chain's sequence), while it is at hand.
    const bool make_walk = subblock != 0 && list->size() <= VoiceWalk::capacity && _AT_skip_idle_sources;
    int size = 0;
    for (const auto& source : *list)
    {
        if (source == nullptr)
            continue;
        source->on_synth_render_subblock_start (num_samples);
        // The index stays inside the array because make_walk is false for a list longer than the
        // capacity.
        if (make_walk && source->AT_has_voice_work (subblock))
            walk.sources[(size_t) size++] = source.get();
    }
    if (! make_walk)
        return;
    walk.size = size;
    // The walk holds raw pointers that the adopted list keeps alive; this number lets AT_walk_for
    // notice that the list has been replaced.
    walk.adoption = _mod_srcs.AT_adoption();
    walk.subblock = subblock;
}

const ModSrcProvider::VoiceWalk* ModSrcProvider::AT_walk_for (const Voice* voice) noexcept
{
    const auto& walk = _AT_walk;
    // The adoption is tried as before; a newer list then walks whole, as would a list the walk
    // was never made for.
    _mod_srcs.AT_adopt();
    // A walk for sub-block 7 and adoption 3 serves a voice marked 7 while the adoption is still 3;
    // a voice marked 6, or adoption 4, gets null. Zero is tested by itself because a void walk
    // also carries 0 and would match.
    if (voice == nullptr || voice->_AT_subblock == 0 || voice->_AT_subblock != walk.subblock
        || _mod_srcs.AT_adoption() != walk.adoption)
        return nullptr;
    return &walk;
}

void ModSrcProvider::on_render_subblock_start (Voice* voice, int num_samples) noexcept
{
    if (const auto* walk = AT_walk_for (voice))
    {
        for (int i = 0; i < walk->size; ++i)
            walk->sources[(size_t) i]->on_render_subblock_start (voice, num_samples);
        return;
    }
    AT_for_each ([=] (IModSrc& source) { source.on_render_subblock_start (voice, num_samples); });
}

void ModSrcProvider::on_render_subblock_end (Voice* voice, int num_samples) noexcept
{
    // Looked up again rather than kept from the start hook, since a newer list may have been
    // adopted in between.
    if (const auto* walk = AT_walk_for (voice))
    {
        for (int i = 0; i < walk->size; ++i)
            walk->sources[(size_t) i]->on_render_subblock_end (voice, num_samples);
        return;
    }
    AT_for_each ([=] (IModSrc& source) { source.on_render_subblock_end (voice, num_samples); });
}

} // namespace tlvn
