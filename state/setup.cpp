/*
 * Holds one named set of values in a value tree, announces changes to them and tracks whether they
 * differ from the last save or load. Edits and loaded values both go through set_property, so they
 * take the same lock and reach the same listeners. Saving replaces the file as a whole, and
 * loading checks all the bytes before it applies the first value. Both return a sentence for the
 * user, on success as well as on failure, while the details of a failure go to the log.
 */
#include "state/setup.h"

#include "core/file_helper.h"
#include "core/file_reason.h"
#include "core/the_log.h"
#include "state/vt_helpers.h"

#include <cerrno>

namespace tlvn
{

Setup::Setup (juce::String name)
    : _tree (juce::Identifier (name))
    , _signals (_tree)
{
    // Passes on the key as text, with the value read from the node at that moment, so a handler
    // needs no access to the tree.
    _signals._on_property_changed.connect (this, [this] (juce::ValueTree& node, const juce::Identifier& property)
                                           { _on_var_changed.emit (property.toString(), node[property]); });
}

Setup::~Setup()
{
    unlink_from_all();
}

// Until a lock is given, set_property writes unlocked. Hand it over before other threads can touch
// the state, or those edits exclude nobody.
void Setup::share_lock (std::shared_ptr<LockWithCounter> lock)
{
    _lock = std::move (lock);
}

void Setup::set_property (const juce::Identifier& key, const juce::var& value)
{
    const ScopedStateLock lock (_lock);
    // The tree calls its listeners before setProperty returns, so they run with the lock held.
    // Without an undo manager the change cannot be undone.
    _tree.setProperty (key, value, nullptr);
}

// Leaves the modified flag alone, so filling in starting values does not count as an edit by the
// user.
void Setup::init_var (juce::String key, juce::var value)
{
    set_property (juce::Identifier (key), value);
}

void Setup::set_var (juce::String key, juce::var value)
{
    const juce::Identifier id (key);

    // An equal value neither notifies nor marks the setup as modified. The comparison crosses
    // number types: setting the integer 1 over a stored 1.0 changes nothing.
    if (_tree[id] == value)
        return;

    set_property (id, value);

    if (! _modified)
        set_modified (true);
}

// Emits only when the flag flips: three edits after a save give one signal, and the next save
// gives another.
void Setup::set_modified (bool modified)
{
    if (_modified == modified)
        return;

    _modified = modified;
    _on_modified_changed.emit (modified);
}

namespace setup_detail
{
namespace
{
/** The user's text names the file; the log has its whole path as well. */
juce::String logged (const juce::String& text, const juce::File& file, const juce::String& system_text = {})
{
    TheLog::log_static_error (text + " (" + file.getFullPathName() + (system_text.isNotEmpty() ? ": " + system_text : "")
                              + ")");
    return text;
}

juce::String quoted (const juce::File& file) { return "\"" + file.getFileName() + "\""; }
} // namespace
} // namespace setup_detail

juce::String Setup::save_as_file (juce::File file, bool mark_saved)
{
    using setup_detail::logged;
    using setup_detail::quoted;

    const auto folder = file.getParentDirectory();
    auto made = juce::Result::ok();
    if (! folder.isDirectory())
        made = folder.createDirectory();

    // The folder itself decides, not the result of creating it: if something else made it in the
    // meantime, the save goes on.
    if (! folder.isDirectory())
        return logged ("Cant save the setup as the folder " + quoted (folder)
                           + " cant be created: " + FileReason::for_folder (folder, made),
                       folder, made.getErrorMessage());

    const auto path = file.getFullPathName();
    juce::String failed_step, error;
    const bool written = FileHelper::write_replacing (
        file, [this] (juce::OutputStream& out) { _tree.writeToStream (out); }, failed_step, error);

    if (! written)
    {
        // The old file is still there; the user learns of the failure from the returned text.
        TheLog::log_static_error ("Setup::save_as_file failed to " + failed_step + " " + path + ": " + error);

        const auto reason = FileReason::for_system_text (error, false, "the system refused it");
        // The permission message is kept for a refused open. The same system reason at a later
        // step gets the general message below.
        if (failed_step == "open" && (reason == FileReason::for_errno (EACCES)))
            return FileReason::message ("Save failed - no permission to access the file", file, reason);

        return FileReason::message ("Save failed - could not write the file", file, reason);
    }

    // Without mark_saved the file is written all the same, but the setup still counts as modified.
    if (mark_saved)
        set_modified (false);

    return "Saved setup as " + path;
}

juce::String Setup::load_from_file (juce::File file)
{
    using setup_detail::logged;
    using setup_detail::quoted;

    const auto path = file.getFullPathName();

    if (! file.exists() || file.isDirectory())
        return logged ("Cant load setup - the file " + quoted (file) + " does not exist.", file);

    // Opening a FIFO would wait for a writer for ever.
    if (! FileHelper::is_regular_file (file))
        return logged ("Cant load setup - the file " + quoted (file) + " is not a valid setup file: "
                           + FileReason::for_reading (file, {}),
                       file);

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return logged ("Cant load setup - no permission to access the file " + quoted (file), file,
                       in.getStatus().getErrorMessage());

    // Tested before reading, so an oversized file is never pulled into memory.
    if (in.getTotalLength() > max_file_size)
    {
        TheLog::log_static_error ("Setup::load_from_file: " + path
                                  + " is too large for a setup: " + juce::String (in.getTotalLength()) + " bytes");
        return "Cant load setup - the file " + quoted (file) + " is not a valid setup file: it is too large.";
    }

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes);

    return _load_from_bytes (bytes.getData(), bytes.getSize(), path);
}

juce::String Setup::_load_from_bytes (const void* data, size_t num_bytes, const juce::String& path)
{
    // Checked before anything is applied: a corrupt file or the file of another kind of setup
    // leaves every setting and the modified flag as they were.
    bool ok = false;
    juce::String why;
    const auto loaded = VTHelpers::read_from_memory (data, num_bytes, path, _tree.getType(), ok, why);
    if (! ok)
    {
        TheLog::log_static_error ("Setup::load_from_file rejected " + path + ": " + why);
        // The user sees only the file's name, "lead.x" for "/tmp/lead.x"; the reason and the whole
        // path are in the log.
        return juce::String ("Cant load setup - the file \"") + path.fromLastOccurrenceOf ("/", false, false) + "\" is not a valid setup file.";
    }

    // One by one, so each bound value follows its own key at once; children are not settings.
    for (int i = 0; i < loaded.getNumProperties(); ++i)
    {
        const auto name = loaded.getPropertyName (i);
        // Uses set_property, not set_var, so the load does not raise the modified flag on its way.
        // Keys the file lacks keep their present values.
        set_property (name, loaded[name]);
    }

    // Comes after the last key, so a handler of this signal finds the complete loaded setup.
    set_modified (false);

    return "Loaded setup from " + path;
}

} // namespace tlvn
