#pragma once

#include "core/shared_property.h"
#include "core/signal.h"
#include "params/mod_src.h"
#include "params/mod_sys.h"
#include "params/realtime_slot.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tlvn
{

/** The live modulation sources of an instance, handed to the audio thread without locks on that
    side, and the synthesizer's running count of rendered samples. A published list is never
    changed: every change publishes a new one. */
class ModSrcProvider : public Receiver, public ModSrcIndexAllocator
{
public:
    using SourceList = juce::Array<std::shared_ptr<IModSrc>>;

    /** Enters itself in the record until it goes, and publishes an empty list. */
    explicit ModSrcProvider (std::shared_ptr<IModSys> mod_sys);
    ~ModSrcProvider() override;

    /** Registers the source with the sample counter and publishes a list with it appended.
        Message thread. */
    void add_mod_src (std::shared_ptr<IModSrc> source);

    /** Publishes a list without the source (every entry of that object). Message thread. */
    void remove_mod_src (const std::shared_ptr<IModSrc>& source);

    /** The live source of the object id in the newest list, or empty with a log line. */
    std::shared_ptr<IModSrc> get_mod_src (const juce::String& object_id) const;

    /** The same look-up without the log line, for callers that report a miss themselves. */
    std::shared_ptr<IModSrc> find_mod_src (const juce::String& object_id) const;

    int smallest_unused_mod_src_index (const juce::String& type_id) const override;

    /** The newest published list (message thread). */
    std::shared_ptr<SourceList> get_newest_list() const { return _mod_srcs.get_next(); }

    /** Audio thread: the current list, adopting a newer one when its lock is free. Valid until
        the next adoption, which only another audio-thread read of the list makes: no source
        reaches back into its provider. */
    SourceList* AT_get_list() noexcept { return _mod_srcs.AT_adopt(); }

    /** Forwarded to every live source in list order. Audio thread. */
    void on_note_stopped (Voice* voice) noexcept;

    /** The synthesizer's sub-block start: on_synth_render_subblock_start to every live source
        in list order, then each is asked whether its per-voice hooks have work in the sub-block
        (IModSrc::AT_has_voice_work); the voices of that sub-block call only those that have.
        A sub-block number of 0 asks nothing, and its voices call every source. Audio thread. */
    void AT_start_synth_subblock (std::uint64_t subblock, int num_samples) noexcept;

    /** Forwarded in list order to every live source, or, in the voice's sub-block as the
        synthesizer started it and while the list is the one it started it with, to the sources
        with work in it. Audio thread. */
    void on_render_subblock_start (Voice* voice, int num_samples) noexcept;
    void on_render_subblock_end (Voice* voice, int num_samples) noexcept;

    std::shared_ptr<IModSys> _mod_sys;
    RealTimeSlot<SourceList> _mod_srcs;

    /** Samples the synthesizer has rendered; every source reads it through its registration. */
    Atom<long long> _sample_counter { 0 };

    /** Whether a sub-block's voices call only the sources with work in it; off only to show
        that this changes nothing. */
    bool _AT_skip_idle_sources = true;

private:
    /** The sources a sub-block's voices call, as AT_start_synth_subblock found them: valid for
        the sub-block of that number while the list adopted then stays current. A list longer
        than the room walks whole. Audio thread. */
    struct VoiceWalk
    {
        static constexpr int capacity = 64;
        std::uint64_t subblock = 0;
        std::uint64_t adoption = 0;
        int size = 0;
        std::array<IModSrc*, capacity> sources {};
    };

    /** The walk of the voice's sub-block, or null when the whole list must be walked. */
    const VoiceWalk* AT_walk_for (const Voice* voice) noexcept;

    template <typename F>
    void AT_for_each (const F& fn) noexcept
    {
        auto* list = _mod_srcs.AT_adopt();
        if (list == nullptr)
            return;
        for (const auto& source : *list)
            if (source != nullptr)
                fn (*source);
    }

    VoiceWalk _AT_walk;
};

} // namespace tlvn
