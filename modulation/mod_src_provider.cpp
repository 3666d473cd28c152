#include "modulation/mod_src_provider.h"

#include "core/the_log.h"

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
    if (_mod_sys != nullptr && _mod_sys->_mod_src_provider == this)
        _mod_sys->_mod_src_provider = nullptr;
}

void ModSrcProvider::add_mod_src (std::shared_ptr<IModSrc> source)
{
    if (source == nullptr)
        return;

    const auto newest = _mod_srcs.get_next();
    auto list = std::make_shared<SourceList> (newest != nullptr ? *newest : SourceList {});
    list->add (source);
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

    int n = 1;
    while (used.count (n) != 0)
        ++n;
    return n;
}

void ModSrcProvider::on_note_stopped (Voice* voice) noexcept
{
    AT_for_each ([voice] (IModSrc& source) { source.on_note_stopped (voice); });
}

void ModSrcProvider::on_render_subblock_start (Voice* voice, int num_samples) noexcept
{
    AT_for_each ([=] (IModSrc& source) { source.on_render_subblock_start (voice, num_samples); });
}

void ModSrcProvider::on_render_subblock_end (Voice* voice, int num_samples) noexcept
{
    AT_for_each ([=] (IModSrc& source) { source.on_render_subblock_end (voice, num_samples); });
}

} // namespace tlvn
