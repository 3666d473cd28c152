#include "the_editor/browser/preset_uix.h"

#include "core/desktop_actions.h"
#include "presets/preset_browser.h"
#include "presets/preset_info.h"
#include "the_editor/browser/preset_file_actions.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "widgets/simple_list_box.h"

namespace tlvn
{

juce::PopupMenu PresetUix::create_preset_menu (const PresetInfo& info)
{
    juce::PopupMenu menu;
    if (_editor == nullptr || ! info.has_record())
        return menu;

    // Each action holds its own copies: the list may be rebuilt while the menu is open.
    const auto file = info.file();
    const auto name = info.name();
    auto* editor = _editor;

    menu.addItem ("LOAD", [this, file] {
        do_load (file, {});
        if (_model != nullptr && _model->_preset_browser != nullptr)
            _model->_preset_browser->ensure_pack_is_selected (file, false, false);
    });
    menu.addSeparator();
    juce::WeakReference<Receiver> page (this);
    menu.addItem ("REVEAL IN DIR", [this, page, file] {
        if (page.get() != nullptr && file.existsAsFile())
            reveal_or_report (file);
    });
    menu.addItem ("MAKE THIS THE INIT PATCH", [editor, file] { PresetFileActions::make_init_patch (*editor, file); });

    // Factory and pack presets are the product's: only the user's own can be renamed or deleted.
    if (info.pack() == "USER")
    {
        menu.addItem ("RENAME PATCH", [this, editor, file, name] {
            PresetFileActions::start_rename (*editor, file, name, get_as<juce::Component> ("preset_list"));
        });
        menu.addSeparator();
        menu.addItem ("DELETE PATCH", [editor, file] { PresetFileActions::delete_preset (*editor, file); });
    }
    return menu;
}

void PresetUix::show_preset_menu (const PresetInfo& info, int row)
{
    if (_editor == nullptr)
        return;
    const auto file = info.file();
    if (! file.existsAsFile())
    {
        _editor->log_error ("Can't load patch " + file.getFullPathName() + " as file not exists.");
        return;
    }

    auto* list = get_as<SimpleListBox> ("preset_list");
    if (list == nullptr)
        return;
    auto menu = create_preset_menu (info);
    // At the row when it is on screen, else at the mouse.
    show_popup (menu, list->list_box.getComponentForRowNumber (row), 1);
}

void PresetUix::show_init_menu()
{
    if (_editor == nullptr)
        return;
    auto menu = PresetFileActions::create_init_menu (*_editor);
    show_popup (menu, "init", 1);
}

} // namespace tlvn
