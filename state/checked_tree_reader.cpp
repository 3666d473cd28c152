/*
 * Walks the binary form of a juce::ValueTree byte by byte, building nothing, and checks its
 * lengths, counts, text and nesting against the given limits before JUCE's reader may parse it. A
 * Walker moves one cursor through the bytes, with trees recursing into their children and array
 * values into their items. A step that fails records the reason and the byte offset in the
 * caller's string, and its false passes straight up to the entry point. The full read walks
 * everything and then lets JUCE parse the same bytes again, while the root-head read stops before
 * the children and decodes just the wanted properties.
 */
#include "state/checked_tree_reader.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace tlvn
{

namespace checked_tree_reader_detail
{
namespace
{

// The marker bytes of juce::var's binary form.
enum VarMarker : uint8_t
{
    marker_int = 1,
    marker_bool_true = 2,
    marker_bool_false = 3,
    marker_double = 4,
    marker_string = 5,
    marker_int64 = 6,
    marker_array = 7,
    marker_binary = 8,
};

// The smallest encodings, used to reject counts the remaining bytes cannot hold before JUCE
// reserves storage for them.
constexpr size_t min_var_bytes = 1;  // a void var is a single 0
constexpr size_t min_tree_bytes = 4; // "x\0", no properties, no children

// Well-formed UTF-8 as JUCE's writer needs it: it writes a string's raw bytes but counts them by
// decoding, so a malformed or overlong sequence makes it write the wrong number of bytes and
// corrupt everything after it. Surrogates pass, since JUCE itself encodes them this way.
bool is_well_formed_utf8 (const uint8_t* s, size_t n)
{
    size_t i = 0;

    while (i < n)
    {
        const uint8_t lead = s[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        uint8_t lo = 0x80, hi = 0xbf; // allowed range of the first continuation byte

        // Narrowing the first continuation byte shuts out overlong forms and code points past
        // U+10FFFF: after 0xe0 it must be at least 0xa0, so e0 80 af (an overlong "/") fails, and
        // after 0xf4 at most 0x8f. Leads 0x80 to 0xc1 and 0xf5 upwards match no branch and are
        // refused.
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, lo = (lead == 0xe0 ? 0xa0 : 0x80);
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, lo = (lead == 0xf0 ? 0x90 : 0x80), hi = (lead == 0xf4 ? 0x8f : 0xbf);
        else
            return false;

        // The length test must come first: s[i + 1] may be read only when the whole sequence fits.
        // The subtraction cannot wrap, since i < n here.
        if (n - i - 1 < extra || s[i + 1] < lo || s[i + 1] > hi)
            return false;

        for (size_t k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xc0) != 0x80)
                return false;

        i += extra + 1;
    }

    return true;
}

// Keeps pointers into the caller's bytes and references to the limits and the reason text, so all
// of them must outlive it. Cursor, node count and names are never reset, so each walk needs a new
// walker.
class Walker
{
public:
    Walker (const uint8_t* begin, size_t size, const CheckedTreeReader::Limits& limits, juce::String& why)
        : _begin (begin), _p (begin), _end (begin + size), _max_depth (limits.max_depth), _limits (limits), _why (why)
    {
    }

    // On success the cursor stands just past the tree's last child. The root has depth 0 and its
    // properties and children depth 1, so a limit of 1 allows plain root properties but no array
    // items or grandchildren.
    bool tree (int depth)
    {
        if (depth > _max_depth)
            return fail ("nesting deeper than " + juce::String (_max_depth));
        if (! node())
            return false;

        if (! name())
            return false;

        int num_props = 0;
        // A property takes at least three bytes: a one-letter name, its 0 and a void value. With
        // 10 bytes left a count of 4 is refused, as 10 / 3 gives 3.
        if (! count (num_props, min_var_bytes + 2, "property count"))
            return false;
        if (num_props > _limits.max_properties_per_tree)
            return fail ("too many properties: " + juce::String (num_props));

        for (int i = 0; i < num_props; ++i)
            if (! name() || ! var (depth + 1))
                return false;

        int num_children = 0;
        if (! count (num_children, min_tree_bytes, "child count"))
            return false;

        for (int i = 0; i < num_children; ++i)
            if (! tree (depth + 1))
                return false;

        return true;
    }

    bool root_head (const juce::Array<juce::Identifier>& wanted, int min_properties, CheckedTreeReader::RootHead& head)
    {
        const auto* type_start = _p;
        if (! name())
            return false;
        // The cursor is past the terminating 0, hence the - 1.
        head.type = juce::String::fromUTF8 (reinterpret_cast<const char*> (type_start), int (_p - type_start - 1));

        if (! count (head.num_properties, min_var_bytes + 2, "property count"))
            return false;
        // Too few properties is an answer, not a fault: the caller gets true, the type and the
        // count, with no values read.
        if (head.num_properties < min_properties)
            return true;
        if (head.num_properties > _limits.max_properties_per_tree)
            return fail ("too many properties: " + juce::String (head.num_properties));

        for (int i = 0; i < head.num_properties; ++i)
        {
            // An empty name ends the reading with success and keeps the values found so far,
            // whereas tree() refuses it through name().
            if (remaining() >= 1 && *_p == 0)
            {
                ++_p;
                return true;
            }

            const auto* name_start = _p;
            if (! name())
                return false;
            // Compared as bytes: making identifiers of names from outside would pool every one
            // of them for the rest of the process.
            const std::string_view property (reinterpret_cast<const char*> (name_start), size_t (_p - name_start - 1));
            const juce::Identifier* wanted_name = nullptr;
            for (const auto& w : wanted)
                if (std::string_view (w.getCharPointer().getAddress()) == property)
                    wanted_name = &w;

            const auto* value_start = _p;
            // Unwanted values are walked too, since that is how the start of the next name is
            // found. Depth 1 is what tree (0) gives the root's properties, so both walks apply the
            // same nesting limit.
            if (! var (1))
                return false;

            // Checked above, so JUCE's reader stays within these bytes and allocates only what they hold.
            if (wanted_name != nullptr)
            {
                juce::MemoryInputStream in (value_start, size_t (_p - value_start), false);
                head.values.set (*wanted_name, juce::var::readFromStream (in));
            }
        }

        return true;
    }

    bool ran_out() const { return _ran_out; }
    int nodes() const { return _nodes; }

private:
    size_t remaining() const { return size_t (_end - _p); }

    // Returns false so that callers can report and leave in one statement. The offset is the
    // cursor's, which may already be past the faulty item: a bad integer is reported after its
    // size byte.
    bool fail (const juce::String& what)
    {
        _why = what + " at byte " + juce::String ((juce::int64) (_p - _begin));
        return false;
    }

    // For data that ends too early, as opposed to data that is wrong in itself; read_root_head
    // passes the difference on to its caller.
    bool fail_short (const juce::String& what)
    {
        _ran_out = true;
        return fail (what);
    }

    bool skip (size_t n)
    {
        if (remaining() < n)
            return fail_short ("truncated data");
        _p += n;
        return true;
    }

    // Mirrors juce::InputStream::readCompressedInt, but refuses what only corrupt data holds.
    bool compressed_int (int& out)
    {
        if (remaining() < 1)
            return fail_short ("truncated data");

        // The low seven bits give the number of value bytes that follow, lowest first, and the top
        // bit the sign: 02 2c 01 is 300, 82 2c 01 is -300, and a lone 00 is 0.
        const uint8_t size_byte = *_p++;
        const int n = size_byte & 0x7f;

        if (n > 4)
            return fail ("malformed integer");
        if (remaining() < size_t (n))
            return fail_short ("truncated data");

        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value |= uint32_t (_p[i]) << (8 * i);
        _p += n;

        // Keeps both the cast and the negation below within the range of int.
        if (value > uint32_t (INT_MAX))
            return fail ("malformed integer");

        out = (size_byte & 0x80) != 0 ? -int (value) : int (value);
        return true;
    }

    bool count (int& out, size_t min_bytes_each, const char* what)
    {
        if (! compressed_int (out))
            return false;
        if (out < 0)
            return fail (juce::String ("impossible ") + what + " " + juce::String (out));
        // Dividing the remaining bytes, rather than multiplying the count, cannot overflow.
        if (size_t (out) > remaining() / min_bytes_each)
            return fail_short (juce::String ("impossible ") + what + " " + juce::String (out));
        return true;
    }

    // Every tree and every value (a property's, an array item) costs JUCE an object of about
    // a hundred bytes however few bytes encode it, so their number is bounded on its own.
    bool node()
    {
        if (++_nodes > _limits.max_nodes)
            return fail ("more than " + juce::String (_limits.max_nodes) + " nodes");
        return true;
    }

    // A tree type or property name: JUCE pools each distinct one.
    bool name()
    {
        const auto* start = _p;
        if (! string (true))
            return false;

        // The set holds views into the input instead of copies and compares them by content, so a
        // repeated name counts once. Tree types and property names share the one limit.
        _names.emplace (reinterpret_cast<const char*> (start), size_t (_p - start - 1));
        // A negative limit becomes 0 first; cast directly to size_t it would turn into a huge
        // allowance.
        if (_names.size() > size_t (juce::jmax (0, _limits.max_names)))
            return fail ("too many distinct names");

        return true;
    }

    // Mirrors juce::InputStream::readString: bytes up to and including a 0.
    bool string (bool must_not_be_empty)
    {
        // The search is bounded by the remaining bytes, so text without a 0 is reported instead of
        // being read past the end.
        const auto* zero = static_cast<const uint8_t*> (std::memchr (_p, 0, remaining()));

        if (zero == nullptr)
            return fail_short ("unterminated text");
        if (must_not_be_empty && zero == _p)
            return fail ("empty name");
        if (! is_well_formed_utf8 (_p, size_t (zero - _p)))
            return fail ("malformed text");

        _p = zero + 1;
        return true;
    }

    // Mirrors juce::var::readFromStream.
    bool var (int depth)
    {
        if (depth > _max_depth)
            return fail ("nesting deeper than " + juce::String (_max_depth));
        if (! node())
            return false;

        int num_bytes = 0;
        if (! compressed_int (num_bytes))
            return false;
        if (num_bytes < 0)
            return fail ("negative value size");
        // Size 0 is a void value, and no marker byte follows it.
        if (num_bytes == 0)
            return true;

        if (remaining() < 1)
            return fail_short ("truncated data");

        // The stored size includes the marker byte.
        const size_t payload = size_t (num_bytes - 1);

        // Numbers, booleans and arrays advance by what their marker implies, not by the declared
        // size, because JUCE's reader does the same. Following the size there could leave the two
        // readers at different positions.
        switch (*_p++)
        {
            case marker_int:
                return skip (4);
            case marker_int64:
            case marker_double:
                return skip (8);
            case marker_bool_true:
            case marker_bool_false:
                return true;
            case marker_array:
            {
                int num_items = 0;
                if (! count (num_items, min_var_bytes, "array size"))
                    return false;

                for (int i = 0; i < num_items; ++i)
                    if (! var (depth + 1))
                        return false;

                return true;
            }
            case marker_string:
            {
                // JUCE keeps the bytes up to the first 0 as the text.
                if (remaining() < payload)
                    return fail_short ("truncated data");

                // Only the text before the first 0 is checked, but the whole payload is skipped,
                // so the next item is found where JUCE looks for it.
                const auto* zero = static_cast<const uint8_t*> (std::memchr (_p, 0, payload));
                const size_t length = zero != nullptr ? size_t (zero - _p) : payload;

                if (! is_well_formed_utf8 (_p, length))
                    return fail ("malformed text");

                return skip (payload);
            }
            // Unknown markers are accepted and stepped over by their declared size, like binary
            // data.
            case marker_binary:
            default:
                return skip (payload);
        }
    }

    const uint8_t* _begin;
    const uint8_t* _p;
    const uint8_t* _end;
    int _max_depth;
    int _nodes = 0;
    const CheckedTreeReader::Limits& _limits;
    std::unordered_set<std::string_view> _names;
    juce::String& _why;
    bool _ran_out = false;
};

} // namespace
} // namespace checked_tree_reader_detail

namespace checked_tree_reader_detail
{
namespace
{
bool has_acceptable_size (const void* data, size_t num_bytes, juce::String& why,
                          const CheckedTreeReader::Limits& limits)
{
    if (data == nullptr || num_bytes == 0)
    {
        why = "no data";
        return false;
    }

    if (num_bytes > limits.max_bytes)
    {
        why = "too large: " + juce::String ((juce::int64)num_bytes) + " bytes";
        return false;
    }

    return true;
}
} // namespace
} // namespace checked_tree_reader_detail

// Bytes after the end of the root tree are not looked at and do not make the data malformed. The
// reason is written only on failure.
bool CheckedTreeReader::is_well_formed (const void* data, size_t num_bytes, juce::String& why, const Limits& limits)
{
    if (! checked_tree_reader_detail::has_acceptable_size (data, num_bytes, why, limits))
        return false;

    checked_tree_reader_detail::Walker walker (static_cast<const uint8_t*> (data), num_bytes, limits, why);
    return walker.tree (0);
}

bool CheckedTreeReader::read_root_head (const void* data, size_t num_bytes, const juce::Array<juce::Identifier>& wanted,
                                        int min_properties, RootHead& head, juce::String& why, const Limits& limits)
{
    // Cleared first, so a refused size leaves no values of an earlier call. A walk that fails
    // later can leave the type and some values filled in, so the result must be checked before
    // they are used.
    head = {};

    if (! checked_tree_reader_detail::has_acceptable_size (data, num_bytes, why, limits))
        return false;

    checked_tree_reader_detail::Walker walker (static_cast<const uint8_t*> (data), num_bytes, limits, why);
    const bool ok = walker.root_head (wanted, min_properties, head);
    head.ran_out = ! ok && walker.ran_out();
    return ok;
}

// Gives an invalid tree when the check fails, with the reason in `why`.
juce::ValueTree CheckedTreeReader::read (const void* data, size_t num_bytes, juce::String& why, const Limits& limits)
{
    if (! is_well_formed (data, num_bytes, why, limits))
        return {};

    return juce::ValueTree::readFromData (data, num_bytes);
}

} // namespace tlvn
