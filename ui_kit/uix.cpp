#include "ui_kit/uix.h"

namespace tlvn
{

void UixSet::add_uix (Uix* uix)
{
    // The handle owns the controller from here on, also when appending fails.
    std::shared_ptr<Uix> handle (uix);
    _uixes.add (handle);
    uix->_uix_set = this;
}

void UixSet::init_all()
{
    // By index with a handle of its own: a controller may add another while it initialises.
    for (int i = 0; i < _uixes.size(); ++i)
    {
        const auto uix = _uixes[i];
        uix->init_respond_to_pluginstate();
        uix->init_respond_to_ui_state();
        uix->init_respond_to_useractions();
        uix->init_the_ui();
    }
}

void UixSet::timer_callback_all()
{
    for (int i = 0; i < _uixes.size(); ++i)
        _uixes[i]->timer_callback();
}

void UixSet::layout_update_all()
{
    for (int i = 0; i < _uixes.size(); ++i)
        _uixes[i]->layout_update();
}

} // namespace tlvn
