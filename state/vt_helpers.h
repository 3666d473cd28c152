#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace tlvn
{

/** Small value-tree operations shared by the state, the parameters, the modulation code, the
    block presets and the editor pages. None of them throws: failures come back as a flag, a
    message or a log line. */
struct VTHelpers
{
    /** A new tree of the type whose "object_id" is a fresh UUID text (32 lower-case hex digits). */
    static juce::ValueTree make_unique_value_tree (const juce::Identifier& type);

    /** Gives the node and every node below it (node first, then its children in order) an
        "object_id" of its own. */
    static void assign_fresh_uuid_recursively (juce::ValueTree tree);

    /** The node's "object_id" text, empty when it has none. */
    static juce::String get_object_id_as_string (const juce::ValueTree& tree);

    /** The `property` texts of the outermost nodes of type `node_type`, in tree order; nodes
        below such a node are not visited. */
    static juce::StringArray get_values (const juce::ValueTree& tree, const juce::Identifier& node_type,
                                         const juce::Identifier& property);

    /** Calls `fn` with the node, then walks each child the same way (pre-order). */
    template <typename F>
    static void apply_to_all_childs_recursively (juce::ValueTree tree, const F& fn)
    {
        fn (tree);

        // By index and against the live count: a visit may change the children.
        for (int i = 0; i < tree.getNumChildren(); ++i)
            apply_to_all_childs_recursively (tree.getChild (i), fn);
    }

    /** The tree stored in the file, whose root must be of `expected_type`; otherwise an invalid
        tree, `ok` false and one of the messages "File does not exist: ", "Could not open file: ",
        "Could not read file: ", "Corrupt file format: " or "Wrong file format: " followed by the
        file's full path. On success the message is empty. */
    static juce::ValueTree read_from_file (const juce::File& file, const juce::Identifier& expected_type, bool& ok,
                                           juce::String& message);

    /** read_from_file's checks on bytes already in memory; `source` stands for the path in the
        messages. */
    static juce::ValueTree read_from_memory (const void* data, size_t num_bytes, const juce::String& source,
                                             const juce::Identifier& expected_type, bool& ok, juce::String& message);

    /** Writes the tree as the whole content of the file. The old file is replaced only after a
        complete write; on failure it stays, the failure is logged and the result is false. */
    static bool save_as_file (juce::ValueTree tree, juce::File file);

    /** The set stored as a var array of name and value pairs. A var that is not an array, or
        has an odd size, gives an empty set and `ok` false; pairs without a name are skipped.
        Problems are logged. */
    static juce::NamedValueSet create_named_value_set_from_var (juce::var nvs, bool& ok);

    /** The set as a var array of name and value pairs in the set's order; an empty array for an
        empty set. */
    static juce::var create_var_from_named_value_set (juce::NamedValueSet set);
};

} // namespace tlvn
