#include "the_editor/browser/tags_uix.h"

#include "presets/tag_groups.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "widgets/preset_widgets/tag_list_widget.h"
#include "widgets/text_label.h"

namespace tlvn
{

TagsUix::TagsUix (TheUi* editor)
    : TheUixBase (editor)
{
}

TagsUix::~TagsUix()
{
    unlink_from_all();
}

juce::String TagsUix::list_name (int group)
{
    return "tags" + juce::String (group);
}

juce::StringArray TagsUix::stored_tags() const
{
    if (_model == nullptr || _model->_plugin_state == nullptr)
        return {};
    return ThePluginState::get_tags (_model->_plugin_state->get_value_tree());
}

void TagsUix::init_respond_to_pluginstate()
{
    if (_model == nullptr || _model->_plugin_state == nullptr)
        return;

    _model->_plugin_state->tags_changed.connect (this, [this] { post_refresh(); });
}

void TagsUix::post_refresh()
{
    // Posted even on the message thread: a click's own change must not redraw the chips under
    // the list that is still handling that click.
    juce::WeakReference<Receiver> alive (this);
    juce::MessageManager::callAsync ([alive, this] {
        if (alive.get() != nullptr)
            update_tags_from_state();
    });
}

void TagsUix::init_respond_to_useractions()
{
    if (_model == nullptr || _model->_tag_groups == nullptr)
        return;

    const auto& groups = _model->_tag_groups->get_groups();
    for (int i = 0; i < groups.size(); ++i)
        init_respond_to_tags_toggle (list_name (i), groups.getReference (i).tags);
}

void TagsUix::init_respond_to_tags_toggle (const juce::String& name, const juce::StringArray& group_tags)
{
    auto* list = get_as<TagListWidget> (name);
    if (list == nullptr)
        return;

    list->_on_toggled.connect (this, [this, list, group_tags] (int index, bool selected) {
        on_toggled (*list, group_tags, index, selected);
    });
}

void TagsUix::init_the_ui()
{
    if (_model == nullptr || _model->_tag_groups == nullptr)
        return;

    const auto& groups = _model->_tag_groups->get_groups();
    for (int i = 0; i < groups.size(); ++i)
    {
        const auto& group = groups.getReference (i);
        if (auto* list = get_as<TagListWidget> (list_name (i)))
        {
            list->clear_all();
            for (const auto& tag : group.tags)
                list->append_label (tag, false);
        }
        if (auto* label = get_as<TextLabel> (list_name (i) + "_label"))
            label->set_text (group.name);
    }

    update_tags_from_state();
}

void TagsUix::update_tags_from_state()
{
    if (_model == nullptr || _model->_tag_groups == nullptr)
        return;

    const auto tags = stored_tags();
    const int count = _model->_tag_groups->get_groups().size();
    for (int i = 0; i < count; ++i)
    {
        auto* list = get_as<TagListWidget> (list_name (i));
        if (list == nullptr)
            continue;

        for (auto& label : list->labels)
            label.selected = tags.contains (label.text);
        list->list_box.repaint();
        list->repaint();
    }
}

void TagsUix::on_toggled (TagListWidget& list, const juce::StringArray& group_tags, int index, bool selected)
{
    auto* state = _model != nullptr ? _model->_plugin_state.get() : nullptr;
    // A chip that does not exist names no tag: nothing to add, remove or solo.
    if (state == nullptr || ! juce::isPositiveAndBelow (index, list.labels.size()))
        return;

    const auto tag = list.label_text (index);

    // The list flipped its chip before asking; when the stored list then does not change (a
    // solo on the only tag of its group, a chip out of step), no change signal puts it right.
    post_refresh();

    if (_is_solo_click != nullptr && _is_solo_click())
    {
        juce::StringArray solo;
        for (const auto& stored : stored_tags())
            if (! group_tags.contains (stored))
                solo.add (stored);
        solo.add (tag);
        state->set_tags (solo, "Set tag '" + tag + "' as only tag in group ", _undoable_edits);
        return;
    }

    // Both leave the list alone, and record no step, when it already says what the chip says.
    if (selected)
        state->add_tag (tag, _undoable_edits);
    else
        state->remove_tag (tag, _undoable_edits);
}

TagsDialogUix::TagsDialogUix (TheUi* editor, UiKit* kit)
    : TagsUix (editor)
    , _kit (kit)
{
    _undoable_edits = false;
}

TagsDialogUix::~TagsDialogUix()
{
    unlink_from_all();
}

} // namespace tlvn
